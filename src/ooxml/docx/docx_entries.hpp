// Converter entries of the DOCX family, called by the dispatch table (convert_docx) and by
// the Flat OPC reader (convert_docx_package, over a package rebuilt in memory). Each emits
// its pages into the sink as they are laid out and returns the document warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_docx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_docx_package(std::vector<std::uint8_t> package_bytes, const ConvertOptions& options,
                                   PageSink& sink);

}  // namespace lq
