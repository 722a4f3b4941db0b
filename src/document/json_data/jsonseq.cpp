// The "jsonseq" format: its converter entry.
#include "document/json_data/json_data.hpp"

namespace lq {

ConvertResult convert_jsonseq(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJsonseq);
}

}  // namespace lq
