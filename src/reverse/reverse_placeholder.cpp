// Until the reverse writers exist, every reverse conversion is refused with a message that
// names the requested output type.
#include <string>

#include "path_names.hpp"
#include "reverse/reverse.hpp"

namespace lq {

Result<ReverseReport> reverse_svg(const Path& /*input_path*/, const Path& output_path,
                                  const ReverseOptions& /*options*/) {
  const std::string ext = lower_path_extension(output_path);
  if (ext.empty()) return ConvertError::unsupported("reverse conversion is not available in this build");
  return ConvertError::unsupported("reverse conversion to '" + ext + "' is not available in this build");
}

}  // namespace lq
