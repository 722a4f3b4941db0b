// ASCII character classes and ASCII case mapping, shared by the readers and sniffers of
// every family. Only the 52 ASCII letters have a case here: every other byte, each byte of
// a UTF-8 sequence included, maps to itself and compares as itself. Pure functions; none
// of them fails, and only those returning a string allocate.
#pragma once

#include <cstddef>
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
// The value of a decimal digit, or with `hex` of a hexadecimal one, or -1 for any other byte
// (character references, whose digits are decimal or hexadecimal by their prefix).
constexpr int ascii_digit_value(char c, bool hex) {
  if (hex) return ascii_hex_value(c);
  return is_ascii_digit(c) ? c - '0' : -1;
}
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// The white-space sets of the syntaxes read here, each named by the syntax that defines it
// (Unicode white space, for texts that are not byte syntaxes, is in text_utf8.hpp):
// XML and JSON: space, tab, LF, CR.
constexpr bool is_xml_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// HTML, CSS, SVG attribute values and PostScript: the XML four and FF.
constexpr bool is_ascii_white_space(char c) { return is_xml_white_space(c) || c == '\f'; }
// C's isspace in the C locale: the HTML five and VT.
constexpr bool is_c_white_space(char c) { return is_ascii_white_space(c) || c == '\v'; }
// PDF: the HTML five and NUL.
constexpr bool is_pdf_white_space(char c) { return is_ascii_white_space(c) || c == '\0'; }

// The text without the leading and trailing bytes (or only the leading ones) that `is_white`
// accepts; the named trimmers below pick one of the sets above.
template <class IsWhite>
constexpr std::string_view trim_start_if(std::string_view text, IsWhite is_white) {
  std::size_t begin = 0;
  while (begin < text.size() && is_white(text[begin])) ++begin;
  return text.substr(begin);
}
template <class IsWhite>
constexpr std::string_view trim_if(std::string_view text, IsWhite is_white) {
  text = trim_start_if(text, is_white);
  std::size_t end = text.size();
  while (end > 0 && is_white(text[end - 1])) --end;
  return text.substr(0, end);
}
constexpr std::string_view trim_xml_white_space(std::string_view text) { return trim_if(text, is_xml_white_space); }
constexpr std::string_view trim_ascii_white_space(std::string_view text) { return trim_if(text, is_ascii_white_space); }
constexpr std::string_view trim_c_white_space(std::string_view text) { return trim_if(text, is_c_white_space); }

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
