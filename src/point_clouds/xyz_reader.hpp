// XYZ text point lists: one point per line, coordinates first, then optionally intensity,
// colour and normals, with or without a header naming the columns. The file is read under
// fixed budgets, sampled evenly to at most 200000 points and drawn by the point-cloud renderer.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult read_xyz_points(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages, PageSink& sink);
// The same conversion over text already read (at most the input cap).
ConvertResult render_xyz_text(std::string_view text, std::uint64_t max_pages, PageSink& sink);

}  // namespace lq
