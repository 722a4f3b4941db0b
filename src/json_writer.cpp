#include "json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace lq {
namespace {

// A positive double's shortest round-trip decimal, digits * 10^-places.
struct ShortDecimal {
  std::uint64_t digits = 0;
  int places = 0;
};

// The fast path tries up to this many decimal places; values that need more (or are very
// large or very small) take std::to_chars.
constexpr int kMaxShortPlaces = 7;
constexpr double kPow10[kMaxShortPlaces + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// Finds the shortest round-trip decimal of a finite positive `a` when it has at most
// kMaxShortPlaces decimal places and a * 10^places stays below 2^50; returns false
// otherwise, and then the caller asks std::to_chars. The answer is the one std::to_chars
// gives: the fewest significant digits, and of those the decimal nearest to `a`.
//
// Integers below 2^53 are exact doubles and their own shortest digits. A value that is not
// an integer has no integer that reads back as it (the integers near it are exact doubles
// themselves), so its search starts at one place.
//
// For q = 1, 2, ... let t = a * 10^q (the exact product) and s the computed one; while
// s < 2^50, |s - t| <= 2^-4. A decimal with q places is n * 10^-q for an integer n, and it
// reads back as `a` exactly when (double)n / 10^q == a: n and 10^q are exact doubles, and
// IEEE division rounds the exact quotient to nearest just as reading the decimal does.
// The reals that read back as `a` lie within half a unit in the last place of it, at most
// a * 2^-53, which is at most 0.125 / 10^q here; so at most one decimal with q places reads
// back, and it lies within 0.125 + 2^-4 of s: it is the integer nearest to s, or there is
// none. (Values so small that a * 10^q is below 1 have no such n but 0, which never reads
// back.) The first q that finds one gives the fewest significant digits: a decimal with
// fewer digits lies on a coarser grid, which an earlier q tried. Its n does not end in 0,
// since n / 10 would have been found at q - 1. Being the only candidate, it is also the
// nearest.
bool short_decimal(double a, ShortDecimal& out) {
  if (!(a < 9007199254740992.0)) return false;
  const auto whole = static_cast<std::uint64_t>(a);
  if (static_cast<double>(whole) == a) {
    out = {whole, 0};
    return true;
  }
  for (int q = 1; q <= kMaxShortPlaces; ++q) {
    const double p = kPow10[q];
    const double s = a * p;
    if (!(s < 0x1p50)) return false;
    const auto k = static_cast<std::uint64_t>(s);
    // Exact: k <= s < k + 1, and k >= s / 2 unless k is 0.
    const double frac = s - static_cast<double>(k);
    const std::uint64_t n = frac < 0.5 ? k : k + 1;
    if (static_cast<double>(n) / p == a) {
      out = {n, q};
      return true;
    }
  }
  return false;
}

// The number of decimal digits of `n`.
std::size_t decimal_digits(std::uint64_t n) {
  std::size_t d = 1;
  while (n >= 10000) {
    n /= 10000;
    d += 4;
  }
  return d + (n >= 10) + (n >= 100) + (n >= 1000);
}

// The length of the text that lay_out writes for `ndigits` significant digits (no leading
// or trailing zeros) with decimal exponent `exponent`, sign excluded.
std::size_t laid_out_length(std::size_t ndigits, int exponent) {
  if (exponent >= -5 && exponent <= 15) {
    // "0." and the zeros before the digits.
    if (exponent < 0) return static_cast<std::size_t>(1 - exponent) + ndigits;
    const auto int_digits = static_cast<std::size_t>(exponent) + 1;
    return ndigits > int_digits ? ndigits + 1 : int_digits + 2;
  }
  const unsigned e = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  return (ndigits > 1 ? ndigits + 1 : 1) + 2 + (e >= 100 ? 3 : e >= 10 ? 2 : 1);
}

// Writes significant digits d1 d2 ... with decimal exponent `exponent` (the value is
// d1.d2... * 10^exponent) after the `len` bytes already in `buf`; returns the new length.
std::size_t lay_out(char* buf, std::size_t len, const char* digits, std::size_t ndigits, int exponent) {
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      buf[len++] = '0';
      buf[len++] = '.';
      for (int i = -1; i > exponent; --i) buf[len++] = '0';
      std::memcpy(buf + len, digits, ndigits);
      return len + ndigits;
    }
    const std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
    for (std::size_t i = 0; i < int_digits; ++i) buf[len++] = i < ndigits ? digits[i] : '0';
    buf[len++] = '.';
    if (ndigits > int_digits) {
      std::memcpy(buf + len, digits + int_digits, ndigits - int_digits);
      return len + ndigits - int_digits;
    }
    buf[len++] = '0';
    return len;
  }
  buf[len++] = digits[0];
  if (ndigits > 1) {
    buf[len++] = '.';
    std::memcpy(buf + len, digits + 1, ndigits - 1);
    len += ndigits - 1;
  }
  buf[len++] = 'e';
  buf[len++] = exponent < 0 ? '-' : '+';
  auto exp_res = std::to_chars(buf + len, buf + kJsonFloatCapacity, exponent < 0 ? -exponent : exponent);
  return static_cast<std::size_t>(exp_res.ptr - buf);
}

}  // namespace

std::size_t json_float_chars(char* buf, double value) {
  if (!std::isfinite(value)) {
    std::memcpy(buf, "null", 4);
    return 4;
  }
  std::size_t len = 0;
  if (std::signbit(value)) buf[len++] = '-';
  if (value == 0) {
    std::memcpy(buf + len, "0.0", 3);
    return len + 3;
  }
  char digits[24];
  if (ShortDecimal d; short_decimal(std::fabs(value), d)) {
    const auto ndigits = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, d.digits).ptr - digits);
    return lay_out(buf, len, digits, ndigits, static_cast<int>(ndigits) - 1 - d.places);
  }
  // The shortest round-trip digits come from the scientific form "d[.ddd]e±XX".
  char sci[kJsonFloatCapacity];
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
  const char* end = res.ptr;
  const char* e_pos = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
  std::size_t ndigits = 0;
  for (const char* c = sci; c < e_pos; ++c) {
    if (*c != '.') digits[ndigits++] = *c;
  }
  int exponent = 0;
  std::from_chars(e_pos + (e_pos[1] == '+' ? 2 : 1), end, exponent);
  return lay_out(buf, len, digits, ndigits, exponent);
}

std::size_t json_float_length(double value) {
  if (!std::isfinite(value)) return 4;
  const std::size_t sign = std::signbit(value) ? 1 : 0;
  if (value == 0) return sign + 3;
  if (ShortDecimal d; short_decimal(std::fabs(value), d)) {
    const std::size_t ndigits = decimal_digits(d.digits);
    return sign + laid_out_length(ndigits, static_cast<int>(ndigits) - 1 - d.places);
  }
  char buf[kJsonFloatCapacity];
  return json_float_chars(buf, value);
}

void append_json_number(std::string& out, double value) {
  char buf[kJsonFloatCapacity];
  out.append(buf, json_float_chars(buf, value));
}

void append_json_u64(std::string& out, std::uint64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

void append_json_u128(std::string& out, unsigned __int128 value) {
  if (value <= UINT64_MAX) {
    append_json_u64(out, static_cast<std::uint64_t>(value));
    return;
  }
  // At most 39 digits, written from the last.
  char buf[40];
  std::size_t n = sizeof buf;
  do {
    buf[--n] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(buf + n, sizeof buf - n);
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for_each_json_string_piece(text, [&](std::string_view piece, bool) { out.append(piece); });
  out += '"';
}

}  // namespace lq
