// Converter entries of the electronics family (KiCad boards and schematics, EAGLE, SPICE,
// LTspice), called by the dispatch table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_kicad_pcb(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kicad_sch_legacy(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_kicad_sch(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ltspice_asc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eagle_sch(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_spice(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
