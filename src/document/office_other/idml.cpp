// The "idml" format: its converter entry.
#include "document/office_other/office_other.hpp"

namespace lq {

ConvertResult convert_idml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagIdml);
}

}  // namespace lq
