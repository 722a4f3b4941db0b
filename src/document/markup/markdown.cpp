// The "markdown" format: its converter entry.
#include "document/markup/markup.hpp"

namespace lq {

ConvertResult convert_markdown(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMarkdown);
}

}  // namespace lq
