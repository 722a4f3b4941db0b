// Straight-edged built-in kinds: rectangles, rhombus, hexagon, triangles, trapezoid,
// parallelogram, step, cross, corner and the horizontal line.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

NamedShapeOutline outline_of(std::string path) { return NamedShapeOutline{std::move(path), {}, true}; }

std::optional<NamedShapeOutline> paint_rectangle(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  if (style_flag(style, "rounded")) {
    const double radius = rounded_corner_radius(style, r.width, r.height);
    return outline_of(rounded_rect_path(r, radius, radius));
  }
  return outline_of(drawio_rect_path(r));
}

// Text ignores the "rounded" flag, which is why it does not share paint_rectangle.
std::optional<NamedShapeOutline> paint_text(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  return outline_of(drawio_rect_path(r));
}

// Each branch only lists corner points, and polygon_path closes them at the end. The clamps on the
// style values keep the points inside the frame.
std::optional<NamedShapeOutline> paint_polygon_kind(std::string_view kind, const ShapeRect& r,
                                                    const DrawioStyle& style) {
  const Frame f(r);
  std::vector<Point> p;
  if (kind == "rhombus") {
    p = {{f.cx, f.y}, {f.R, f.cy}, {f.cx, f.B}, {f.x, f.cy}};
  } else if (kind == "hexagon") {
    p = {{f.x + 0.25 * f.w, f.y}, {f.x + 0.75 * f.w, f.y}, {f.R, f.cy},
         {f.x + 0.75 * f.w, f.B}, {f.x + 0.25 * f.w, f.B}, {f.x, f.cy}};
  } else if (kind == "triangle") {
    p = {{f.x, f.y}, {f.R, f.cy}, {f.x, f.B}};
  } else if (kind == "obtuseTriangle") {
    const double d = f.w * clamped_param(style, "dx", 0.5, 0, 1);
    // The base runs from x + d to R while the apex stays above x. With a width of 100 and the
    // default 0.5, the base covers only the right 50 units and the apex overhangs it on the left.
    p = {{f.x + d, f.B}, {f.x, f.y}, {f.R, f.B}};
  } else if (kind == "trapezoid") {
    // The bound of 0.5 stops the two slanted sides from crossing; at 0.5 the top edge shrinks to a
    // point and a triangle remains.
    const double d = f.w * clamped_param(style, "size", 0.2, 0, 0.5);
    p = {{f.x, f.B}, {f.x + d, f.y}, {f.R - d, f.y}, {f.R, f.B}};
  } else if (kind == "parallelogram") {
    const double d = f.w * clamped_param(style, "size", 0.2, 0, 1);
    p = {{f.x, f.B}, {f.x + d, f.y}, {f.R, f.y}, {f.R - d, f.B}};
  } else if (kind == "step") {
    const double d = f.w * clamped_param(style, "size", 0.2, 0, 1);
    // The same d sets the depth of the tip on the right and of the notch on the left, so equal
    // steps placed in a row fit into each other.
    p = {{f.x, f.y}, {f.R - d, f.y}, {f.R, f.cy}, {f.R - d, f.B}, {f.x, f.B}, {f.x + d, f.cy}};
  } else if (kind == "cross") {
    // Here d is half the thickness of an arm: f.m of 100 with the default 0.2 gives arms 40 thick.
    const double d = f.m * clamped_param(style, "size", 0.2, 0, 0.5);
    p = {{f.cx - d, f.y},      {f.cx + d, f.y},      {f.cx + d, f.cy - d}, {f.R, f.cy - d},
         {f.R, f.cy + d},      {f.cx + d, f.cy + d}, {f.cx + d, f.B},      {f.cx - d, f.B},
         {f.cx - d, f.cy + d}, {f.x, f.cy + d},      {f.x, f.cy - d},      {f.cx - d, f.cy - d}};
  } else if (kind == "corner") {
    // Bounds by the rectangle's sides; a negative side counts as 0.
    const double dx = clamped_param(style, "dx", 20, 0, f.w);
    const double dy = clamped_param(style, "dy", 20, 0, f.h);
    p = {{f.x, f.y}, {f.R, f.y}, {f.R, f.y + dy}, {f.x + dx, f.y + dy}, {f.x + dx, f.B}, {f.x, f.B}};
  } else {
    // The nine kinds that the table sends here all have a branch above. A new row without a branch
    // would end here and yield no outline.
    return std::nullopt;
  }
  return outline_of(polygon_path(p));
}

std::optional<NamedShapeOutline> paint_line(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The line goes into the details and the outline stays empty, so there is no area to fill.
  return NamedShapeOutline{{}, {line_path(f.x, f.cy, f.R, f.cy)}, true};
}

// For the rows that share paint_polygon_kind, the name is also what selects the branch, so it must
// be spelled the same in both places.
constexpr std::array<NamedPainterRow, 14> kPolygonOutlinesRows = {{
    {"rectangle", paint_rectangle},
    {"image", paint_rectangle},
    {"swimlane", paint_rectangle},
    {"text", paint_text},
    {"rhombus", paint_polygon_kind},
    {"hexagon", paint_polygon_kind},
    {"triangle", paint_polygon_kind},
    {"obtuseTriangle", paint_polygon_kind},
    {"trapezoid", paint_polygon_kind},
    {"parallelogram", paint_polygon_kind},
    {"step", paint_polygon_kind},
    {"cross", paint_polygon_kind},
    {"corner", paint_polygon_kind},
    {"line", paint_line},
}};

}  // namespace

std::span<const NamedPainterRow> polygon_outline_rows() { return kPolygonOutlinesRows; }

}  // namespace lq::drawio
