// KiCad schematics in S-expression form as one A4 landscape page: wires, buses, graphic
// polylines, junctions, labels and symbol instances as placeholder boxes with their
// reference and value. Library symbol definitions are not drawn in place.
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_kicad_sch_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kicad_sch_text(std::string_view text, PageSink& sink);

}  // namespace lq
