// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "sniff_text.hpp"

namespace lq::bio_chem {

constexpr unsigned long long kU64Max = ~0ull;

// The head as text when it is valid UTF-8 as a whole; most text sniffers refuse any other
// head, a head cut inside a multi-byte character included.
bool valid_text(HeadBytes head, std::string_view& text);

// The first line of the text that is not empty once trimmed, trimmed; empty when there is
// none.
std::string_view first_non_blank_trimmed(std::string_view text);

// The pieces of a text cut at every tab, empty pieces included.
template <std::size_t N>
std::size_t split_tabs(std::string_view text, std::array<std::string_view, N>& out) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    const std::string_view piece =
        text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (count < N) out[count] = piece;
    ++count;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return count;
}

}  // namespace lq::bio_chem
