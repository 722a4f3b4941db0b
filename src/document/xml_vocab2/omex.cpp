// The "omex" format: its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

namespace lq {

ConvertResult convert_omex(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOmex);
}

}  // namespace lq
