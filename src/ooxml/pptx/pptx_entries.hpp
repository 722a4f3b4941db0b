// Converter entries of this family, called by the dispatch table and the Flat OPC reader.
// Each opens a presentation package, renders every slide (master, layout and slide layers)
// into one page and hands the pages to the sink in slide order; the success value is the
// de-duplicated union of the page warnings. The first error ends the conversion (pages
// emitted before stay emitted).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_pptx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// A package held in memory (rebuilt from Flat OPC).
ConvertResult convert_pptx_package(std::vector<std::uint8_t> package, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
