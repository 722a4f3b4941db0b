#include "text_utf8.hpp"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lq {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the leading run of ASCII bytes, eight at a time where it can.
std::size_t ascii_prefix(std::string_view text) {
  static constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i + 8 <= text.size()) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, text.data() + i, 8);
    if (chunk & kHighBits) break;
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

}  // namespace

Utf8Step decode_utf8_multibyte_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need = 0;
  char32_t value = 0;
  // Bounds of the second byte; they exclude overlong forms, surrogates and values above
  // U+10FFFF, so a sequence that passes is a valid scalar value.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false};
  }

  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k) {
    const std::size_t i = at + 1 + k;
    if (i >= text.size()) return {0, len, false};
    const unsigned char b = byte(i);
    if (k == 0 ? (b < lo || b > hi) : !is_continuation(b)) return {0, len, false};
    value = (value << 6) | (b & 0x3F);
    ++len;
  }
  return {value, len, true};
}

bool is_valid_utf8(std::string_view text) { return !find_utf8_fault(text); }

std::string utf8_bad_sequence_text(std::size_t length, std::size_t offset) {
  return std::to_string(length) + (length == 1 ? " byte at offset " : " bytes at offset ") + std::to_string(offset) +
         (length == 1 ? " forms no character" : " form no character");
}

std::string utf8_cut_short_text(std::size_t offset) {
  return "the text ends inside a character begun at offset " + std::to_string(offset);
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Sixteen ASCII bytes at a time where the processor has SSE2, then eight: none has its
    // high bit set. Fewer than eight left are answered at once when all are ASCII, as most
    // short names and values are.
#ifdef __SSE2__
    while (pos + 16 <= bytes.size() &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + pos))) == 0) {
      pos += 16;
    }
#endif
    while (pos + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      pos += 8;
    }
    if (pos + 8 > bytes.size()) {
      unsigned char high = 0;
      for (std::size_t i = pos; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
      if (high < 0x80) break;
    }
    const Utf8Step step = decode_utf8_at(bytes, pos);
    if (step.valid) {
      pos += step.length;
      continue;
    }
    // A sequence that stopped on a bad byte leaves that byte inside the text; one that ran
    // off the end after a lead byte (C2 to F4) is incomplete.
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    const bool incomplete = lead >= 0xC2 && lead <= 0xF4 && pos + step.length >= bytes.size();
    return Utf8Fault{pos, incomplete ? 0 : step.length};
  }
  return std::nullopt;
}

std::string utf8_fault_text(const Utf8Fault& fault) {
  if (fault.error_len == 0) return utf8_cut_short_text(fault.valid_up_to);
  return utf8_bad_sequence_text(fault.error_len, fault.valid_up_to);
}

std::optional<std::string> utf8_error_text(std::string_view bytes) {
  const std::optional<Utf8Fault> fault = find_utf8_fault(bytes);
  if (!fault) return std::nullopt;
  return utf8_fault_text(*fault);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view text) {
  // Well-formed text, by far the most common, is its own lossy form.
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run = ascii_prefix(text.substr(i));
    out.append(text.substr(i, run));
    i += run;
    if (i >= text.size()) break;
    const Utf8Step s = decode_utf8_multibyte_at(text, i);
    if (s.valid) {
      out.append(text.substr(i, s.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += s.length;
  }
  return out;
}

bool is_non_ascii_white_space(char32_t c) {
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_start_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // An ASCII byte is a character of its own, told apart without decoding.
    if (const auto b = static_cast<unsigned char>(text[begin]); b < 0x80) {
      if (!is_unicode_white_space(b)) break;
      ++begin;
      continue;
    }
    const Utf8Step s = decode_utf8_at(text, begin);
    if (!s.valid || !is_unicode_white_space(s.scalar)) break;
    begin += s.length;
  }
  return text.substr(begin);
}

std::string_view trim_unicode_white_space(std::string_view text) {
  const std::size_t begin = text.size() - trim_start_unicode_white_space(text).size();
  // Trailing white space, walked backwards. Every byte that is no continuation byte starts
  // a step of the forward decoding, so the step that ends the text starts at the last such
  // byte within four bytes of the end; when decoding there does not reach the end, the
  // trailing bytes are ill-formed and stop the trimming.
  std::size_t end = text.size();
  while (end > begin) {
    if (const auto b = static_cast<unsigned char>(text[end - 1]); b < 0x80) {
      if (!is_unicode_white_space(b)) break;
      --end;
      continue;
    }
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    const Utf8Step s = decode_utf8_at(text, start);
    if (!s.valid || start + s.length != end || !is_unicode_white_space(s.scalar)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0, at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    const std::size_t length = step.length == 0 ? 1 : step.length;
    if (step.valid && is_unicode_white_space(step.scalar)) {
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (text.size() > start) words.push_back(text.substr(start));
  return words;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  for (const std::string_view word : split_unicode_words(text)) {
    if (!out.empty()) out += ' ';
    out.append(word);
  }
  return out;
}

std::string cut_utf8_with_ellipsis(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t at = max_bytes;
  while (at > 0 && is_continuation(static_cast<unsigned char>(text[at]))) --at;
  return std::string(text.substr(0, at)) + "\u2026";
}

}  // namespace lq
