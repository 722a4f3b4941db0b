// The "visio" format: its converter entries.
#include "document/office_other/office_other.hpp"

namespace lq {

ConvertResult convert_visio(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagVisio);
}

ConvertResult convert_vsdx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagVisio);
}

}  // namespace lq
