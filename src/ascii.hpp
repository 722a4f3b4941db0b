// ASCII character classes and ASCII case mapping, shared by the readers and sniffers of
// every family. Only the 52 ASCII letters have a case here: every other byte, each byte of
// a UTF-8 sequence included, maps to itself and compares as itself. Pure functions; none
// of them fails, and only those returning a string allocate.
#pragma once

#include <string>
#include <string_view>

namespace lq {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit (either letter case), or -1 for any other byte.
constexpr int ascii_hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Copies with the ASCII letters lower-cased or upper-cased.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Comparisons with ASCII letters folded to one case.
bool equals_ascii_ci(std::string_view a, std::string_view b);
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix);
// Equal to a plain search in ASCII-folded copies of both texts; an empty needle is found.
bool contains_ascii_ci(std::string_view text, std::string_view needle);

}  // namespace lq
