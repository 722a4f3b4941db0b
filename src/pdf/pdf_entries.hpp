// Converter entries of this family, called by the dispatch table, and the document stage
// that other families hand PDF bytes to.
#pragma once

#include <cstdint>
#include <vector>

#include "core/converter.hpp"

namespace lq {

// PDF input (format id "pdf"): reads the file under max_input_bytes and renders it.
ConvertResult convert_pdf(const Path& input_path, const ConvertOptions& options, PageSink& sink);

// Renders PDF bytes page by page into `sink` (sequentially, or on `jobs` threads in page
// order). Success carries the converter warnings; a failing page ends the call with its
// error, and pages emitted before it stay emitted. The bytes are moved in and shared by the
// page workers for the length of the call.
ConvertResult render_pdf_document(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
