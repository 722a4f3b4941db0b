// The "tex" format: its converter entry.
#include "document/science/science.hpp"

namespace lq {

ConvertResult convert_tex(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTex);
}

}  // namespace lq
