// EAGLE XML schematics as one A4 landscape page: net and plain wires, part instances as
// placeholder boxes with name and value, and texts and labels. Libraries are not opened.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_eagle_sch_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eagle_sch_text(std::string_view text, std::uint64_t max_xml_events, PageSink& sink);

}  // namespace lq
