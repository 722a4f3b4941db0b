// The "jsonmergepatch" format: its converter entry.
#include "document/api_config/api_config.hpp"

namespace lq {

ConvertResult convert_jsonmergepatch(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                     PageSink& /*sink*/) {
  return no_converter(kTagJsonmergepatch);
}

}  // namespace lq
