// KiCad custom pads: the anchor (a rectangle or circle of the pad's size) and the pad's
// primitives (polygons, circles, lines, arcs, rectangles and curves, stroked to their width or
// filled), in the pad's own frame, as the outlines of one pad. Every outline runs
// counter-clockwise but a ring's hole, so that where they overlap the pad is filled once.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "electronics/kicad/kicad_board.hpp"

namespace lq {

namespace {

constexpr int kCapPoints = 8;      // points of a round end of a stroked primitive
constexpr int kCirclePoints = 32;  // points of a circle

double signed_area(const std::vector<KicadPoint>& points) {
  double sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const KicadPoint& a = points[i];
    const KicadPoint& b = points[(i + 1) % points.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2;
}

void orient(std::vector<KicadPoint>& points, bool counter_clockwise) {
  if ((signed_area(points) < 0) == counter_clockwise) std::reverse(points.begin(), points.end());
}

std::vector<KicadPoint> circle_points(KicadPoint c, double r) {
  std::vector<KicadPoint> out;
  for (int k = 0; k < kCirclePoints; ++k) {
    const double a = 2 * std::numbers::pi * k / kCirclePoints;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// A stroke of width w from a to b with round ends.
std::vector<KicadPoint> stroke_points(KicadPoint a, KicadPoint b, double w) {
  const double r = w / 2, angle = std::atan2(b.y - a.y, b.x - a.x);
  std::vector<KicadPoint> out;
  for (int end = 0; end < 2; ++end) {
    const KicadPoint at = end == 0 ? b : a;
    const double from = angle - std::numbers::pi / 2 + end * std::numbers::pi;
    for (int k = 0; k <= kCapPoints; ++k) {
      const double t = from + std::numbers::pi * k / kCapPoints;
      out.push_back({at.x + r * std::cos(t), at.y + r * std::sin(t)});
    }
  }
  return out;
}

void add_outline(std::vector<std::vector<KicadPoint>>& out, std::vector<KicadPoint> points, bool hole = false) {
  if (points.size() < 3) return;
  orient(points, !hole);
  out.push_back(std::move(points));
}

// The segments of a line of points, each stroked to width w.
void add_strokes(std::vector<std::vector<KicadPoint>>& out, const std::vector<KicadPoint>& line, double w,
                 bool closed) {
  if (!(w > 0)) return;
  const std::size_t n = line.size();
  for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
    add_outline(out, stroke_points(line[i], line[(i + 1) % n], w));
}

std::optional<KicadPoint> point_of(const SexprTree& tree, SexprIndex node, std::string_view name) {
  const SexprIndex child = sexpr_find_child(tree, node, name);
  const std::optional<double> x = sexpr_arg_number(tree, child, 0), y = sexpr_arg_number(tree, child, 1);
  if (!x || !y) return std::nullopt;
  return KicadPoint{*x, *y};
}

// One primitive's outlines; false when it is of a kind or form this reader does not draw.
bool add_primitive(const SexprTree& tree, SexprIndex node, std::vector<std::vector<KicadPoint>>& out) {
  const std::optional<SexprText> head = sexpr_head_text(tree, node);
  if (!head) return false;
  const std::string_view kind = head->view();
  const double w = sexpr_arg_number(tree, sexpr_find_child(tree, node, "width"), 0).value_or(0);
  const bool filled = kicad_is_filled(tree, node);
  if (kind == "gr_poly") {
    Result<std::vector<KicadPoint>> points = kicad_polygon_points(tree, node);
    if (!points || points->size() < 3) return false;
    // A polygon primitive is filled whatever its fill says, as pads are copper.
    add_outline(out, *points);
    add_strokes(out, *points, w, true);
    return true;
  }
  if (kind == "gr_circle") {
    const std::optional<KicadPoint> c = point_of(tree, node, "center"), e = point_of(tree, node, "end");
    if (!c || !e) return false;
    const double r = std::hypot(e->x - c->x, e->y - c->y);
    if (filled || !(w > 0)) {
      add_outline(out, circle_points(*c, r + w / 2));
    } else {
      add_outline(out, circle_points(*c, r + w / 2));
      if (r - w / 2 > 0) add_outline(out, circle_points(*c, r - w / 2), true);
    }
    return true;
  }
  if (kind == "gr_line") {
    const std::optional<KicadPoint> a = point_of(tree, node, "start"), b = point_of(tree, node, "end");
    if (!a || !b) return false;
    add_outline(out, stroke_points(*a, *b, w > 0 ? w : 0.1));
    return true;
  }
  if (kind == "gr_rect") {
    const std::optional<KicadPoint> a = point_of(tree, node, "start"), b = point_of(tree, node, "end");
    if (!a || !b) return false;
    const std::vector<KicadPoint> corners{{a->x, a->y}, {b->x, a->y}, {b->x, b->y}, {a->x, b->y}};
    if (filled) add_outline(out, corners);
    add_strokes(out, corners, w, true);
    return true;
  }
  if (kind == "gr_arc") {
    const std::optional<KicadPoint> s = point_of(tree, node, "start"), e = point_of(tree, node, "end");
    const std::optional<KicadPoint> m = point_of(tree, node, "mid");
    const std::optional<double> angle = sexpr_arg_number(tree, sexpr_find_child(tree, node, "angle"), 0);
    if (!s || !e || (!m && !angle)) return false;
    // The older form gives the centre as start, the arc's first point as end, and the sweep.
    const std::vector<KicadPoint> line = m ? arc_through_points(*s, *m, *e) : arc_from_center(*s, *e, *angle);
    add_strokes(out, line, w > 0 ? w : 0.1, false);
    return true;
  }
  if (kind == "gr_curve") {
    Result<std::vector<KicadPoint>> points = kicad_polygon_points(tree, node);
    if (!points || points->size() < 2) return false;
    add_strokes(out, *points, w > 0 ? w : 0.1, false);
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::vector<KicadPoint>> custom_pad_outlines(const SexprTree& tree, SexprIndex pad, double w, double h,
                                                         BoardScene& scene) {
  std::vector<std::vector<KicadPoint>> out;
  const SexprIndex options = sexpr_find_child(tree, pad, "options");
  const std::optional<SexprText> anchor = sexpr_arg_text(tree, sexpr_find_child(tree, options, "anchor"), 0);
  if (anchor && anchor->view() == "circle") {
    add_outline(out, circle_points({0, 0}, std::min(w, h) / 2));
  } else {
    add_outline(out, rounded_rect_points(w, h, 0));
  }
  std::size_t left_out = 0;
  for_each_sexpr_arg(tree, sexpr_find_child(tree, pad, "primitives"), [&](SexprIndex primitive) {
    if (!add_primitive(tree, primitive, out)) ++left_out;
  });
  if (left_out > 0) {
    add_board_notice(
        scene, "KiCad custom pad primitives of unknown kind or form were omitted (" + std::to_string(left_out) + ")");
  }
  return out;
}

}  // namespace lq
