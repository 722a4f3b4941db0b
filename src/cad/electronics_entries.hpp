// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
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
