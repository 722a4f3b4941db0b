#include "core/writer/svg_numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/text_numbers.hpp"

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

}  // namespace

std::size_t output_number_chars(char* buf, double value, std::uint64_t precision) {
  const unsigned q = capped_precision(precision);
  if (!std::isfinite(value)) return write_zero(buf);
  if (std::fabs(value) < 0.5 * kNegativePowersOfTen[q]) return write_zero(buf);
  // The threshold above keeps every value that reaches here from printing as zero unless
  // it is negative and rounds to zero, which "-0" turns back into "0".
  return drop_negative_zero(buf, fixed_decimal_chars(buf, value, q));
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
  // Most nodes carry the identity or a plain translation: their first four numbers are
  // written as the general form writes 1 0 0 1 (a negative zero, too, writes "0").
  if (transform[0] == 1 && transform[1] == 0 && transform[2] == 0 && transform[3] == 1) {
    if (transform[4] == 0 && transform[5] == 0) {
      out.put("matrix(1 0 0 1 0 0)");
      return;
    }
    out.put("matrix(1 0 0 1 ");
    put_output_number(out, transform[4], q);
    out.put(' ');
    put_output_number(out, transform[5], q);
    out.put(')');
    return;
  }
  out.put("matrix(");
  for (std::size_t i = 0; i < transform.size(); ++i) {
    if (i > 0) out.put(' ');
    put_output_number(out, transform[i], q);
  }
  out.put(')');
}

std::string format_svg_matrix(const Transform& transform, std::uint64_t precision) {
  std::string text;
  StringTarget target(text);
  OutBuffer out(target, 256);
  put_svg_matrix(out, transform, precision);
  (void)out.flush();  // a string target cannot fail
  return text;
}

std::size_t decimal3_chars(char* buf, double value) {
  if (!std::isfinite(value)) return write_zero(buf);
  const double thousandths = std::round(value * 1000.0);
  // Below 10^15 thousandths the number n / 1000 has at most 15 significant digits, so it is
  // the shortest text of the double nearest to it (two such decimals never share a double):
  // the same text as the general form below, written from the integer directly.
  if (std::fabs(thousandths) < 1e15) {
    const auto n = static_cast<std::int64_t>(thousandths);
    if (n == 0) return write_zero(buf);  // a negative zero included
    char* p = buf;
    if (n < 0) *p++ = '-';
    const std::uint64_t magnitude = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
    p = std::to_chars(p, buf + kNumberTextCapacity, magnitude / 1000).ptr;
    if (const std::uint64_t fraction = magnitude % 1000; fraction != 0) {
      const char digits[3] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                              static_cast<char>('0' + fraction % 10)};
      const std::size_t keep = digits[2] != '0' ? 3 : digits[1] != '0' ? 2 : 1;
      *p++ = '.';
      for (std::size_t i = 0; i < keep; ++i) *p++ = digits[i];
    }
    return static_cast<std::size_t>(p - buf);
  }
  double r = thousandths / 1000.0;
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
