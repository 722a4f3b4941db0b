#include "svg/svg_numbers.hpp"

#include <charconv>
#include <cmath>

namespace lq {
namespace {

// Powers 10^-q as double literals, each the float nearest to the exact power, so that the
// "too small to show" threshold 0.5 * 10^-q is the same float as the literal 5e-(q+1).
constexpr double kNegativePowersOfTen[kMaxOutputPrecision + 1] = {
    1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12,
};

std::size_t write_zero(char* buf) {
  buf[0] = '0';
  return 1;
}

// "-0" (after trimming, or with no decimals) is written as "0".
std::size_t drop_negative_zero(char* buf, std::size_t len) {
  if (len == 2 && buf[0] == '-' && buf[1] == '0') return write_zero(buf);
  return len;
}

constexpr std::uint64_t kPowersOfTen[kMaxOutputPrecision + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000, 1000000000000,
};

// The fixed form of a value whose scaled value N = value * 10^q came out integral and below
// 2^52: the exact product then lies within a quarter of N, so rounding it to q decimals
// gives N as well, and the digits are N's with the point q places from the right.
std::size_t scaled_integer_chars(char* buf, std::int64_t scaled, unsigned q) {
  std::size_t len = 0;
  std::uint64_t magnitude = scaled < 0 ? static_cast<std::uint64_t>(-scaled) : static_cast<std::uint64_t>(scaled);
  if (scaled < 0) buf[len++] = '-';
  const std::uint64_t whole = magnitude / kPowersOfTen[q];
  std::uint64_t fraction = magnitude % kPowersOfTen[q];
  len = static_cast<std::size_t>(std::to_chars(buf + len, buf + kNumberTextCapacity, whole).ptr - buf);
  if (fraction == 0) return len;
  unsigned digits = q;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  buf[len++] = '.';
  for (unsigned i = digits; i > 0; --i) {
    buf[len + i - 1] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  return len + digits;
}

}  // namespace

std::size_t output_number_chars(char* buf, double value, std::uint64_t precision) {
  const unsigned q = capped_precision(precision);
  if (!std::isfinite(value)) return write_zero(buf);
  if (std::fabs(value) < 0.5 * kNegativePowersOfTen[q]) return write_zero(buf);
  // Most coordinates have few decimals: those whose scaled value is an exact integer skip
  // the general decimal conversion.
  const double scaled = value * static_cast<double>(kPowersOfTen[q]);
  if (std::fabs(scaled) < 4503599627370496.0 && scaled == std::trunc(scaled)) {
    return scaled_integer_chars(buf, static_cast<std::int64_t>(scaled), q);
  }
  // to_chars with a precision rounds the exact binary value to nearest, ties to even.
  auto res = std::to_chars(buf, buf + kNumberTextCapacity, value, std::chars_format::fixed, static_cast<int>(q));
  std::size_t len = static_cast<std::size_t>(res.ptr - buf);
  if (q > 0) {
    while (len > 0 && buf[len - 1] == '0') --len;
    if (len > 0 && buf[len - 1] == '.') --len;
    if (len == 0) return write_zero(buf);
  }
  return drop_negative_zero(buf, len);
}

std::string format_output_number(double value, std::uint64_t precision) {
  char buf[kNumberTextCapacity];
  return std::string(buf, output_number_chars(buf, value, precision));
}

void put_output_number(OutBuffer& out, double value, std::uint64_t precision) {
  char buf[kNumberTextCapacity];
  out.put(std::string_view(buf, output_number_chars(buf, value, precision)));
}

void put_svg_matrix(OutBuffer& out, const Transform& transform, std::uint64_t precision) {
  const unsigned q = precision_plus(precision, 3);
  out.put("matrix(");
  for (std::size_t i = 0; i < transform.size(); ++i) {
    if (i > 0) out.put(' ');
    put_output_number(out, transform[i], q);
  }
  out.put(')');
}

std::string format_svg_matrix(const Transform& transform, std::uint64_t precision) {
  const unsigned q = precision_plus(precision, 3);
  std::string text = "matrix(";
  char buf[kNumberTextCapacity];
  for (std::size_t i = 0; i < transform.size(); ++i) {
    if (i > 0) text += ' ';
    text.append(buf, output_number_chars(buf, transform[i], q));
  }
  text += ')';
  return text;
}

std::size_t decimal3_chars(char* buf, double value) {
  if (!std::isfinite(value)) return write_zero(buf);
  double r = std::round(value * 1000.0) / 1000.0;
  // Beyond about 1.8e305 the scaling overflows; such values are integral already.
  if (!std::isfinite(r)) r = value;
  std::to_chars_result res;
  if (std::fabs(r - std::trunc(r)) < 1e-6) {
    res = std::to_chars(buf, buf + kNumberTextCapacity, r, std::chars_format::fixed, 0);
  } else {
    res = std::to_chars(buf, buf + kNumberTextCapacity, r, std::chars_format::fixed);
  }
  return drop_negative_zero(buf, static_cast<std::size_t>(res.ptr - buf));
}

std::string format_decimal3(double value) {
  char buf[kNumberTextCapacity];
  return std::string(buf, decimal3_chars(buf, value));
}

}  // namespace lq
