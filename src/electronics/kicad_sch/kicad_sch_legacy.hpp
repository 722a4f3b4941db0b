// KiCad schematics in the legacy line format as one A4 landscape page: components as
// placeholder boxes with reference and value, wires and buses, text labels and junctions.
// Symbol libraries are not opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_kicad_sch_legacy_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kicad_sch_legacy_text(std::string_view text, PageSink& sink);

// The first double-quoted text of the line, with \" read as a quote.
std::optional<std::string> parse_kicad_legacy_quoted(std::string_view line);

}  // namespace lq
