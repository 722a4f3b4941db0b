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
void append_json_number(std::string& out, double value);
void append_json_u64(std::string& out, std::uint64_t value);
void append_json_u128(std::string& out, unsigned __int128 value);

// Whether any of eight bytes (a word loaded in either byte order) is below 0x20, a
// quotation mark or a backslash. A word that says yes is looked at byte by byte, so an
// occasional false yes costs only time.
constexpr bool json_word_may_need_escape(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool below_space = ((w - kOnes * 0x20) & ~w & kHighs) != 0;
  return below_space || has_zero(w ^ (kOnes * '"')) || has_zero(w ^ (kOnes * '\\'));
}

// Walks the content of a JSON string (without its quotation marks): calls
// `piece(std::string_view text, bool escaped)` in order for each run of bytes that stand as
// themselves (escaped false, never empty) and for each escape (escaped true). A writer that
// must transform the plain runs further (the page metadata XML-escapes them) or only
// count the bytes (the size estimate) uses this directly.
template <class Piece>
void for_each_json_string_piece(std::string_view text, Piece&& piece) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Long plain runs (path data, text) go eight bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if (json_word_may_need_escape(word)) break;
      i += 8;
    }
    if (i >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    if (i > run) piece(text.substr(run, i - run), false);
    run = i + 1;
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
  if (run < text.size()) piece(text.substr(run), false);
}

// The string between quotation marks, escaped as above.
void append_json_string(std::string& out, std::string_view text);

}  // namespace lq
