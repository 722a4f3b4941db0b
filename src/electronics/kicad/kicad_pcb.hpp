// KiCad board files as one A4 landscape artwork preview: tracks, vias, cached zone fills,
// graphic shapes, footprints with their pads and texts, in layer colours and draw ranks.
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_kicad_pcb_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The same for a board held in memory.
ConvertResult convert_kicad_pcb_text(std::string_view text, PageSink& sink);

}  // namespace lq
