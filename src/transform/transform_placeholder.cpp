// Stands in for the SVG post-processor until it is built: every call is refused.
#include "transform/transform.hpp"

namespace lq {

Result<std::vector<std::uint8_t>> transform_svg_bytes(std::vector<std::uint8_t> /*svg*/,
                                                      const TransformOptions& /*options*/) {
  return ConvertError::unsupported("SVG transform is not available in this build");
}

}  // namespace lq
