/*
 * Reads a PDF file within the caller's size limit and hands its bytes to the document stage; a
 * failed read returns before rendering.
 */
#include "pdf/pdf_entries.hpp"

#include "core/read_input.hpp"

namespace lq {

ConvertResult convert_pdf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "PDF input"));
  return render_pdf_document(std::move(bytes), options, sink);
}

}  // namespace lq
