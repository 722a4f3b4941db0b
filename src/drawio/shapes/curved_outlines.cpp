// Built-in kinds made of arcs and curves: ellipses and UML states, the logic-gate outlines,
// the switch star, drop, cloud, actor, pie slice, open arc and partial ring. Angles are in
// turns, clockwise from twelve o'clock.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

namespace {

NamedShapeOutline outline_of(std::string path, std::vector<std::string> details = {}) {
  return NamedShapeOutline{std::move(path), std::move(details), true};
}

// The sides shrink by twice `i`, so `i` must stay below half the smaller side. The callers here
// pass at most a fifth, which leaves an inner ellipse of at least three fifths of each side.
ShapeRect inset(const ShapeRect& r, double i) { return {r.x + i, r.y + i, r.width - 2 * i, r.height - 2 * i}; }

std::optional<NamedShapeOutline> paint_ellipse(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  // std::min returns its first argument when a comparison with NaN fails, so a NaN width would
  // win. The test picks the height instead; a NaN height already loses to the width.
  const double m = std::isnan(r.width) ? r.height : std::min(r.width, r.height);
  if (kind == "doubleEllipse") {
    // The gap between the rings is 4 on larger shapes and shrinks on small ones: 100 by 50 gives
    // 4, 10 by 50 gives 2.
    const double i = std::min({r.width / 5, r.height / 5, 4.0});
    return outline_of(ellipse_path(r), {ellipse_path(inset(r, i))});
  }
  // Here the gap grows with the shape without a cap: 100 by 50 gives 10, so the inner ellipse is
  // 80 by 30.
  if (kind == "endState") return outline_of(ellipse_path(r), {ellipse_path(inset(r, 0.2 * m))});
  return outline_of(ellipse_path(r));
}

// The corners serve as control points on the right, so the two curves meet at the middle of the
// right edge. Kinds other than `or` and `xor` fall through to the last path.
std::optional<NamedShapeOutline> paint_quadratic(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const double x = r.x, y = r.y, R = r.x + r.width, B = r.y + r.height, cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  if (kind == "or")
    return outline_of(path_template("M {} {} Q {} {} {} {} Q {} {} {} {} Z", {x, y, R, y, R, cy, R, B, x, B}));
  // The third curve replaces the straight left side. Its control point is the centre, and a
  // quadratic reaches halfway to its control point, so the side bows inward by a quarter of the
  // width, 10 for a width of 40.
  if (kind == "xor") {
    return outline_of(path_template("M {} {} Q {} {} {} {} Q {} {} {} {} Q {} {} {} {} Z",
                                    {x, y, R, y, R, cy, R, B, x, B, cx, cy, x, y}));
  }
  // All four sides use the centre as control point, so each bends inward by a quarter of the
  // height or width while the corners stay in place.
  return outline_of(path_template("M {} {} Q {} {} {} {} Q {} {} {} {} Q {} {} {} {} Q {} {} {} {} Z",
                                  {x, y, cx, cy, R, y, cx, cy, R, B, cx, cy, x, B, cx, cy, x, y}));
}

std::optional<NamedShapeOutline> paint_drop(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const double m = std::isnan(r.width) ? r.height : std::min(r.width, r.height);
  const double rad = m / 2, cx = r.x + r.width / 2, B = r.y + r.height;
  // This is the squared length of the tangent from the top point to the circle at the bottom. It
  // is zero when the shape is at least as wide as high, and the clamp stops rounding from sending
  // a negative value to the square root.
  const double t = std::max((r.height - rad) * (r.height - rad) - rad * rad, 0.0);
  // `a` is the angle at the circle's centre between straight up and the tangent point. For 60 by
  // 80, rad is 30, the centre is 50 below the top and the tangent is 40 long, so s = 0.8, c = 0.6
  // and the straight sides end 24 either side of `cx`, 48 above the bottom. A zero tangent gives a
  // plain circle.
  const double a = std::atan2(std::sqrt(t), rad), s = std::sin(a), c = std::cos(a);
  // The round part is split at its right, bottom and left points, so no arc exceeds a quarter turn
  // and the large-arc flag can stay 0.
  return outline_of(path_template(
      "M {} {} L {} {} A {} {} 0 0 1 {} {} A {} {} 0 0 1 {} {} A {} {} 0 0 1 {} {} A {} {} 0 0 1 {} {} Z",
      {cx,  r.y, cx + rad * s, B - rad - rad * c, rad, rad, cx + rad,     B - rad,          rad, rad, cx, B,
       rad, rad, cx - rad,     B - rad,           rad, rad, cx - rad * s, B - rad - rad * c}));
}

std::optional<NamedShapeOutline> paint_cloud(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  // These are fractions of the frame: a start point, then groups of two control points and an end
  // point. Points 0, 3, 6, 9, 12 and 15 lie on the curve, so the order and the count of 18 must
  // hold.
  static constexpr double kPoints[18][2] = {{0.25, 0.25}, {0.05, 0.25}, {0, 0.5},     {0.16, 0.55}, {0, 0.66},
                                            {0.18, 0.9},  {0.31, 0.8},  {0.4, 1},     {0.7, 1},     {0.8, 0.8},
                                            {1, 0.8},     {1, 0.6},     {0.875, 0.5}, {1, 0.3},     {0.8, 0.1},
                                            {0.625, 0.2}, {0.5, 0.05},  {0.3, 0.05}};
  auto px = [&](int i) { return r.x + kPoints[i][0] * r.width; };
  auto py = [&](int i) { return r.y + kPoints[i][1] * r.height; };
  std::string out = "M ";
  append_drawio_number(out, px(0));
  out.push_back(' ');
  append_drawio_number(out, py(0));
  for (int seg = 0; seg < 6; ++seg) {
    out += " C";
    for (int k = 1; k <= 3; ++k) {
      // The remainder makes the last segment end on point 0 (5 * 3 + 3 = 18), so the curve closes
      // without a straight join.
      const int i = (seg * 3 + k) % 18;
      out.push_back(' ');
      append_drawio_number(out, px(i));
      out.push_back(' ');
      append_drawio_number(out, py(i));
    }
  }
  out += " Z";
  return outline_of(std::move(out));
}

// The curve rises from the bottom left to the neck at 0.4 of the height, loops round the head and
// returns to the neck before falling to the bottom right. The head's control points lie a third of
// the width out, but the curve reaches only a quarter, so a width of 40 gives a head 20 wide.
std::optional<NamedShapeOutline> paint_actor(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const double x = r.x, y = r.y, w = r.width, h = r.height, R = x + w, B = y + h, cx = x + w / 2;
  return outline_of(
      path_template("M {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} Z",
                    {x,           B,          x,           y + 0.6 * h, x,  y + 0.4 * h, cx,
                     y + 0.4 * h, cx - w / 3, y + 0.4 * h, cx - w / 3,  y,  cx,          y,
                     cx + w / 3,  y,          cx + w / 3,  y + 0.4 * h, cx, y + 0.4 * h, R,
                     y + 0.4 * h, R,          y + 0.6 * h, R,           B}));
}

Point ellipse_point(const ShapeRect& r, double turns, double rx, double ry) {
  const double a = 2 * M_PI * turns;
  return {r.x + r.width / 2 + std::sin(a) * rx, r.y + r.height / 2 - std::cos(a) * ry};
}

std::optional<NamedShapeOutline> paint_arc_kind(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  const double start = std::clamp(style_number_or(style, "startangle", 0.25), 0.0, 1.0);
  const double end = std::clamp(style_number_or(style, "endangle", 0.75), 0.0, 1.0);
  double sweep = end - start;
  // An end before the start means the arc passes through twelve o'clock: from 0.75 to 0.25 the
  // difference is -0.5, giving a sweep of 0.5. Equal angles give 0.
  if (sweep < 0) sweep += 1;
  const int large = sweep >= 0.5 ? 1 : 0;
  const double rx = r.width / 2, ry = r.height / 2;
  const Point ps = ellipse_point(r, start, rx, ry), pe = ellipse_point(r, end, rx, ry);
  if (kind == "pie") {
    const double cx = r.x + rx, cy = r.y + ry;
    if (sweep < 0.5) {
      return outline_of(
          path_template("M {} {} L {} {} A {} {} 0 0 1 {} {} Z", {cx, cy, ps.x, ps.y, rx, ry, pe.x, pe.y}));
    }
    // From half a turn up, the pie is drawn as two arcs through the midpoint. A full turn needs
    // this, since its start and end coincide and an arc between equal points draws nothing. The
    // midpoint may pass 1 turn, which is harmless to sine and cosine.
    const Point pm = ellipse_point(r, start + sweep / 2, rx, ry);
    return outline_of(path_template("M {} {} L {} {} A {} {} 0 0 1 {} {} A {} {} 0 0 1 {} {} Z",
                                    {cx, cy, ps.x, ps.y, rx, ry, pm.x, pm.y, rx, ry, pe.x, pe.y}));
  }
  const std::string outer_arc = large ? "A {} {} 0 1 1 {} {}" : "A {} {} 0 0 1 {} {}";
  if (kind == "basicArc") {
    return NamedShapeOutline{{}, {path_template("M {} {} " + outer_arc, {ps.x, ps.y, rx, ry, pe.x, pe.y})}, true};
  }
  const double width = std::clamp(style_number_or(style, "arcwidth", 0.5), 0.0, 1.0);
  // `arcwidth` is the share of the radius that the ring takes up: 0.2 of a radius of 50 leaves an
  // inner radius of 40, and 1 takes the ring down to the centre.
  const double irx = (1 - width) * rx, iry = (1 - width) * ry;
  const Point qs = ellipse_point(r, start, irx, iry), qe = ellipse_point(r, end, irx, iry);
  const std::string inner_arc = large ? "A {} {} 0 1 0 {} {}" : "A {} {} 0 0 0 {} {}";
  // The outer arc runs clockwise to the end angle, a line steps in to `qe`, and the inner arc
  // returns to `qs`. That is why the inner arc's sweep flag is 0 and its points are given end
  // first.
  return outline_of(path_template("M {} {} " + outer_arc + " L {} {} " + inner_arc + " Z",
                                  {ps.x, ps.y, rx, ry, pe.x, pe.y, qe.x, qe.y, irx, iry, qs.x, qs.y}));
}

// Some names are not tested by their painter and rely on its final branch: `startState`, `switch`
// and `partConcEllipse`. A new row for a shared painter needs its own branch there, or it is drawn
// as that default.
constexpr std::array<NamedPainterRow, 13> kCurvedOutlinesRows = {{
    {"ellipse", paint_ellipse},
    {"startState", paint_ellipse},
    {"doubleEllipse", paint_ellipse},
    {"endState", paint_ellipse},
    {"or", paint_quadratic},
    {"xor", paint_quadratic},
    {"switch", paint_quadratic},
    {"drop", paint_drop},
    {"cloud", paint_cloud},
    {"actor", paint_actor},
    {"pie", paint_arc_kind},
    {"basicArc", paint_arc_kind},
    {"partConcEllipse", paint_arc_kind},
}};

}  // namespace

std::span<const NamedPainterRow> curved_outline_rows() { return kCurvedOutlinesRows; }

}  // namespace lq::drawio
