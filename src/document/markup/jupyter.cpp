// The "jupyter" format: its converter entry.
#include "document/markup/markup.hpp"

namespace lq {

ConvertResult convert_jupyter(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) {
  return no_converter(kTagJupyter);
}

}  // namespace lq
