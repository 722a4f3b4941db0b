// The reading order of a page's text pieces, as a user reads and copies the page: physical
// lines from the top down, the pieces of a line from the left; a band of lines split by a
// clear gutter whose text was drawn column after column is read column by column (two
// columns of body text are never interleaved), while a band whose drawing order crosses the
// gutter line by line (a table, a form) keeps its rows. Pure; O(n log n) in the pieces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/page.hpp"

namespace lq {

// One piece of text on the page: its text space has x along the baseline and y down, one
// unit per point of `size`, and `transform` maps it into the page. Its glyphs run from
// `start` to `end` along the baseline.
struct ReadingPiece {
  Transform transform = kIdentity;
  double start = 0;
  double end = 0;
  double size = 1;
};

// The pieces' indices in reading order. The pieces are given in the order they were drawn,
// which decides between columns and rows. Pieces set in the page's prevailing direction are
// ordered by line; the others (a label set upright beside a plot, text set at an angle)
// follow, each as a line of its own, in the order they were drawn.
std::vector<std::uint32_t> reading_order(std::span<const ReadingPiece> pieces);

}  // namespace lq
