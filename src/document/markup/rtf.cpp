// The "rtf" format: its converter entry.
#include "document/markup/markup.hpp"

namespace lq {

ConvertResult convert_rtf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagRtf);
}

}  // namespace lq
