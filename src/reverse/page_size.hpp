// The size of one SVG page in points, read from the `width`, `height` and `viewBox` of its
// first `svg` element. A CSS pixel (and a number without unit) is 0.75 point.
#pragma once

#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace lq {

struct PageSize {
  double width = 0;   // points, finite and > 0
  double height = 0;  // points, finite and > 0
};

// One length attribute in points (pt, px, in, cm, mm, pc, or no unit for pixels); nothing
// when it cannot be read or is not finite. Zero and negative values are returned.
std::optional<double> parse_svg_length_points(std::string_view value);

// The page size of a whole SVG file as read; a root that gives no size at all is a page of
// 800 by 600 pixels when the drawing holds a shape, text, picture or `use` outside its
// definitions. InvalidInput
// "input does not contain an SVG root" or "SVG root needs positive width/height or viewBox
// dimensions" (a size given only in part, or not above zero, or none given for a drawing of
// nothing); an XML fault before the root element is the XML error.
Result<PageSize> read_svg_page_size(std::string_view svg);

}  // namespace lq
