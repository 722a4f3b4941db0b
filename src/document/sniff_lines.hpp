// Line walks and small text tests shared by the content sniffers of the document family.
// Every function is pure and reads nothing outside the text it is given.
#pragma once

#include <cstddef>
#include <string_view>

#include "text_utf8.hpp"

namespace lq::sniff {

// Calls fn(line) for each line of `text`: lines end at '\n', one '\r' directly before the
// '\n' is not part of the line, a last line without '\n' counts and a final '\n' opens no
// further empty line (an empty text has no line). Stops early when fn returns false.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
    if (lf == std::string_view::npos) return;
    start = lf + 1;
  }
}

// The text after its leading Unicode white space (ill-formed bytes stop the skipping).
inline std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const Utf8Step step = decode_utf8_at(text, 0);
    if (!step.valid || !is_unicode_white_space(step.scalar)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

// The text without Unicode white space at both ends.
inline std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

inline bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

inline char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` begins with `prefix`, ASCII letters of `text` upper-cased first (`prefix`
// is written in upper case).
inline bool starts_with_upper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (upper_ascii(text[i]) != prefix[i]) return false;
  return true;
}

// Whether `text` is one unsigned decimal: an optional '+' and one or more ASCII digits whose
// value fits in `max`.
inline bool is_unsigned_decimal(std::string_view text, unsigned long long max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace lq::sniff
