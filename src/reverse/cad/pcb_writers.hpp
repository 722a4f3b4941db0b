// The circuit-board writers: Gerber RS-274X artwork (draws with a fixed round aperture,
// flashed round pads, filled regions) and Excellon NC drill files (every circle a hole,
// holes grouped into tools by diameter). Millimetres, y flipped against the page height.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

Status write_gerber(std::string_view svg, OutBuffer& out);
Status write_excellon(std::string_view svg, OutBuffer& out);

}  // namespace lq
