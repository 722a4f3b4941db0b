// The "fdf" format: its converter entry.
#include "document/text_records/text_records.hpp"

namespace lq {

ConvertResult convert_fdf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFdf);
}

}  // namespace lq
