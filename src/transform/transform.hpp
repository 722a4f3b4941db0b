// The SVG post-processor behind _transform_svg: rewrites SVG text according to the
// switches of TransformOptions. Takes its own copy of the bytes; runs with the interpreter
// lock released; fails with a ConvertError value.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

Result<std::vector<std::uint8_t>> transform_svg_bytes(std::vector<std::uint8_t> svg, const TransformOptions& options);

}  // namespace lq
