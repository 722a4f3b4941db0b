// The infographic shapes: the shaded cube, the circular callout, the shaded triangle,
// pyramid and pyramid step, and the ribbon banners. Faces are shaded by overlays of black
// or white at a small opacity over the body drawn in the cell fill.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

constexpr std::string_view kDark = "#000000";
constexpr std::string_view kLight = "#FFFFFF";

// The three visible faces meet at (cx, y + 2 * d). Capping d at h / 2 keeps that corner from
// passing B. The two lower faces get the same shade, and the top face keeps the plain fill.
bool paint_shaded_cube(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                       std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double a = std::clamp(style_number_or(cell.style, "isoangle", 15), 0.01, 94.0);
  // Dividing by 200 makes an isoangle of 100 a right angle, where the tangent has no finite value,
  // hence the upper limit of 94. The default 15 stands for 13.5 degrees, so w = 100 gives wt of
  // about 24.
  const double wt = w * std::tan(a * std::numbers::pi / 200);
  // std::clamp and std::min both pass a first argument that is not a number straight through, so
  // that case is tested separately and falls back to half the height.
  const double d = std::isnan(wt) ? h / 2 : std::min(wt, h / 2);
  PartWriter parts(context, nodes);
  parts.solid(polygon_path({{cx, y}, {R, y + d}, {R, B - d}, {cx, B}, {x, B - d}, {x, y + d}}),
              library_cell_fill(cell.style), true);
  parts.shade(polygon_path({{cx, y + 2 * d}, {R, y + d}, {R, B - d}, {cx, B}}), kDark, 0.2);
  parts.shade(polygon_path({{cx, y + 2 * d}, {x, y + d}, {x, B - d}, {cx, B}}), kDark, 0.2);
  return true;
}

PathCommand move_to(double x, double y) { return {PathCommandKind::Move, false, false, {x, y}}; }
PathCommand line_to(double x, double y) { return {PathCommandKind::Line, false, false, {x, y}}; }
PathCommand arc_to(double r, bool sweep, double x, double y) {
  return {PathCommandKind::Arc, false, sweep, {r, r, x, y}};
}

bool paint_circular_callout(const DrawioCell& /*cell*/, const ShapeRect& r, ShapePaintContext& context,
                            std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // The radius is the smallest usable term, and terms that are not numbers are left out. With w =
  // 100 and h = 200 the terms are 93, 80 and 50, so rc is 50. A height under 14 makes the first
  // term negative, and the next step raises it to 0.
  double r0 = INFINITY;
  for (const double term : {h / 2 - 7, 0.4 * h, w / 2}) {
    if (!std::isnan(term)) r0 = std::min(r0, term);
  }
  const double rc = std::max(r0, 0.0);
  const double s = std::max(0.1 * rc, 6.0);
  // True once rc exceeds 100. The stem, 2 units to each side of cx, then flares to 0.04 * rc
  // before it meets the small ring at the foot; otherwise it runs straight into the ring.
  const bool long_stem = 0.04 * rc > 4;
  // The outline goes clockwise from the left side of the stem, around the head, down the right
  // side, around the foot and back up. The two arcs beside the stem use the opposite sweep because
  // they curve outward into it.
  std::vector<PathCommand> c = {
      move_to(cx - 2, y + 2.15 * rc),
      arc_to(0.23 * rc, false, cx - 0.2 * rc, y + 1.97 * rc),
      arc_to(rc, true, cx - rc, y + rc),
      arc_to(rc, true, cx, y),
      arc_to(rc, true, cx + rc, y + rc),
      arc_to(rc, true, cx + 0.2 * rc, y + 1.97 * rc),
      arc_to(0.23 * rc, false, cx + 2, y + 2.15 * rc),
  };
  if (long_stem) {
    c.push_back(line_to(cx + 2, B - 0.22 * rc));
    c.push_back(arc_to(0.05 * rc, false, cx + 0.04 * rc, B - 0.19 * rc));
  } else {
    c.push_back(line_to(cx + 2, B - 2 * s));
  }
  c.push_back(arc_to(s, true, cx + s, B - s));
  c.push_back(arc_to(s, true, cx, B));
  c.push_back(arc_to(s, true, cx - s, B - s));
  // This mirrors the right side in reverse order. The radius 0.5 * s equals the 0.05 * rc used
  // there, because s is 0.1 * rc whenever the stem is long.
  if (long_stem) {
    c.push_back(arc_to(s, true, cx - 0.04 * rc, B - 0.19 * rc));
    c.push_back(arc_to(0.5 * s, false, cx - 2, B - 0.22 * rc));
  } else {
    c.push_back(arc_to(s, true, cx - 2, B - 2 * s));
  }
  c.push_back({PathCommandKind::Close, false, false, {}});
  // The inner circles share the centres of the head and the foot and join the same path as further
  // subpaths. Under a nonzero fill rule their direction against the clockwise outline decides
  // whether they cut holes.
  for (const auto& ring : {circle_arc_commands(cx, y + rc, 0.8 * rc), circle_arc_commands(cx, B - s, 0.75 * s)}) {
    c.insert(c.end(), ring.begin(), ring.end());
  }
  PartWriter parts(context, nodes);
  parts.solid(path_commands_to_data(c), parts.stroke_color(), false);
  return true;
}

// The three shaded solids: body, light face, dark face, then the body's outline.
void paint_shaded_solid(const DrawioCell& cell, PartWriter& parts, const std::vector<Point>& body,
                        const std::vector<Point>& light, const std::vector<Point>& dark) {
  parts.solid(polygon_path(body), library_cell_fill(cell.style), false);
  parts.shade(polygon_path(light), kLight, 0.2);
  parts.shade(polygon_path(dark), kDark, 0.2);
  // Drawing the border after the translucent faces keeps them from tinting it.
  parts.outline(polygon_path(body));
}

bool paint_shaded_triangle(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                           std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  PartWriter parts(context, nodes);
  // The light and dark faces share the ridge from the apex down to 0.67 * h. The area below them
  // stays in the plain fill and reads as the third face.
  paint_shaded_solid(cell, parts, {{x, B}, {cx, y}, {R, B}}, {{x, B}, {cx, y}, {cx, y + 0.67 * h}},
                     {{R, B}, {cx, y + 0.67 * h}, {cx, y}});
  return true;
}

// std::min would return a first argument that is not a number, so that case takes the full height
// instead.
double depth_or_height(double depth, double h) { return std::isnan(depth) ? h : std::min(depth, h); }

bool paint_shaded_pyramid(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                          std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double d = depth_or_height(0.3 * w, h);
  PartWriter parts(context, nodes);
  paint_shaded_solid(cell, parts, {{x, B - d}, {cx, y}, {R, B - d}, {cx, B}}, {{x, B - d}, {cx, y}, {cx, B}},
                     {{R, B - d}, {cx, B}, {cx, y}});
  return true;
}

bool paint_pyramid_step(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double d = depth_or_height(0.1 * w, h);
  PartWriter parts(context, nodes);
  paint_shaded_solid(cell, parts, {{x, y + d}, {cx, y}, {R, y + d}, {R, B}, {x, B}},
                     {{x, y + d}, {cx, y}, {cx, B}, {x, B}}, {{R, y + d}, {R, B}, {cx, B}, {cx, y}});
  return true;
}

// A clamp that keeps a value that is not a number as it is.
double clamp_keep_nan(double v, double lo, double hi) { return std::isnan(v) ? v : std::min(std::max(v, lo), hi); }

bool paint_banner(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // Both banner kinds are registered with this painter, so the shape name in the style tells them
  // apart. A missing name draws the double fold.
  const bool single = style_value(style, "shape").value_or("").ends_with("SingleFold");
  const double dy = std::clamp(style_number_or(style, "dy", 0.5), 0.0, std::max(h / 2, 0.0));
  const double L = single ? w : w / 2;
  const double c = clamp_keep_nan(style_number_or(style, "dx", 0.5), 0, L);
  // D is the visible length of a tail, and 2 * dy is held back for the slanted fold beside it. For
  // a double fold with w = 200 and dy = 10, L is 100, so a dx of 90 is cut to 80 and the two folds
  // just meet at cx.
  const double D = std::max(std::min(L - 2 * dy, std::isnan(c) ? L - 2 * dy : c), 0.0);
  const double n = clamp_keep_nan(style_number_or(style, "notch", 0.5), 0, w);
  // The notch may not cut deeper than the tail is long.
  const double N = std::min(D, std::isnan(n) ? D : n);
  // The main band lies between y and yB and the tails between yT and B; ym and yM are their
  // middles. With y = 0, h = 60 and dy = 10 these are 50, 10, 25 and 35.
  const double yT = y + dy, yB = B - dy, ym = y + (h - dy) / 2, yM = y + (h + dy) / 2;
  const double xD = R - D, xD2 = R - D - 2 * dy, xN = R - N;
  const double xL = x + D, xL2 = x + D + 2 * dy, xLN = x + N;
  std::vector<Point> band;
  if (single) {
    const double x2 = x + std::min(std::max(w - D - 2 * dy, 0.0), std::max(style_number_or(style, "dx2", 0.5), 0.0));
    band = {{x2, y}, {xD, y}, {xD, yT}, {R, yT}, {xN, yM}, {R, B}, {xD2, B}, {xD2, yB}, {x2, yB}, {x, ym}};
  } else {
    band = {{x, yT}, {xL, yT}, {xL, y},   {xD, y},   {xD, yT}, {R, yT}, {xN, yM},
            {R, B},  {xD2, B}, {xD2, yB}, {xL2, yB}, {xL2, B}, {x, B},  {xLN, yM}};
  }
  PartWriter parts(context, nodes);
  parts.solid(polygon_path(band), library_cell_fill(style), true);
  parts.shade(polygon_path({{R, yT}, {xD, yT}, {xD, yB}, {xD2, B}, {R, B}, {xN, yM}}), kDark, single ? 0.05 : 0.2);
  if (!single) {
    parts.shade(polygon_path({{x, yT}, {xL, yT}, {xL, yB}, {xL2, B}, {x, B}, {xLN, yM}}), kDark, 0.2);
  }
  // This triangle borders the tail's shade along the slanted edge without overlapping it, so the
  // two tints do not add up.
  parts.shade(polygon_path({{xD, yB}, {xD2, yB}, {xD2, B}}), kDark, 0.4);
  if (single) {
    parts.outline(polygon_path(band));
  } else {
    parts.shade(polygon_path({{xL, yB}, {xL2, yB}, {xL2, B}}), kDark, 0.4);
  }
  return true;
}

constexpr std::array<LibraryPainterRow, 7> kInfographicShapesRows = {{
    {"mxgraph.infographic.shadedCube", paint_shaded_cube},
    {"mxgraph.infographic.circularCallout2", paint_circular_callout},
    {"mxgraph.infographic.shadedTriangle", paint_shaded_triangle},
    {"mxgraph.infographic.shadedPyramid", paint_shaded_pyramid},
    {"mxgraph.infographic.pyramidStep", paint_pyramid_step},
    {"mxgraph.infographic.banner", paint_banner},
    {"mxgraph.infographic.bannerSingleFold", paint_banner},
}};

}  // namespace

std::span<const LibraryPainterRow> infographic_rows() { return kInfographicShapesRows; }

}  // namespace lq::drawio
