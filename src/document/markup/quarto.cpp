// The "quarto" format: its converter entry.
#include "document/markup/markup.hpp"

namespace lq {

ConvertResult convert_quarto(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagQuarto);
}

}  // namespace lq
