// What the named painter's families share: the frame quantities of a shape rectangle, the
// bounded style reads, the small path writers they compose outlines from, and the row lists
// each family file hands to the dispatch table in named_shapes.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

// The quantities every family writes its outlines in: corners, edges, centre and the smaller
// side m (the height when the width is not a number).
struct Frame {
  double x, y, w, h, R, B, cx, cy, m;
  explicit Frame(const ShapeRect& r)
      : x(r.x),
        y(r.y),
        w(r.width),
        h(r.height),
        R(r.x + r.width),
        B(r.y + r.height),
        cx(r.x + r.width / 2),
        cy(r.y + r.height / 2),
        m(std::isnan(r.width) ? r.height : std::min(r.width, r.height)) {}
};

// A numeric style value clamped to lo..hi. An upper bound below the lower one (a side of a
// rectangle with negative size) counts as the lower one, so the value is lo.
inline double clamped_param(const DrawioStyle& style, std::string_view key, double fallback, double lo, double hi) {
  const double value = style_number_or(style, key, fallback);
  return std::clamp(value, lo, std::max(lo, hi));
}

// A numeric style value raised to at least lo, with no upper bound.
inline double at_least_param(const DrawioStyle& style, std::string_view key, double fallback, double lo) {
  return std::max(style_number_or(style, key, fallback), lo);
}

// A numeric style value bounded above only.
inline double at_most_param(const DrawioStyle& style, std::string_view key, double fallback, double hi) {
  return std::min(style_number_or(style, key, fallback), hi);
}

inline NamedShapeOutline shape_outline(std::string path, std::vector<std::string> details = {}, bool stroked = true) {
  return NamedShapeOutline{std::move(path), std::move(details), stroked};
}

// Adds one more path text to a compound path, separated by a single space.
inline void append_path(std::string& out, const std::string& part) {
  if (part.empty()) return;
  if (!out.empty()) out.push_back(' ');
  out += part;
}

// Path texts joined by single spaces into one compound path.
inline std::string joined_paths(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) append_path(out, part);
  return out;
}

// The rectangle path of the box at (a, b) of width c and height d.
inline std::string box_path(double a, double b, double c, double d) { return drawio_rect_path(ShapeRect{a, b, c, d}); }

// The rounded rectangle of the box at (a, b) of width c and height d with both radii r.
inline std::string rounded_box_path(double a, double b, double c, double d, double r) {
  return rounded_rect_path(ShapeRect{a, b, c, d}, r, r);
}

inline std::string ellipse_box_path(double a, double b, double c, double d) {
  return ellipse_path(ShapeRect{a, b, c, d});
}

// An upright cylinder whose elliptic caps are dy high; its one detail is the front half of
// the top cap.
inline NamedShapeOutline cylinder_outline(const Frame& f, double dy) {
  return shape_outline(
      path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} Z",
                    {f.x, f.y + dy, f.w / 2, dy, f.R, f.y + dy, f.R, f.B - dy, f.w / 2, dy, f.x, f.B - dy}),
      {path_template("M {} {} A {} {} 0 0 0 {} {}", {f.x, f.y + dy, f.w / 2, dy, f.R, f.y + dy})});
}

// A speech bubble whose body ends at yb, with a pointer from the bottom edge at tip_x back to
// a base of half-width half_base, the base kept within the body's width.
inline std::string pointer_bubble_path(const Frame& f, double yb, double tip_x, double half_base) {
  return polygon_path({{f.x, f.y},
                       {f.R, f.y},
                       {f.R, yb},
                       {std::min(f.R, tip_x + half_base), yb},
                       {tip_x, f.B},
                       {std::max(f.x, tip_x - half_base), yb},
                       {f.x, yb}});
}

// The families' rows, gathered by the dispatch table of the named painter.
std::span<const NamedPainterRow> flowchart_shape_rows();
std::span<const NamedPainterRow> arrow_shape_rows();
std::span<const NamedPainterRow> callout_shape_rows();
std::span<const NamedPainterRow> uml_shape_rows();
std::span<const NamedPainterRow> sysml_shape_rows();
std::span<const NamedPainterRow> isometric_outline_rows();
std::span<const NamedPainterRow> floor_plan_rows();
std::span<const NamedPainterRow> rack_pid_rows();
std::span<const NamedPainterRow> lean_mapping_rows();
std::span<const NamedPainterRow> widget_shape_rows();
std::span<const NamedPainterRow> freeform_shape_rows();

}  // namespace lq::drawio
