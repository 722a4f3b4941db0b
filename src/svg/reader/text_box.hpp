// The box a text of the SVG geometry covers on the page, as the sans-serif face the page
// draws its text in sets it: what a clip in bounding-box units is fitted to.
#pragma once

#include <array>
#include <utility>

#include "svg/reader/svg_geometry.hpp"

namespace lq {

// The face's ascent above the baseline and descent below it, in em.
inline constexpr double kSvgTextAscent = 0.905;
inline constexpr double kSvgTextDescent = 0.212;

// The corners of the text's box in page coordinates, clockwise from the top left before its
// turn: along the baseline from where its anchor puts its start, by the advances of its
// characters in their sizes (the measured advance when it has one; characters an x list
// places start where it places them), and from the ascent over its highest piece to the
// descent under its lowest, turned about its anchor point by its angle.
std::array<std::pair<double, double>, 4> svg_text_corners(const SvgText& text);

}  // namespace lq
