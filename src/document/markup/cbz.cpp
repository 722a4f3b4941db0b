// The "cbz" format: its converter entry.
#include "document/markup/markup.hpp"

namespace lq {

ConvertResult convert_cbz(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCbz);
}

}  // namespace lq
