// Perimeters: where the ray from a terminal's centre toward a reference point leaves the
// terminal's outline (ellipse, rhombus, rectangle, vertical centre line or a polygon).
#include <algorithm>
#include <cmath>
#include <limits>

#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

enum class Outline { Ellipse, Rhombus, Centre, Line, Rectangle, Polygon };

// Divides the offset by k. The callers measure how many times farther out than the outline the
// point lies, so dividing lands exactly on it.
Point scaled(Point c, Point d, double k) { return {c.x + d.x / k, c.y + d.y / k}; }

}  // namespace

// On the outline |x / a| + |y / b| is 1. With a = 50, b = 30 and d = (50, 30) the sum is 2, so the
// result lies (25, 15) from the centre. Both half sizes must be non-zero; perimeter_point makes
// sure of that before it calls.
Point rhombus_perimeter_point(Point c, double a, double b, Point d) {
  const double k = std::abs(d.x / a) + std::abs(d.y / b);
  return k <= kEpsilon ? c : scaled(c, d, k);
}

// Gives the corners in page coordinates with direction, rotation and flips applied, or nothing for
// a name without a polygon here.
std::optional<std::vector<Point>> perimeter_polygon(const DrawioStyle& style, std::string_view name,
                                                    const ShapeRect& r) {
  const std::string_view direction = style_value(style, "direction").value_or("east");
  double angle = 0;
  ShapeRect b = r;
  if (direction == "west") angle = 180;
  if (direction == "north" || direction == "south") {
    angle = direction == "north" ? -90 : 90;
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // The shape is laid out in a box with swapped sides around the same centre, so that the
    // quarter turn brings it back onto r. A terminal of 100 by 40 is built as 40 by 100 first.
    b = {cx - r.height / 2, cy - r.width / 2, r.height, r.width};
  }
  const double x0 = b.x, y0 = b.y, x1 = b.x + b.width, y1 = b.y + b.height, cx = b.x + b.width / 2,
               cy = b.y + b.height / 2, w = b.width;
  // The slant is a fraction of the width after the swap: 0.2 of 100 gives 20. The trapezoid passes
  // 0.5 as the limit so that its upper corners cannot cross.
  auto size = [&](double hi) { return std::clamp(style_number_or(style, "size", 0.2), 0.0, hi) * w; };
  std::vector<Point> v;
  if (name == "step") {
    const double s = size(1);
    v = {{x0, y0}, {x1 - s, y0}, {x1, cy}, {x1 - s, y1}, {x0, y1}, {x0 + s, cy}};
  } else if (name == "merge") {
    v = {{x0, y0}, {x1, y0}, {cx, y1}};
  } else if (name == "hexagon") {
    v = {{x0 + 0.25 * w, y0}, {x0 + 0.75 * w, y0}, {x1, cy}, {x0 + 0.75 * w, y1}, {x0 + 0.25 * w, y1}, {x0, cy}};
  } else if (name == "extract") {
    v = {{cx, y0}, {x1, y1}, {x0, y1}};
  } else if (name == "triangle") {
    v = {{x0, y0}, {x1, cy}, {x0, y1}};
  } else if (name == "trapezoid") {
    const double s = size(0.5);
    v = {{x0, y1}, {x0 + s, y0}, {x1 - s, y0}, {x1, y1}};
  } else if (name == "parallelogram") {
    const double s = size(1);
    v = {{x0, y1}, {x0 + s, y0}, {x1, y0}, {x1 - s, y1}};
  } else {
    return std::nullopt;
  }
  // Direction and rotation add up to one angle: "north" with a rotation of 30 gives -60.
  angle += style_number_or(style, "rotation", 0);
  const Transform t = rotation_flip_transform(r, style_flag(style, "fliph"), style_flag(style, "flipv"), angle);
  for (Point& p : v) p = apply_transform(t, p);
  return v;
}

// Chooses an outline from the style or the shape kind, then cuts it with the ray from the centre
// to p. The result does not depend on how far away p is, except for the vertical line, which uses
// p's height.
Point perimeter_point(const DrawioCell* cell, const ShapeRect& r, std::string_view kind, Point p) {
  const Point c{r.x + r.width / 2, r.y + r.height / 2};
  const double a = r.width / 2, b = r.height / 2;
  const Point d{p.x - c.x, p.y - c.y};
  // A reference point at the centre gives no ray, so the centre itself is returned.
  if (std::abs(d.x) < kEpsilon && std::abs(d.y) < kEpsilon) return c;
  // The formulas below divide by a and b, so a flat or empty rectangle ends here; written this
  // way, the test also catches NaN.
  if (!(a > 0) || !(b > 0)) return c;
  static const DrawioStyle kEmpty;
  const DrawioStyle& style = cell != nullptr ? cell->style : kEmpty;
  Outline outline = Outline::Rectangle;
  std::string_view polygon_name;
  const auto perimeter = style_value(style, "perimeter");
  // A non-empty perimeter value decides alone. If it is not recognised the outline stays a
  // rectangle and the kind is not consulted.
  if (perimeter && !perimeter->empty()) {
    const std::string_view v = *perimeter;
    if (v == "ellipsePerimeter")
      outline = Outline::Ellipse;
    else if (v == "rhombusPerimeter")
      outline = Outline::Rhombus;
    else if (v == "centerPerimeter")
      outline = Outline::Centre;
    else if (v == "lifelinePerimeter" || v == "backbonePerimeter")
      outline = Outline::Line;
    else if (v == "stepPerimeter")
      outline = Outline::Polygon, polygon_name = "step";
    else if (v == "hexagonPerimeter" || v == "hexagonPerimeter2")
      outline = Outline::Polygon, polygon_name = "hexagon";
    else if (v == "trianglePerimeter")
      outline = Outline::Polygon, polygon_name = "triangle";
    else if (v == "trapezoidPerimeter")
      outline = Outline::Polygon, polygon_name = "trapezoid";
    else if (v == "parallelogramPerimeter")
      outline = Outline::Polygon, polygon_name = "parallelogram";
  } else if (kind == "actor" || kind == "cloud" || kind == "ellipse" || kind == "endState" || kind == "startState" ||
             kind == "doubleEllipse") {
    outline = Outline::Ellipse;
  } else if (kind == "rhombus") {
    outline = Outline::Rhombus;
  } else {
    outline = Outline::Polygon;
    // Most names will not be polygons; perimeter_polygon then returns nothing and the rectangle
    // case takes over.
    polygon_name = kind;
  }
  switch (outline) {
    case Outline::Ellipse: {
      // k is 1 on the ellipse. With a = 50 and d = (100, 0) it is 2, which gives the point 50 from
      // the centre.
      const double k = std::sqrt((d.x / a) * (d.x / a) + (d.y / b) * (d.y / b));
      return k <= kEpsilon ? c : scaled(c, d, k);
    }
    case Outline::Rhombus: return rhombus_perimeter_point(c, a, b, d);
    case Outline::Centre: return c;
    case Outline::Line: return {c.x, std::clamp(p.y, r.y, r.y + r.height)};
    case Outline::Polygon: {
      if (const auto polygon = perimeter_polygon(style, polygon_name, r)) {
        std::optional<double> best;
        const std::vector<Point>& v = *polygon;
        for (std::size_t i = 0; i < v.size(); ++i) {
          const Point vi = v[i], vj = v[(i + 1) % v.size()];
          const Point e{vj.x - vi.x, vj.y - vi.y};
          const double den = d.x * e.y - d.y * e.x;
          // The ray runs parallel to this side, so there is no single crossing and the division
          // below would fail.
          if (std::abs(den) < 1e-9) continue;
          const Point o{vi.x - c.x, vi.y - c.y};
          // Solves c + s * d = vi + u * e, with s along the ray and u along the side.
          const double s = (o.x * e.y - o.y * e.x) / den;
          const double u = (o.x * d.y - o.y * d.x) / den;
          // s >= 0 keeps to the side of the centre facing p, and u within 0 to 1 keeps to the
          // side's own extent. The largest s wins, because a notched outline such as "step" can be
          // crossed more than once and the outermost crossing is wanted.
          if (s >= 0 && u >= 0 && u <= 1 && (!best || s > *best)) best = s;
        }
        if (best) return {c.x + d.x * *best, c.y + d.y * *best};
      }
      // Reached when the name has no polygon or the ray met no side; the bounding rectangle then
      // serves as the outline.
      [[fallthrough]];
    }
    case Outline::Rectangle: {
      const double rx = std::abs(d.x / a), ry = std::abs(d.y / b);
      // The larger ratio tells which side is hit first: with a = 50, b = 20 and d = (100, 20) the
      // ratios are 2 and 1, giving the offset (50, 10). The NaN test is needed because std::max
      // would return a NaN first argument.
      const double k = std::isnan(rx) ? ry : std::max(rx, ry);
      return k <= kEpsilon ? c : scaled(c, d, k);
    }
  }
  return c;
}

}  // namespace lq::drawio
