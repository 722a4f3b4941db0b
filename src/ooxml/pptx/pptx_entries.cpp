#include "ooxml/pptx/pptx_entries.hpp"

namespace lq {

ConvertResult convert_pptx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter("pptx");
}

}  // namespace lq
