// The "xps" format: its converter entry.
#include "document/office_other/office_other.hpp"

namespace lq {

ConvertResult convert_xps(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXps);
}

}  // namespace lq
