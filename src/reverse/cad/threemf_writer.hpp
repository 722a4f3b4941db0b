// The 3MF writer: every outline of one page extruded 20 mm into a closed prism, all prisms
// one mesh object, written as a three-entry package (content types, relationships, model).
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

// The model text is built in memory before it is compressed; a page whose model would pass
// this size is refused (LimitExceeded) rather than held.
inline constexpr std::size_t kMaxThreeMfModelBytes = std::size_t{1} << 30;

Status write_threemf(std::string_view svg, ByteTarget& file);

}  // namespace lq
