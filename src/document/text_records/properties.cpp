// The "properties" format: its converter entry.
#include "document/text_records/text_records.hpp"

namespace lq {

ConvertResult convert_properties(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagProperties);
}

}  // namespace lq
