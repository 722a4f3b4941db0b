#include "json_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

// The exact search below tries up to this many places (10^19 is the largest power of ten
// below 2^64).
constexpr int kMaxIntervalPlaces = 19;
constexpr auto kPow10Exact = [] {
  std::array<std::uint64_t, kMaxIntervalPlaces + 1> powers{};
  std::uint64_t p = 1;
  for (std::uint64_t& power : powers) {
    power = p;
    p *= 10;  // wraps after 10^19, which is never stored
  }
  return powers;
}();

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
  // Through the signed type, which converts in one instruction each way.
  const auto whole = static_cast<std::int64_t>(a);
  if (static_cast<double>(whole) == a) {
    out = {static_cast<std::uint64_t>(whole), 0};
    return true;
  }
  for (int q = 1; q <= kMaxShortPlaces; ++q) {
    const double p = kPow10[q];
    const double s = a * p;
    if (!(s < 0x1p50)) return false;
    const auto k = static_cast<std::int64_t>(s);
    // Exact: k <= s < k + 1, and k >= s / 2 unless k is 0.
    const double frac = s - static_cast<double>(k);
    const std::int64_t n = frac < 0.5 ? k : k + 1;
    if (static_cast<double>(n) / p == a) {
      out = {static_cast<std::uint64_t>(n), q};
      return true;
    }
  }
  return false;
}

// The places of the shortest round-trip decimal of a finite positive `a` that is not an
// integer, found exactly in integers, and one of its digit strings; false when `a` is
// outside the range this covers (below 2^-73, from 2^53 on, or needing more than 19
// places), and then the caller asks std::to_chars. It gives the digit count std::to_chars
// gives, not always its digits (of two decimals as short, std::to_chars writes the nearer):
// page sizes are counted from it, where most values that short_decimal does not find need
// 16 or 17 digits.
//
// With a = m * 2^e (m of 53 bits), the reals that read back as `a` lie between the
// midpoints to its neighbours: (4m - 2) * 2^(e-2) and (4m + 2) * 2^(e-2), or from
// (4m - 1) * 2^(e-2) where `a` is a power of two above the smallest normal (its lower
// neighbour is nearer); the midpoints themselves read back as `a` when m is even (ties go to
// the even mantissa). A decimal n * 10^-q lies between them exactly when
// (4m - 2) * 10^q <= n * 2^(2-e) <= (4m + 2) * 10^q, in integers below 2^119: with the ends
// made exclusive (an inclusive end moved out by one), there is such an n when the integer
// parts of the two ends over 2^(2-e) differ. A decimal that reads back at q places gives one
// at every later place (append a zero), so the fewest places are the q that fits where q - 1
// does not; the walk to it starts where 16 digits would stand, as that or 17 is the common
// answer, and checks both sides whatever the start. At the fewest places every decimal that
// reads back has as many digits as any other: two of them around a power of ten would put
// that power, which ends in a zero, among them, and it would read back one place earlier.
bool interval_decimal(double a, ShortDecimal& out) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const auto biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((1ull << 52) - 1);
  const int e = biased - 1075;
  const int shift = 2 - e;
  // Normal values below 2^53, down to where the shift stays inside 128 bits.
  if (biased == 0 || e > 0 || shift > 127) return false;
  const std::uint64_t m = fraction | (1ull << 52);
  const std::uint64_t ends_in = (m & 1) == 0 ? 1 : 0;
  const std::uint64_t low = ((fraction == 0 && biased > 1) ? 4 * m - 1 : 4 * m - 2);
  const std::uint64_t high = 4 * m + 2;
  using U128 = unsigned __int128;
  // The least n past the low end at q places (n - 1 below it), or 0 when none reads back.
  const auto first_at = [&](int q) -> std::uint64_t {
    const std::uint64_t p10 = kPow10Exact[static_cast<std::size_t>(q)];
    const U128 below = (static_cast<U128>(low) * p10 - ends_in) >> shift;
    const U128 last = (static_cast<U128>(high) * p10 - (1 - ends_in)) >> shift;
    // Where one reads back, at most 17 digits: below 2^64.
    return last > below ? static_cast<std::uint64_t>(below + 1) : 0;
  };
  // 16 significant digits: 15 - floor(log10(a)) places, from log10(2) just below 1233 / 4096.
  const int estimate = 15 - (((e + 52) * 1233) >> 12);
  int q = std::clamp(estimate, 1, kMaxIntervalPlaces);
  std::uint64_t n = first_at(q);
  if (n == 0) {
    while (n == 0 && q < kMaxIntervalPlaces) n = first_at(++q);
    if (n == 0) return false;
  } else {
    // `a` is no integer: no decimal without places reads back as it.
    while (q > 1) {
      const std::uint64_t fewer = first_at(q - 1);
      if (fewer == 0) break;
      n = fewer;
      --q;
    }
  }
  out = {n, q};
  return true;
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

// The length of the content of a JSON string that has at least one escape.
// Kept out of line so that the common path stays a small leaf function.
[[gnu::noinline]] std::size_t json_escaped_string_length(std::string_view text) {
  const std::size_t n = text.size();
  const char* p = text.data();
  std::size_t extra = 0;
  const auto add_word = [&extra](std::uint64_t w) {
    if (const std::uint64_t mask = json_escape_mask(w); mask != 0) extra += json_word_escape_extra(w, mask);
  };
  // Whole words, then the rest as a word of its bytes and spaces (which need no escape): the
  // last eight bytes with those counted already replaced, or for a short string its bytes
  // put together one by one.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) add_word(json_load_word(p + i));
  if (i == n) return n + extra;
  const auto rest = static_cast<unsigned>(n - i);
  if (n >= 8) {
    const unsigned drop_bits = 8 * (8 - rest);
    const std::uint64_t kept = std::endian::native == std::endian::little ? ~0ull << drop_bits : ~0ull >> drop_bits;
    add_word((json_load_word(p + n - 8) & kept) | (kJsonLaneSpaces & ~kept));
  } else {
    std::uint64_t w = kJsonLaneSpaces;
    for (unsigned k = 0; k < rest; ++k) {
      w = (w << 8) | static_cast<unsigned char>(p[k]);
    }
    add_word(w);
  }
  return n + extra;
}

}  // namespace

// Most strings need no escape, so the words are first only looked at for one (words may overlap for that, and a short
// string is a word of its bytes, some repeated, and spaces); a string with an escape is counted exactly apart.
std::size_t json_string_length(std::string_view text) {
  const std::size_t n = text.size();
  const char* p = text.data();
  // The high lane bits stay set while every byte looked at needs no escape.
  std::uint64_t plain;
  if (n >= 8) {
    plain = json_plain_bits(json_load_word(p + n - 8));
    for (std::size_t i = 0; i + 8 < n; i += 8) plain &= json_plain_bits(json_load_word(p + i));
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    plain = json_plain_bits(first | (static_cast<std::uint64_t>(last) << 32));
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last cover them all.
    const auto byte = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    plain = json_plain_bits(0x2020202020000000ull | byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
  } else {
    return 0;
  }
  return (plain & kJsonLaneHighs) == kJsonLaneHighs ? n : json_escaped_string_length(text);
}

namespace {

// Writes a finite nonzero `value` without its sign after the `len` bytes already in `buf`
// from the shortest round-trip digits of its scientific form "d[.ddd]e±XX"; returns the new
// length.
std::size_t scientific_float_chars(char* buf, std::size_t len, double value) {
  char sci[kJsonFloatCapacity];
  auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
  const char* end = res.ptr;
  const char* e_pos = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
  char digits[24];
  std::size_t ndigits = 0;
  for (const char* c = sci; c < e_pos; ++c) {
    if (*c != '.') digits[ndigits++] = *c;
  }
  int exponent = 0;
  std::from_chars(e_pos + (e_pos[1] == '+' ? 2 : 1), end, exponent);
  return lay_out(buf, len, digits, ndigits, exponent);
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
  if (ShortDecimal d; short_decimal(std::fabs(value), d)) {
    char digits[24];
    const auto ndigits = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, d.digits).ptr - digits);
    return lay_out(buf, len, digits, ndigits, static_cast<int>(ndigits) - 1 - d.places);
  }
  return scientific_float_chars(buf, len, value);
}

std::size_t json_float_length_general(double value) {
  if (!std::isfinite(value)) return 4;
  const std::size_t sign = std::signbit(value) ? 1 : 0;
  if (value == 0) return sign + 3;
  // The short decimals first, which most values are and which take fewer steps to find.
  if (ShortDecimal d; short_decimal(std::fabs(value), d) || interval_decimal(std::fabs(value), d)) {
    const std::size_t ndigits = json_u64_length(d.digits);
    return sign + laid_out_length(ndigits, static_cast<int>(ndigits) - 1 - d.places);
  }
  // Out of the exact search's range: the scientific form's digits.
  char buf[kJsonFloatCapacity];
  return scientific_float_chars(buf, sign, value);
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
