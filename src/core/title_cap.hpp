// The bound on a page's title. Converters take a title from the input (a mail subject, a
// document title), and every page of a long document carries it, so an input with a
// megabyte-long subject would otherwise repeat that megabyte on each of its pages.
#pragma once

#include <cstddef>
#include <string>

#include "base/text_utf8.hpp"

namespace lq {

inline constexpr std::size_t kMaxTitleCharacters = 200;

// Keeps the first kMaxTitleCharacters characters of a longer title (white space at the cut
// dropped) and ends it with an ellipsis; a shorter title is left as it is.
inline void cap_title(std::string& title) {
  if (title.size() <= kMaxTitleCharacters) return;
  std::size_t at = 0;
  for (std::size_t count = 0; at < title.size() && count < kMaxTitleCharacters; ++count) {
    at += decode_utf8_at(title, at).length;
  }
  if (at >= title.size()) return;
  title.resize(at);
  while (!title.empty() &&
         (title.back() == ' ' || title.back() == '\t' || title.back() == '\n' || title.back() == '\r')) {
    title.pop_back();
  }
  title += "\u2026";
}

}  // namespace lq
