#include "drawio/drawio_entries.hpp"

namespace lq {

ConvertResult convert_drawio(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter("drawio");
}

}  // namespace lq
