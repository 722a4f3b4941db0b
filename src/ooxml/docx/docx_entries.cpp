#include "ooxml/docx/docx_entries.hpp"

namespace lq {

ConvertResult convert_docx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter("docx");
}

}  // namespace lq
