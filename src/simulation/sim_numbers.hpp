// Token parsers of the simulation readers: a real in the standard decimal syntax and an
// unsigned decimal count, both over borrowed text and without allocation.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lq {

// An optional sign, digits with an optional point and exponent, or inf, infinity and nan
// in any letter case; the whole token must be used.
inline std::optional<double> parse_real_token(std::string_view token) {
  if (token.empty()) return std::nullopt;
  std::string_view digits = token;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  }
  // from_chars also takes "nan(...)"; only the plain words are numbers here.
  if (digits.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end != digits.data() + digits.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as the standard syntax does.
    const std::size_t e = digits.find_first_of("eE");
    const bool big = e == std::string_view::npos || e + 1 >= digits.size() || digits[e + 1] != '-';
    value = big ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// An optional leading '+' and one or more ASCII digits fitting in 64 bits.
inline std::optional<std::uint64_t> parse_count_token(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// An optional sign and one or more ASCII digits fitting in a signed 64-bit integer.
inline std::optional<std::int64_t> parse_signed_token(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '-' || token.front() == '+')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
    if (token.empty() || token.front() == '+' || token.front() == '-') return std::nullopt;
  }
  const std::optional<std::uint64_t> magnitude = parse_count_token(token);
  if (!magnitude) return std::nullopt;
  if (negative) {
    if (*magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - *magnitude);
  }
  if (*magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

// The same, telling a bad character from a value too large.
enum class CountFault { None, BadDigit, TooLarge };
inline CountFault count_token_fault(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return CountFault::BadDigit;
  for (const char c : token) {
    if (c < '0' || c > '9') return CountFault::BadDigit;
  }
  return parse_count_token(token) ? CountFault::None : CountFault::TooLarge;
}

}  // namespace lq
