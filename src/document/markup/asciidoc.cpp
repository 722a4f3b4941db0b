// The "asciidoc" format: its converter entry.
#include "document/markup/markup.hpp"

namespace lq {

ConvertResult convert_asciidoc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagAsciidoc);
}

}  // namespace lq
