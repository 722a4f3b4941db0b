// HP-GL/2 plots: pen up and down, absolute and relative moves, pens 0 to 8 and their widths,
// circles, arcs, edge and filled rectangles and labels, drawn on one fitted page with Y
// turned upright. Every other command is read and skipped.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

inline constexpr std::uint64_t kHpglMaxStatements = 1000000;

// Reads the whole open file (at most `max_input_bytes`) and converts it; the file is closed
// when the call returns.
ConvertResult convert_hpgl(InputFile file, std::uint64_t max_input_bytes, PageSink& sink);
// The same for a plot held in memory.
ConvertResult convert_hpgl_text(std::string_view bytes, PageSink& sink);

}  // namespace lq
