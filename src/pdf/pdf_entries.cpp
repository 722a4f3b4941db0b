#include "pdf/pdf_entries.hpp"

namespace lq {

ConvertResult convert_pdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("pdf"); }

}  // namespace lq
