// The "odt" format: its converter entry.
#include "document/odf_legacy/odf_legacy.hpp"

namespace lq {

ConvertResult convert_odt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOdt);
}

}  // namespace lq
