// The "bcfzip" format: its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

namespace lq {

ConvertResult convert_bcfzip(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagBcfzip);
}

}  // namespace lq
