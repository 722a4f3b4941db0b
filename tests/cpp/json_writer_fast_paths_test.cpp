// The JSON float and string fast paths against plain formulations: every float text must be
// the one the shortest round-trip digits of std::to_chars give, every length-only count
// must equal the length of the written text, and the word-at-a-time string scan must
// escape exactly what a byte-by-byte escaper escapes.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/json_writer.hpp"

namespace lq {
namespace {

// The float text built directly from std::to_chars's shortest scientific digits.
std::string reference_float(double v) {
  if (!std::isfinite(v)) return "null";
  std::string out = std::signbit(v) ? "-" : "";
  if (v == 0) return out + "0.0";
  char sci[64];
  const char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific).ptr;
  const std::string text(static_cast<const char*>(sci), end);
  const std::size_t e = text.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  const int exponent = std::stoi(text.substr(e + 1));
  if (exponent < -5 || exponent > 15) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    return out + (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
  }
  if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto int_digits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_digits) return out + digits + std::string(int_digits - digits.size(), '0') + ".0";
  return out + digits.substr(0, int_digits) + "." + digits.substr(int_digits);
}

// Checks `v` and -v; returns the number of mismatches and reports the first few.
int check_float(double v, int& reported) {
  int failures = 0;
  for (const double x : {v, -v}) {
    char buf[kJsonFloatCapacity];
    const std::string got(buf, json_float_chars(buf, x));
    const std::string want = reference_float(x);
    const std::size_t length = json_float_length(x);
    if (got != want || length != want.size()) {
      ++failures;
      if (reported++ < 10) {
        ADD_FAILURE() << "value " << std::bit_cast<std::uint64_t>(x) << " (" << want << "): wrote " << got
                      << ", counted " << length;
      }
    }
  }
  return failures;
}

// A value in [1, 2) from random bits.
double mantissa_of(std::mt19937_64& rng) { return std::bit_cast<double>(0x3ff0000000000000ull | (rng() >> 12)); }

// Each family of values is checked with its neighbours one unit in the last place away.
int check_with_neighbours(double v, int& reported) {
  int failures = check_float(v, reported);
  if (std::isfinite(v)) {
    failures += check_float(std::nextafter(v, 0.0), reported);
    failures += check_float(std::nextafter(v, std::numeric_limits<double>::infinity()), reported);
  }
  return failures;
}

TEST(JsonFloatFastPath, MatchesShortestDigitsOverValueFamilies) {
  std::mt19937_64 rng(20261217);
  int reported = 0;
  int failures = 0;
  const double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

  // Special values and the plain/scientific boundaries.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0,      -0.0,   1e-5,    1e-6,    1e15,    1e16,   9007199254740992.0,
                             0x1p50,   0x1p53, 5e-324,  DBL_MIN, DBL_MAX, 0.1,    0.5,
                             123456.7, 1e22,   1.0 / 3, 2.0 / 3, 1e-7,    1e-308, 0x1p50 / 10,
                             kInf,     kNaN};
  for (const double v : specials) failures += check_with_neighbours(v, reported);

  // Every power of ten and of two, with neighbours: tiny, huge, and the uneven rounding
  // intervals at powers of two.
  for (int e = -325; e <= 309; ++e) failures += check_with_neighbours(std::pow(10.0, e), reported);
  for (int e = -1074; e <= 1023; ++e) failures += check_with_neighbours(std::ldexp(1.0, e), reported);

  // Random bit patterns over the whole range.
  for (int i = 0; i < 500000; ++i) {
    failures += check_float(std::bit_cast<double>(rng()), reported);
  }
  // Random doubles of page-coordinate size.
  std::uniform_real_distribution<double> coordinate(0.0, 20000.0);
  for (int i = 0; i < 500000; ++i) failures += check_float(coordinate(rng), reported);

  // Short decimals: n / 10^q with 1 to 6 places (and 7 and 8, past the fast path), as a
  // reader would produce them, and their neighbours.
  for (int i = 0; i < 400000; ++i) {
    const int q = 1 + static_cast<int>(rng() % 8);
    const std::uint64_t n = rng() >> (11 + rng() % 50);
    failures += check_with_neighbours(static_cast<double>(n) / kPow10[q], reported);
  }
  // Short decimals near the edges of the fast path and of the plain form.
  for (int i = 0; i < 100000; ++i) {
    const int q = 1 + static_cast<int>(rng() % 7);
    const double scale = std::pow(10.0, static_cast<double>(rng() % 24) - 8);
    const std::uint64_t n = 1 + rng() % 99999;
    failures += check_with_neighbours(static_cast<double>(n) / kPow10[q] * scale, reported);
  }
  // Scaled integers and halves: k * 2^-j and k * 10^j.
  for (int i = 0; i < 200000; ++i) {
    const std::int64_t k = static_cast<std::int64_t>(rng() >> (1 + rng() % 63));
    failures += check_float(std::ldexp(static_cast<double>(k), -static_cast<int>(rng() % 12)), reported);
    failures +=
        check_float(static_cast<double>(k % 100000) * std::pow(10.0, static_cast<double>(rng() % 30)), reported);
    failures += check_float(static_cast<double>(k % 1000000) + 0.5, reported);
  }
  // Past the short decimals, where the length is found by the exact search of the rounding
  // interval: single-precision values widened (as font programs give them) and their
  // products, which need 16 or 17 digits; decimals of 8 to 19 places at every magnitude
  // the search covers, with neighbours (the shortest then has as many places, or none);
  // and values near the ends of the search's range.
  for (int i = 0; i < 300000; ++i) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    const float g = std::bit_cast<float>(static_cast<std::uint32_t>(0x3c000000u + rng() % 0x8000000u));
    if (std::isfinite(f)) failures += check_float(static_cast<double>(f), reported);
    if (std::isfinite(f)) failures += check_float(static_cast<double>(f) * static_cast<double>(g), reported);
  }
  for (int i = 0; i < 300000; ++i) {
    const int q = 8 + static_cast<int>(rng() % 12);
    const std::uint64_t n = rng() >> (11 + rng() % 50);
    failures += check_with_neighbours(static_cast<double>(n) / std::pow(10.0, q), reported);
  }
  for (int i = 0; i < 100000; ++i) {
    failures += check_with_neighbours(std::ldexp(mantissa_of(rng), -73 + static_cast<int>(rng() % 8)), reported);
    failures += check_with_neighbours(std::ldexp(mantissa_of(rng), 50 + static_cast<int>(rng() % 4)), reported);
  }
  // Tiny and huge magnitudes.
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 100000; ++i) {
    const int e = static_cast<int>(rng() % 600) - 300;
    failures += check_float(mantissa(rng) * std::pow(10.0, e), reported);
  }
  EXPECT_EQ(failures, 0);
}

// Digit counts at every power of ten, on either side of it, and at random.
TEST(JsonFloatFastPath, UnsignedDigitCounts) {
  std::vector<std::uint64_t> values = {0, 1, 9, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t p = 10; p <= 10000000000000000000ull; p *= 10) {
    values.insert(values.end(), {p - 1, p, p + 1});
    if (p > std::numeric_limits<std::uint64_t>::max() / 10) break;
  }
  for (int bit = 0; bit < 64; ++bit) values.push_back(1ull << bit);
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100000; ++i) values.push_back(rng() >> (rng() % 64));
  for (const std::uint64_t v : values) {
    char buf[24];
    ASSERT_EQ(json_u64_length(v), static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)) << v;
  }
}

// The escaped text, one byte at a time.
std::string reference_escaped(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u == '\b' || u == '\t' || u == '\n' || u == '\f' || u == '\r') {
      out += '\\';
      out += "btn?fr"[u - '\b'];
    } else if (u < 0x20) {
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool needs_escape(unsigned byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

// Every byte value in every lane, beside neighbours of every kind: the mask marks exactly
// the lanes that need an escape, and the extra count is what the escapes add.
TEST(JsonStringScan, EscapeMaskMarksExactlyTheEscapedLanes) {
  const unsigned fillers[] = {0x00, 0x1F, 0x20, 0x21, '"', '\\', 0x7F, 0x80, 0x9F, 0xA2, 0xDC, 0xFF};
  for (const unsigned filler : fillers) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (unsigned lane = 0; lane < 8; ++lane) {
        unsigned char bytes[8];
        std::memset(bytes, static_cast<int>(filler), 8);
        bytes[lane] = static_cast<unsigned char>(byte);
        std::uint64_t w = 0;
        std::uint64_t want = 0;
        for (unsigned k = 0; k < 8; ++k) {
          w |= static_cast<std::uint64_t>(bytes[k]) << (8 * k);
          if (needs_escape(bytes[k])) want |= 0x80ull << (8 * k);
        }
        ASSERT_EQ(json_escape_mask(w), want) << filler << " " << byte << " " << lane;
        const std::string text(reinterpret_cast<const char*>(bytes), 8);
        ASSERT_EQ(8 + (want ? json_word_escape_extra(w, want) : 0), reference_escaped(text).size())
            << filler << " " << byte << " " << lane;
      }
    }
  }
}

// Random byte strings of every short length and some long ones, drawn mostly from the
// bytes that matter (controls, quotation mark, backslash, bytes from 0x80): the counted
// length equals the written text, and the writer equals the byte-by-byte escaper.
TEST(JsonStringScan, CountAndWriterMatchByteByByteEscaping) {
  std::mt19937_64 rng(7);
  const unsigned char interesting[] = {0x00, 0x01, '\b', '\t', '\n', 0x0B, '\f', '\r', 0x1F, ' ', '"',
                                       '\\', '/',  'a',  'u',  0x7F, 0x80, 0xC3, 0xA9, 0xE2, 0xFF};
  int failures = 0;
  for (int i = 0; i < 300000; ++i) {
    const std::size_t length = i % 4 == 0 ? rng() % 200 : rng() % 24;
    const unsigned density = static_cast<unsigned>(rng() % 5);  // 0: only random bytes
    std::string s(length, '\0');
    for (char& c : s) {
      const std::uint64_t r = rng();
      c = static_cast<char>(density != 0 && r % (density + 1) != 0 ? interesting[(r >> 8) % sizeof interesting]
                                                                   : static_cast<unsigned char>(r >> 16));
    }
    // Offset inside a larger buffer so loads near the ends are exercised at every alignment.
    const std::string padded = std::string(rng() % 8, 'x') + s;
    const std::string_view view = std::string_view(padded).substr(padded.size() - s.size());
    const std::string want = reference_escaped(view);
    std::string written;
    append_json_string(written, view);
    if (json_string_length(view) != want.size() || written != "\"" + want + "\"") {
      if (failures++ < 10) ADD_FAILURE() << "string of " << s.size() << " bytes: counted " << json_string_length(view);
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace lq
