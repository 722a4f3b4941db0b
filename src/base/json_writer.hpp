// The pieces of JSON text that the conversion report, the preview, the page metadata and
// the page size estimate write, in one form:
//
// - strings: a quotation mark or backslash gets a backslash before it; backspace, tab, line
//   feed, form feed and carriage return are \b, \t, \n, \f and \r; every other byte below
//   0x20 is \u00 and two lower-case hexadecimal digits; all other bytes (the solidus, 0x7F
//   and UTF-8 sequences included) stand as themselves;
// - floats: the shortest decimal digits that read back as the same double, in plain
//   notation with at least one decimal when the decimal exponent lies in -5..15 (1.0,
//   0.00001, 1000000000000000.0) and in scientific notation with an explicit exponent sign
//   otherwise (1e+16, 1.25e-7); negative zero is "-0.0", NaN and infinities are "null";
// - unsigned integers: plain decimal digits.
//
// None of these fails.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lq {

// Room for the longest JSON float text (17 digits, sign, point and "e-324" or the leading
// zeros of the plain form), with some spare.
inline constexpr std::size_t kJsonFloatCapacity = 40;

// Writes the float text into `buf` (at least kJsonFloatCapacity bytes); returns its length.
std::size_t json_float_chars(char* buf, double value);

// The number of decimal digits of `value`: a first guess from its bit length (1233 / 4096
// is just below log10(2)), one too small when `value` reaches the next power of ten.
inline std::size_t json_u64_length(std::uint64_t value) {
  static constexpr auto kPow10 = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t p = 1;
    for (std::uint64_t& power : powers) {
      power = p;
      p *= 10;  // wraps after 10^19, which is never stored
    }
    return powers;
  }();
  // Setting the lowest bit changes no digit count (a power of ten above 1 is even) and
  // gives 0 its one digit.
  const std::uint64_t odd = value | 1;
  const auto bits = static_cast<unsigned>(64 - __builtin_clzll(odd));
  const unsigned guess = bits * 1233 >> 12;
  return guess + (odd >= kPow10[guess] ? 1 : 0);
}

// The length of json_float_chars's text for a value that is not an integer below 2^53.
std::size_t json_float_length_general(double value);

// The length of json_float_chars's text, found without writing it when the digits come
// cheaply. Integers below 2^53 (most coordinates, negative zero included) are their digits,
// ".0" and the sign.
inline std::size_t json_float_length(double value) {
  const double a = std::fabs(value);
  if (a < 9007199254740992.0) {
    // Through the signed type, which converts in one instruction each way.
    const auto whole = static_cast<std::int64_t>(a);
    if (static_cast<double>(whole) == a) {
      return json_u64_length(static_cast<std::uint64_t>(whole)) + (std::signbit(value) ? 3 : 2);
    }
  }
  return json_float_length_general(value);
}
void append_json_number(std::string& out, double value);
void append_json_u64(std::string& out, std::uint64_t value);
void append_json_u128(std::string& out, unsigned __int128 value);

// JSON strings are scanned eight bytes at a time. A word's escape mask has the high bit of
// each byte lane set exactly where that byte needs an escape (below 0x20, a quotation mark
// or a backslash) and every other bit clear. Each lane is tested on its low seven bits with
// sums that stay below 0x100, so no carry crosses into the next lane and a lane never
// answers for its neighbour; the lane's own high bit (bytes from 0x80, UTF-8 included)
// clears its answer. The masks depend on byte values only, not on their order in the word.
inline constexpr std::uint64_t kJsonLaneOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kJsonLaneHighs = 0x8080808080808080ull;
inline constexpr std::uint64_t kJsonLaneSpaces = kJsonLaneOnes * 0x20;

// High lane bits of the bytes below 0x20.
constexpr std::uint64_t json_control_mask(std::uint64_t w) {
  const std::uint64_t low = w & ~kJsonLaneHighs;
  return ~((low + kJsonLaneOnes * 0x60) | w) & kJsonLaneHighs;
}

// High lane bits of the bytes that need no escape (every other bit is noise).
constexpr std::uint64_t json_plain_bits(std::uint64_t w) {
  const std::uint64_t low = w & ~kJsonLaneHighs;
  const std::uint64_t seven = ~kJsonLaneHighs;
  const std::uint64_t not_control = low + kJsonLaneOnes * 0x60;
  const std::uint64_t not_quote = (low ^ (kJsonLaneOnes * '"')) + seven;
  const std::uint64_t not_backslash = (low ^ (kJsonLaneOnes * '\\')) + seven;
  return (not_control & not_quote & not_backslash) | w;
}

// High lane bits of the bytes that need an escape.
constexpr std::uint64_t json_escape_mask(std::uint64_t w) { return ~json_plain_bits(w) & kJsonLaneHighs; }

// The number of lanes set in a lane mask: the lane bits moved to the bottom of each byte and
// summed into the top byte by one multiplication (at most 8, so no byte overflows).
constexpr unsigned json_lane_count(std::uint64_t mask) {
  return static_cast<unsigned>(((mask >> 7) * kJsonLaneOnes) >> 56);
}

// The bytes that an escaped word adds beyond its own eight: one for each escape, four more
// for each \u00XX (a control byte other than \b, \t, \n, \f and \r).
constexpr std::size_t json_word_escape_extra(std::uint64_t w, std::uint64_t mask) {
  std::size_t extra = json_lane_count(mask);
  for (std::uint64_t control = json_control_mask(w); control != 0; control &= control - 1) {
    const auto byte = static_cast<unsigned>(w >> (__builtin_ctzll(control) - 7)) & 0xFFu;
    constexpr unsigned kShortControls = (1u << '\b') | (1u << '\t') | (1u << '\n') | (1u << '\f') | (1u << '\r');
    if (((kShortControls >> byte) & 1u) == 0) extra += 4;
  }
  return extra;
}

// A word of the eight bytes at `p`.
inline std::uint64_t json_load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The length of a JSON string's content once escaped (without its quotation marks), found
// without writing it.
std::size_t json_string_length(std::string_view text);

// Walks the content of a JSON string (without its quotation marks): calls
// `piece(std::string_view text, bool escaped)` in order for each run of bytes that stand as
// themselves (escaped false, never empty) and for each escape (escaped true). A writer that
// must transform the plain runs further (the page metadata XML-escapes them) uses this
// directly.
template <class Piece>
void for_each_json_string_piece(std::string_view text, Piece&& piece) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    // Long plain runs (path data, text) go eight bytes at a time; a word with an escape
    // leads straight to its first one.
    if (i + 8 <= n) {
      const std::uint64_t mask = json_escape_mask(json_load_word(text.data() + i));
      if (mask == 0) {
        i += 8;
        continue;
      }
      const int bit = std::endian::native == std::endian::little ? __builtin_ctzll(mask) : __builtin_clzll(mask);
      i += static_cast<std::size_t>(bit) / 8;
    } else {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x20 && b != '"' && b != '\\') {
        ++i;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (i > run) piece(text.substr(run, i - run), false);
    run = ++i;
    char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    std::size_t length = 2;
    switch (c) {
      case '"': escape[1] = '"'; break;
      case '\\': escape[1] = '\\'; break;
      case '\b': escape[1] = 'b'; break;
      case '\t': escape[1] = 't'; break;
      case '\n': escape[1] = 'n'; break;
      case '\f': escape[1] = 'f'; break;
      case '\r': escape[1] = 'r'; break;
      default: length = 6;
    }
    piece(std::string_view(escape, length), true);
  }
  if (run < n) piece(text.substr(run), false);
}

// The string between quotation marks, escaped as above.
void append_json_string(std::string& out, std::string_view text);

}  // namespace lq
