// Long texts of a page cut into short spans before the page is rendered: the renderer's
// cost grows with the square of the length of one run of text (8,000 letters took 16 s,
// 100,000 did not end), while a run of spans costs as much as its letters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// Runs longer than the first are cut into spans of the second; the third is the text a page
// may hand to the renderer in all. Shorter runs, all of those of ordinary pages, are left
// as they are.
inline constexpr std::size_t kLongTextRunBytes = 1024;
inline constexpr std::size_t kRenderedTextChunkBytes = 64;
inline constexpr std::uint64_t kMaxRenderedTextBytes = 1048576;

// The page with every run of character data inside a `text` element that is longer than
// kLongTextRunBytes cut into `tspan` elements of kRenderedTextChunkBytes at most (cut at
// character boundaries; the spans carry no position, so the text flows on as before), or
// nothing when no run is that long. LimitExceeded "SVG fallback text exceeds 1048576
// bytes" for a page with more text than kMaxRenderedTextBytes. Markup the reader cannot
// follow is left as it is, for the renderer to judge.
Result<std::optional<std::string>> chunk_long_svg_texts(std::string_view svg);

}  // namespace lq
