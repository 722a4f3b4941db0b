// The numeric-cell test that decides right alignment of table columns.
#include <array>

#include "base/ascii.hpp"
#include "table/internal.hpp"

namespace lq {
namespace {

// Signs recognised in front of a number, and behind it. The two sets differ on purpose:
// the won and rupee signs only lead, the percent sign only trails.
constexpr std::array<std::string_view, 6> kLeadingSigns = {"$", "\u20AC", "\u00A3", "\u00A5", "\u20A9", "\u20B9"};
constexpr std::array<std::string_view, 5> kTrailingSigns = {"$", "%", "\u20AC", "\u00A3", "\u00A5"};

// The whole text is a decimal floating-point number: [+-] digits [. digits] [(e|E) [+-]
// digits], with digits allowed to be missing on one side of the point but not both.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

}  // namespace

bool is_numeric_cell(std::string_view cell) {
  std::string_view t = trim_unicode_white_space(cell);
  if (t.empty()) return true;
  if (t.size() >= 3 && t.front() == '(' && t.back() == ')') t = trim_unicode_white_space(t.substr(1, t.size() - 2));
  for (std::string_view sign : kLeadingSigns) {
    if (t.starts_with(sign)) {
      t = trim_unicode_white_space(t.substr(sign.size()));
      break;
    }
  }
  for (std::string_view sign : kTrailingSigns) {
    if (t.ends_with(sign)) {
      t = trim_unicode_white_space(t.substr(0, t.size() - sign.size()));
      break;
    }
  }
  bool has_digit = false;
  std::string without_commas;
  without_commas.reserve(t.size());
  for (char c : t) {
    has_digit = has_digit || is_ascii_digit(c);
    if (c != ',') without_commas.push_back(c);
  }
  return has_digit && is_decimal_number(without_commas);
}

}  // namespace lq
