// BPMN 2.0 process diagrams from a document already in memory (the path entry,
// convert_bpmn, reads the file under its byte cap and calls this).
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_bpmn_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
