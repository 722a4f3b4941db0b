// LTspice schematics (.asc) as one A4 landscape page: wires, flags and texts, symbols as
// placeholder boxes with instance name and value, and the graphic records. Symbol files
// are not opened and nothing is simulated.
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_ltspice_asc_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ltspice_asc_bytes(std::string_view bytes, PageSink& sink);

}  // namespace lq
