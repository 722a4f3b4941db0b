// The page of the SVG input: one scene node per entity of the document's flat geometry.
#pragma once

#include <string>

#include "core/page.hpp"
#include "svg/reader/svg_geometry.hpp"

namespace lq {

inline constexpr std::string_view kSvgInputFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
// Lines are never drawn thinner than this.
inline constexpr double kMinSvgLineWidth = 0.1;

// The page is at most this wide and high, in points, as the other converters bound theirs;
// a document asking for more gets a page of this size and the notice below.
inline constexpr double kMaxSvgPageDimension = 1000000;
inline constexpr std::string_view kSvgPageSizeNotice =
    "SVG page width or height exceeds 1000000 points; the page is reduced to that size";

// A shape is drawn only when every coordinate and size it writes (after the transforms)
// is finite and at most this large in magnitude: path data and text positions are written
// without exponents, so a bound on magnitude is what bounds the length of every number
// text. Shapes beyond it are left out with the notice below, once per page.
inline constexpr double kMaxSvgCoordinate = 1e12;
inline constexpr std::string_view kSvgShapeRangeNotice =
    "SVG shapes with non-finite or out-of-range coordinates were omitted";

// The notices of pictures left out, after their count: one that is not an embedded PNG or
// JPEG picture, and one past the pixels a page may decode.
inline constexpr std::string_view kSvgImageNotPictureNotice =
    " SVG image(s) were left out; only embedded PNG and JPEG pictures are drawn";
// The second goes on with the limits: "... at most 16777216 pixels and a page 67108864".
inline constexpr std::string_view kSvgImageTooLargeNotice = " SVG image(s) were left out; a picture may hold at most ";

// After the count of elements drawn without the filter effect they ask for.
inline constexpr std::string_view kSvgFilterNotice =
    " SVG filter effect(s) were dropped; the elements are drawn without them";
// After the count of elements left out because their filter draws nothing of them that a
// page draws (no shadow of them, and not the elements themselves).
inline constexpr std::string_view kSvgFilterOmittedNotice =
    " SVG element(s) drawn only through a filter effect that is not drawn were left out";

// Path data writes a coordinate smaller in magnitude than this as 0: no page precision
// (at most 12 decimals) can show it, and its fixed-notation text would run to hundreds of
// zeros.
inline constexpr double kVanishingSvgCoordinate = 5e-13;

// "#" and the six lower-case hexadecimal digits of 0xRRGGBB.
std::string svg_color_text(SvgColor color);

// A solid stroke of width 1 (butt caps, miter joins, miter limit 0, no dashes).
Stroke solid_color_stroke(std::string color);

// Page 1 of source format "SVG" with the geometry's size, `text` as its embedded source and
// the nodes "svg-line-N", "svg-rect-N", "svg-circle-N", "svg-poly-N" and "svg-text-N", N the
// entity's position counted from 1, with the pictures "svg-image-K" among them where they
// were read (K the picture's position among the pictures, a sliced one clipped by
// "svg-image-K-clip"). The size is bounded by kMaxSvgPageDimension and shapes
// outside kMaxSvgCoordinate are left out (their numbers stay unused), each with its notice
// among the page's warnings.
Page build_svg_input_page(const SvgGeometry& geometry, std::string text);

}  // namespace lq
