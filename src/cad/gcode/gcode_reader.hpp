// CNC programs: the planar tool path of G0 to G3 with units, distance modes and G92, drawn
// as dashed rapid traverses and solid cutting moves on a dark workspace. Word values may be
// RS-274/NGC parameters and expressions, and O-word subroutines, conditionals and loops are
// followed within a step budget (gcode_program.hpp). Z and the feed are tracked only.
#pragma once

#include <cstdint>

#include "core/converter.hpp"

namespace lq {

inline constexpr std::size_t kGcodeMaxMoves = 1000000;

// Reads the open file line by line under `options.max_input_bytes` and emits one page; the
// file is closed when the call returns.
ConvertResult convert_gcode(InputFile file, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
