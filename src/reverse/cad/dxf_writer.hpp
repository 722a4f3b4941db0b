// The DXF writer: one page as an ASCII drawing declaring AutoCAD R12 (AC1009), with a layer
// per "layer-" group and LINE, POLYLINE, CIRCLE and TEXT entities coloured by the nearest
// AutoCAD Color Index and by true colour. y is flipped against the page height.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "core/out_buffer.hpp"

namespace lq {

// The index (1 to 9) of the palette entry nearest to 0xRRGGBB; ties go to the lower index.
std::uint16_t nearest_aci_color(std::uint32_t rgb);

Status write_dxf(std::string_view svg, OutBuffer& out);

}  // namespace lq
