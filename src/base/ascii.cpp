/*
 * Implements the string forms of the ASCII case helpers on top of the header's per-character
 * ascii_lower and ascii_upper. The prefix and substring tests both rest on equals_ascii_ci, so
 * they fold letters alike, and the comparisons allocate nothing.
 */
#include "ascii.hpp"

namespace lq {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_ci(text.substr(0, prefix.size()), prefix);
}

bool contains_ascii_ci(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > text.size()) return false;
  const char first = ascii_lower(needle[0]);
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    // Comparing the folded first byte skips most full comparisons; for "xAb" and "aB" the full one
    // runs at index 1 alone.
    if (ascii_lower(text[i]) != first) continue;
    if (equals_ascii_ci(text.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

}  // namespace lq
