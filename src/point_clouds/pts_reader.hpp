// PTS point lists: a first line with the point count, then x y z intensity, optionally
// followed by red green blue, one point per line. Sampled evenly to at most 200000 points
// and drawn by the point-cloud renderer; intensity-only files are drawn in gray levels.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult render_pts_points(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                                PageSink& sink);
// The same conversion over text already read (at most the input cap).
ConvertResult render_pts_text(std::string_view text, std::uint64_t max_pages, PageSink& sink);

}  // namespace lq
