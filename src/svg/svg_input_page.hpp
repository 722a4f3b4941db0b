// The page of the SVG input: one scene node per entity of the document's flat geometry.
#pragma once

#include <string>

#include "core/page.hpp"
#include "svg/reader/svg_geometry.hpp"

namespace lq {

inline constexpr std::string_view kSvgInputFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
// Lines are never drawn thinner than this.
inline constexpr double kMinSvgLineWidth = 0.1;

// "#" and the six lower-case hexadecimal digits of 0xRRGGBB.
std::string svg_color_text(SvgColor color);

// A solid stroke of width 1 (butt caps, miter joins, miter limit 0, no dashes).
Stroke solid_color_stroke(std::string color);

// Page 1 of source format "SVG" with the geometry's size, `text` as its embedded source and
// the nodes "svg-line-N", "svg-rect-N", "svg-circle-N", "svg-poly-N" and "svg-text-N".
Page build_svg_input_page(const SvgGeometry& geometry, std::string text);

}  // namespace lq
