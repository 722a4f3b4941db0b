// The CAD exchange writers: IGES 5.3 (fixed 80-column records; Line, Circular Arc and
// Copious Data entities) and ISO 10303-21 STEP wireframes (one bounded edge per straight
// segment). Both keep the SVG's user units and y axis, as millimetres.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

Status write_iges(std::string_view svg, OutBuffer& out);
Status write_step(std::string_view svg, OutBuffer& out);

}  // namespace lq
