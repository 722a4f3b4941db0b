// The "toml" format: its converter entry.
#include "document/api_config/api_config.hpp"

namespace lq {

ConvertResult convert_toml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagToml);
}

}  // namespace lq
