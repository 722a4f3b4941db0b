// The machine-instruction writers: HP-GL plotter programs (strokes with one of eight pens
// chosen by colour, then circles) and G-code milling programs (one cut toolpath per shape).
// Both flip y against the page height so that the origin is the page's lower left corner.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

Status write_hpgl(std::string_view svg, OutBuffer& out);
Status write_gcode(std::string_view svg, OutBuffer& out);

}  // namespace lq
