// SPICE netlists as table pages: one row per element card with its name, type, nodes,
// value or model and source line. Nothing is simulated, evaluated or included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_spice_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_spice_text(std::string_view text, const ConvertOptions& options, PageSink& sink);

std::vector<std::string> spice_table_header();
Status check_spice_field(std::string_view text, std::string_view label);

}  // namespace lq
