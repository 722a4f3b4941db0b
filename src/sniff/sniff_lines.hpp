// Line walks and small text tests shared by the text content sniffers of every family.
// Every function is pure and reads nothing outside the text it is given.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"

namespace lq::sniff {

// The line walk shared by every text sniffer (src/text_lines.hpp).
using lq::for_each_line;

// The text without Unicode white space at both ends.
inline std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

using lq::is_ascii_white_space;

// Whether `text` begins with `prefix`, ASCII letters of `text` upper-cased first (`prefix`
// is written in upper case).
inline bool starts_with_upper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_upper(text[i]) != prefix[i]) return false;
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
