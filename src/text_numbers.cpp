/*
 * Converts between text and numbers, keeping no state between calls. Splitting and CAD parsing
 * find white space through the UTF-8 decoder, and decimal syntax is left to
 * xml::parse_decimal_f64. The integer parser and the formatter wrap from_chars and to_chars with
 * their own checks and trimming.
 */
#include "text_numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "ascii.hpp"
#include "text_utf8.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// The length of the white-space character at `at`, or 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const Utf8Step s = decode_utf8_at(text, at);
  return s.valid && is_unicode_white_space(s.scalar) ? s.length : 0;
}

}  // namespace

std::vector<std::string_view> split_number_list(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  std::size_t start = 0;
  while (i < text.size()) {
    const std::size_t ws = white_space_at(text, i);
    if (ws == 0) {
      // Steps over a whole character, so the next test never starts inside a multi-byte sequence.
      // Invalid bytes count as non-space and stay in the piece.
      i += decode_utf8_at(text, i).length;
      continue;
    }
    // With leading or repeated white space i equals start, so no empty piece is added.
    if (i > start) pieces.push_back(text.substr(start, i - start));
    i += ws;
    start = i;
  }
  // The last piece has no white space after it to trigger the push in the loop.
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<double> parse_cad_number(std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  if (t.empty()) return std::nullopt;
  // The text is tried unchanged first; the rewrites below see only what this parser refused.
  if (auto v = xml::parse_decimal_f64(t)) return v;
  // Writers of these formats drop the zero before a leading point; "." alone is 0.
  if (t.front() == '.') return xml::parse_decimal_f64("0" + std::string(t));
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '+') && t[1] == '.') {
    // The zero goes after the sign: "-.5" is parsed as "-0.5".
    return xml::parse_decimal_f64(std::string(t.substr(0, 1)) + "0." + std::string(t.substr(2)));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> parse_u64_text(std::string text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Only digits reach this point, so the failure left is overflow, as with 18446744073709551616.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_f64_text(std::string text) { return xml::parse_decimal_f64(text); }

bool parse_bool_text(std::string text) { return text == "true" || text == "1"; }

std::string format_ooxml_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 integer digits; with the sign, point and four decimals
  // this buffer always suffices.
  char buf[330];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
  if (ec != std::errc()) return "0";
  // Four decimals are always present, so trimming zeros stops at the point: "100.0000" becomes
  // "100.", then "100".
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  while (!s.empty() && s.back() == '0') s.remove_suffix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace lq
