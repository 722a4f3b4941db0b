#include "transform/number_rounding.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "svg/reader/value_text.hpp"
#include "transform/internal.hpp"

namespace lq {

namespace {

constexpr std::array<std::string_view, 18> kNumericAttributes = {
    "d",  "r",  "x",  "y",     "cx",     "cy",     "rx",      "ry",        "x1",
    "x2", "y1", "y2", "width", "height", "points", "viewBox", "transform", "stroke-width",
};

// Every finite double has an exact decimal expansion of at most 1074 decimals, so rounding
// to more decimals than this gives the same digits followed only by zeros: any larger
// precision is computed as this one, with the same result.
constexpr std::uint64_t kExactDecimals = 1100;

// Where a number starts at `i`: a digit, a sign before a digit or before ".digit", or a
// point before a digit.
bool number_starts_at(std::string_view text, std::size_t i) {
  auto digit_at = [&](std::size_t k) { return k < text.size() && is_ascii_digit(text[k]); };
  const char c = text[i];
  if (is_ascii_digit(c)) return true;
  if (c == '.') return digit_at(i + 1);
  if (c == '+' || c == '-') return digit_at(i + 1) || (i + 1 < text.size() && text[i + 1] == '.' && digit_at(i + 2));
  return false;
}

// The fixed-point text of the value with exactly `precision` decimals, cut to 32 bytes,
// then trimmed; nothing when the integer digits alone exceed the cut (the number then keeps
// its text, since cutting would change its value).
std::optional<std::string> rounded_text(double value, std::uint64_t precision) {
  const int decimals = static_cast<int>(std::min(precision, kExactDecimals));
  // Integer digits of a double: at most 309, plus sign and point.
  std::array<char, kExactDecimals + 320> digits;
  auto [ptr, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::nullopt;
  std::string buf(digits.data(), ptr);
  const std::size_t point = buf.find('.');
  const std::size_t integer_len = point == std::string::npos ? buf.size() : point;
  if (integer_len > kMaxRoundedNumberBytes) return std::nullopt;
  if (buf.size() > kMaxRoundedNumberBytes) buf.resize(kMaxRoundedNumberBytes);
  if (buf.find('.') != std::string::npos) {
    while (!buf.empty() && buf.back() == '0') buf.pop_back();
    if (!buf.empty() && buf.back() == '.') buf.pop_back();
  }
  if (buf.empty() || buf == "-") buf = "0";
  if (buf == "-0") buf = "0";
  return buf;
}

}  // namespace

namespace transform_detail {

NumberSpan scan_decimal_number(std::string_view text, std::size_t start) {
  NumberSpan span;
  std::size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size()) {
    const char c = text[i];
    if (is_ascii_digit(c)) {
      ++i;
    } else if (c == '.' && !span.has_point && !span.has_exponent) {
      span.has_point = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && !span.has_exponent) {
      span.has_exponent = true;
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    } else {
      break;
    }
  }
  span.end = i;
  return span;
}

}  // namespace transform_detail

bool is_numeric_attribute(std::string_view name) {
  return std::find(kNumericAttributes.begin(), kNumericAttributes.end(), name) != kNumericAttributes.end();
}

bool round_numbers_in_text(std::string_view text, std::uint64_t precision, std::string& out) {
  out.clear();
  bool changed = false;
  std::size_t copied = 0;  // text[0, copied) has been written to `out` (once changed)
  std::size_t i = 0;
  while (i < text.size()) {
    if (!number_starts_at(text, i)) {
      ++i;
      continue;
    }
    const transform_detail::NumberSpan span = transform_detail::scan_decimal_number(text, i);
    const std::string_view written = text.substr(i, span.end - i);
    if (span.has_point || span.has_exponent) {
      // Non-finite values (an overflowing exponent) keep their text.
      std::optional<double> value = xml::parse_decimal_f64(written);
      if (value && std::isfinite(*value)) {
        std::optional<std::string> rounded = rounded_text(*value, precision);
        if (rounded && *rounded != written) {
          if (!changed) out.reserve(text.size());
          out.append(text.substr(copied, i - copied));
          out += *rounded;
          copied = span.end;
          changed = true;
        }
      }
    }
    i = span.end;
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

std::string round_numbers_in_text(std::string_view text, std::uint64_t precision) {
  std::string out;
  if (round_numbers_in_text(text, precision, out)) return out;
  return std::string(text);
}

}  // namespace lq
