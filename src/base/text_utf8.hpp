// UTF-8 decoding and Unicode white space, shared by the text helpers, the ZIP reader's
// messages and local-reference resolution. Pure functions; none of them fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// One decoded position of a UTF-8 text. For an ill-formed sequence `valid` is false and
// `length` covers its maximal ill-formed subpart (at least one byte), so that replacing each
// invalid step by one U+FFFD gives the usual lossy conversion.
struct Utf8Step {
  char32_t scalar = 0;
  std::size_t length = 1;
  bool valid = false;
};

// Decodes a sequence that starts with a byte of 0x80 or more.
Utf8Step decode_utf8_multibyte_at(std::string_view text, std::size_t at);

// Decodes the scalar value starting at `at` (which must be < text.size()). ASCII, most
// of what sniffers and text readers meet, is answered inline, and so is a well-formed
// two-byte sequence (Latin, Greek, Cyrillic, Hebrew, Arabic letters).
inline Utf8Step decode_utf8_at(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return {b0, 1, true};
  if (b0 >= 0xC2 && b0 <= 0xDF && at + 1 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    if ((b1 & 0xC0) == 0x80) return {static_cast<char32_t>((b0 & 0x1FU) << 6U | (b1 & 0x3FU)), 2, true};
  }
  return decode_utf8_multibyte_at(text, at);
}

bool is_valid_utf8(std::string_view text);

// The first fault of a byte string that is not UTF-8: the length of the valid prefix and
// that of the bad sequence after it (1 to 3), or 0 when the bytes end inside a sequence.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::size_t error_len = 0;
};

// The first fault in `bytes`, or nothing when they are valid UTF-8.
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// The description of the first fault of a byte string that is not UTF-8, in the wording
// every message shows after a failed decode: "{n} bytes at offset {i} form no character"
// ("1 byte at offset {i} forms no character") for a sequence that can never become a
// character, "the text ends inside a character begun at offset {i}" for one cut short by
// the end of the bytes; {i} is the length of the valid prefix and {n} that of the bad
// sequence. Nothing for valid UTF-8.
std::optional<std::string> utf8_error_text(std::string_view bytes);
// The two descriptions themselves, and the one of a fault found.
std::string utf8_bad_sequence_text(std::size_t length, std::size_t offset);
std::string utf8_cut_short_text(std::size_t offset);
std::string utf8_fault_text(const Utf8Fault& fault);

// The text with each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// A longer text cut at the last character boundary at or below `max_bytes`, with "…"
// (U+2026) appended; a text of at most `max_bytes` bytes as it is.
std::string cut_utf8_with_ellipsis(std::string_view text, std::size_t max_bytes);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

// The Unicode White_Space property above U+007F: U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_non_ascii_white_space(char32_t c);

// The Unicode White_Space property: U+0009 to U+000D, U+0020 and the characters above. As
// a byte value it is also Latin-1's white space. ASCII, most of what is asked, is answered
// inline.
inline bool is_unicode_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= 0x09 && c <= 0x0D);
  return is_non_ascii_white_space(c);
}

// The text without leading and trailing Unicode white space (ill-formed bytes are not
// white space and stop the trimming), or without the leading white space only.
std::string_view trim_unicode_white_space(std::string_view text);
std::string_view trim_start_unicode_white_space(std::string_view text);

// The runs of the text between Unicode white-space characters, in order, borrowed from it;
// ill-formed bytes count as part of a run.
std::vector<std::string_view> split_unicode_words(std::string_view text);
// Those runs joined by single spaces: white space collapsed, and dropped at both ends.
std::string collapse_whitespace(std::string_view text);

}  // namespace lq
