// The path operators that build on the current path: arcto and arct (a line to a rounded
// corner), reversepath, strokepath (the outline of what stroke would paint) and setbbox.
#include <cmath>
#include <numbers>

#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

using Point = std::pair<double, double>;

Result<Point> pop_xy(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(double y, pop_number(in, op));
  LQ_ASSIGN_OR_RETURN(double x, pop_number(in, op));
  return Point{x, y};
}

// The corner from the current point p0 through p1 toward p2, rounded with radius r: a line to
// the first tangent point, then an arc to the second; the two tangent points. Points that
// lie on one line (or a radius of 0) give a line to p1, which is then both tangent points.
Result<std::array<double, 4>> rounded_corner(Interpreter& in, Point p1, Point p2, double r, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(const Point p0, current_user_point(in, op));
  const double ux = p0.first - p1.first, uy = p0.second - p1.second;
  const double vx = p2.first - p1.first, vy = p2.second - p1.second;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  const double cross = ux * vy - uy * vx;
  if (lu == 0 || lv == 0 || r == 0 || std::fabs(cross) < 1e-12 * lu * lv) {
    LQ_TRY(path_segment(in, 'L', {p1}));
    return std::array<double, 4>{p1.first, p1.second, p1.first, p1.second};
  }
  const double cos_angle = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
  const double half = std::acos(cos_angle) / 2;
  const double d = std::fabs(r) / std::tan(half);
  const Point t1{p1.first + ux / lu * d, p1.second + uy / lu * d};
  const Point t2{p1.first + vx / lv * d, p1.second + vy / lv * d};
  const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv;
  const double lb = std::hypot(bx, by);
  const double to_center = std::fabs(r) / std::sin(half);
  const Point c{p1.first + bx / lb * to_center, p1.second + by / lb * to_center};
  const double a1 = std::atan2(t1.second - c.second, t1.first - c.first) * 180 / std::numbers::pi;
  const double a2 = std::atan2(t2.second - c.second, t2.first - c.first) * 180 / std::numbers::pi;
  // The path turns left (counterclockwise) when p0, p1, p2 go round that way.
  const bool counterclockwise = cross < 0;
  for (double v : {c.first, c.second, std::fabs(r), a1, a2}) LQ_TRY(push(in, Object{v}));
  LQ_TRY(run_path_operator(in, counterclockwise ? Op::Arc : Op::Arcn));
  return std::array<double, 4>{t1.first, t1.second, t2.first, t2.second};
}

// The subpaths of the current path in user space, each from its moveto.
std::vector<std::vector<UserPathElement>> subpaths(const std::vector<UserPathElement>& elements) {
  std::vector<std::vector<UserPathElement>> out;
  for (const UserPathElement& e : elements) {
    if (e.kind == 0 || out.empty()) out.emplace_back();
    out.back().push_back(e);
  }
  return out;
}

// reversepath: each subpath runs the other way, from its last point to its first, closed
// if it was closed.
Status reverse_path(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(const std::vector<UserPathElement> elements, user_path_elements(in));
  if (elements.empty()) return ok_status();
  clear_current_path(in.gs);
  for (const auto& sub : subpaths(elements)) {
    // The points of the subpath in order, and the segment kind that ends at each.
    std::vector<Point> points;
    std::vector<const UserPathElement*> ending;
    bool closed = false;
    for (const UserPathElement& e : sub) {
      if (e.kind == 3) {
        closed = true;
        continue;
      }
      const int n = kUserPathOperands[e.kind];
      points.emplace_back(e.xy[std::size_t(n - 2)], e.xy[std::size_t(n - 1)]);
      ending.push_back(&e);
    }
    if (points.empty()) continue;
    LQ_TRY(path_segment(in, 'M', {points.back()}));
    for (std::size_t i = points.size() - 1; i > 0; --i) {
      const UserPathElement& e = *ending[i];
      if (e.kind == 2) {
        LQ_TRY(path_segment(in, 'C', {{e.xy[2], e.xy[3]}, {e.xy[0], e.xy[1]}, points[i - 1]}));
      } else {
        LQ_TRY(path_segment(in, 'L', {points[i - 1]}));
      }
    }
    if (closed) {
      in.gs.path += "Z ";
      in.gs.current = apply_matrix(in.gs.ctm, points.back().first, points.back().second);
    }
  }
  return ok_status();
}

// strokepath: the outline that stroke would paint becomes the current path.
Status stroke_path(Interpreter& in) {
  LQ_ASSIGN_OR_RETURN(const std::vector<UserPathElement> elements, user_path_elements(in));
  StrokeStyle style;
  style.width = in.gs.line_width;
  // Width 0 is the thinnest line the device draws: one unit of the page.
  const double scale = std::sqrt(std::fabs(in.gs.ctm[0] * in.gs.ctm[3] - in.gs.ctm[1] * in.gs.ctm[2]));
  if (style.width == 0 && scale > 0) style.width = 1 / scale;
  style.cap = in.gs.cap;
  style.join = in.gs.join;
  style.miter_limit = in.gs.miter_limit;
  style.dash = in.gs.dash;
  style.dash_offset = in.gs.dash_offset;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::vector<Point>> outline, stroke_outline(in, elements, style));
  clear_current_path(in.gs);
  for (const auto& polygon : outline) {
    LQ_TRY(path_segment(in, 'M', {polygon.front()}));
    for (std::size_t i = 1; i < polygon.size(); ++i) LQ_TRY(path_segment(in, 'L', {polygon[i]}));
    in.gs.path += "Z ";
  }
  return ok_status();
}

}  // namespace

Status run_path_edit_operator(Interpreter& in, Op op) {
  switch (op) {
    case Op::Arcto:
    case Op::Arct: {
      LQ_ASSIGN_OR_RETURN(double r, pop_number(in, operator_name(op)));
      LQ_ASSIGN_OR_RETURN(const Point p2, pop_xy(in, operator_name(op)));
      LQ_ASSIGN_OR_RETURN(const Point p1, pop_xy(in, operator_name(op)));
      LQ_ASSIGN_OR_RETURN(const auto tangents, rounded_corner(in, p1, p2, r, operator_name(op)));
      if (op == Op::Arct) return ok_status();
      for (double v : tangents) LQ_TRY(push(in, Object{v}));
      return ok_status();
    }
    case Op::Reversepath: return reverse_path(in);
    case Op::Strokepath: return stroke_path(in);
    // The bounds a user path declares: its points are drawn as they are, so they are set aside.
    case Op::Setbbox: return pop_n(in, 4, "setbbox");
    default: return ok_status();
  }
}

}  // namespace lq::postscript
