// The STEP converter (format id `step`): the topological edges of an ISO 10303-21 file drawn
// as an isometric wireframe on one dark page with a caption. Solids and surfaces are not
// evaluated. On success exactly one page was emitted and the converter-level warnings are
// returned; on failure nothing was emitted.
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

// Reads the open file to the end of its data section under max_input_bytes and closes it.
ConvertResult read_step_model(InputFile file, const ConvertOptions& options, PageSink& sink);
// The file's bytes already in memory.
ConvertResult read_step_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
