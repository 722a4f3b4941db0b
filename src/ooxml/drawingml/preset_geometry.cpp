/*
 * Turns a preset shape name and a frame into SVG path data. preset_shape_path tests the plain
 * rectangle names, then the connectors, then searches a table that pairs each remaining name with
 * a builder, and falls back to the frame rectangle. The builders share one signature so that the
 * table can hold plain function pointers; small templates adapt helpers that need a number, a flag
 * or no adjust values. Builders compute points from the frame's origin and size, with y growing
 * downwards, and keep no state between calls.
 */
#include "ooxml/drawingml/preset_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ooxml/drawingml/connector_geometry.hpp"
#include "ooxml/drawingml/path_text.hpp"

namespace lq::dml {

namespace {

using Points = std::vector<std::pair<double, double>>;

double clampv(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// A polygon of points given as fractions of the frame.
std::string unit_polygon(const GeometryBox& b, std::initializer_list<std::pair<double, double>> fractions) {
  // u and v scale with width and height separately, so (0.2, 0) in a 200 by 50 frame at the origin
  // becomes (40, 0) and the angles change with the frame.
  Points pts;
  pts.reserve(fractions.size());
  for (const auto& [u, v] : fractions) pts.emplace_back(b.x + u * b.width, b.y + v * b.height);
  return shape_polygon_path(pts);
}

// Draws two half arcs, left point to right point and back, because an SVG arc whose ends coincide
// draws nothing. flags is the sweep flag of both arcs, "0" for counter-clockwise on the screen and
// "1" for clockwise. It becomes part of the template, so it must not contain a {} pair.
std::string ellipse_path(double cx, double cy, double rx, double ry, const char* flags) {
  std::string pattern = "M {} {} A {} {} 0 1 ";
  pattern += flags;
  pattern += " {} {} A {} {} 0 1 ";
  pattern += flags;
  pattern += " {} {} Z";
  return fill_path_template(pattern, {cx - rx, cy, rx, ry, cx + rx, cy, rx, ry, cx - rx, cy});
}

}  // namespace

std::optional<double> adjust_value_adj1(const AdjustValues& adjust) {
  const auto it = adjust.find("adj1");
  if (it == adjust.end()) return std::nullopt;
  return it->second;
}

// As y grows downwards, rising angles run clockwise: n = 5 from -90 starts at the top centre and
// goes on at -18 degrees. The vertices need not reach every side of the frame; a hexagon from 0
// touches left and right but gets to only about 0.87 of the half height.
std::string regular_polygon_path(const GeometryBox& b, int n, double start_degrees) {
  const double cx = b.x + b.width * 0.5;
  const double cy = b.y + b.height * 0.5;
  Points pts;
  for (int k = 0; k < n; ++k) {
    const double a = (start_degrees + 360.0 * k / n) * std::numbers::pi / 180.0;
    pts.emplace_back(cx + b.width * 0.5 * std::cos(a), cy + b.height * 0.5 * std::sin(a));
  }
  return shape_polygon_path(pts);
}

// Makes the other three arrows by turning the right-pointing one inside the unit square, before
// scaling, so a turned arrow still fills its frame. The tip (1, 0.5) goes to (0.5, 1) for
// direction 1, (0, 0.5) for 2 and (0.5, 0) for 3.
std::string block_arrow_path(double x, double y, double w, double h, int direction) {
  static constexpr std::pair<double, double> kRight[] = {{0, 0.25}, {0.62, 0.25}, {0.62, 0}, {1, 0.5},
                                                         {0.62, 1}, {0.62, 0.75}, {0, 0.75}};
  Points pts;
  for (auto [u, v] : kRight) {
    // Each pass is a clockwise quarter turn, (u, v) to (1 - v, u); nu holds the new u until v has
    // taken the old one.
    for (int i = 0; i < direction; ++i) {
      const double nu = 1 - v;
      v = u;
      u = nu;
    }
    pts.emplace_back(x + u * w, y + v * h);
  }
  return shape_polygon_path(pts);
}

// Joins four cubic curves from the top end to the bottom end. adj1 moves the joints sideways and
// adj2 sets the height of the middle one. The left brace mirrors the right one: k and q are
// measured from the other side and sx moves to the right edge.
std::string brace_path(const GeometryBox& b, const AdjustValues& adjust, bool left) {
  const double a1 = clampv(adjust_or(adjust, "adj1", 8333), 0, 100000);
  const double a2 = adjust_or(adjust, "adj2", 50000);
  // Falls in a straight line as a1 grows: 8333 gives 0.56 and 100000 gives 0.26 of the width.
  double k = clampv(0.56 + 0.3 * (a1 - 8333) / (-91667), 0.2, 0.78);
  // Keeps the middle joint between 10% and 90% of the height, so neither half vanishes: adj2 at 0
  // gives 0.1 and 95000 gives 0.9.
  const double larger = std::max(a2, 10000.0);
  const double m = larger > 90000 ? 0.9 : larger / 100000;
  double q, sx;
  if (left) {
    k = 1 - k;
    q = 0.04;
    sx = b.x + b.width;
  } else {
    q = 0.96;
    sx = b.x;
  }
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  const double my = Y + m * H;
  // r1 and l1 are the joints above and below the middle, placed so that the halves mirror each
  // other when m is 0.5. With Y = 0 and H = 100 that gives r1 = 34, my = 50 and l1 = 66.
  const double r1 = Y + 0.68 * (my - Y);
  const double d = 0.035 * H;
  const double yb = Y + H;
  const double l1 = my + 0.32 * (yb - my);
  return fill_path_template("M {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} C {} {} {} {} {} {}",
                            {sx,        Y,
                             X + q * W, Y,
                             X + q * W, Y + 0.53 * (r1 - Y),
                             X + k * W, r1,
                             sx,        r1 + d,
                             sx,        my - d,
                             X + k * W, my,
                             sx,        my + d,
                             sx,        l1 - d,
                             X + k * W, l1,
                             X + q * W, l1 + 0.47 * (yb - l1),
                             X + q * W, yb,
                             sx,        yb});
}

namespace {

// The path of one preset shape in its frame.
using ShapeBuilder = std::string (*)(const GeometryBox& b, const AdjustValues& adjust);

std::string ellipse_shape(const GeometryBox& b, const AdjustValues&) {
  return ellipse_path(b.x + b.width / 2, b.y + b.height / 2, b.width / 2, b.height / 2, "0");
}

// The outer ellipse has sweep 0 and the inner one sweep 1, so their windings cancel and the hole
// stays open under the nonzero fill rule as well as under even-odd. With both in the same
// direction a nonzero fill would cover the hole.
std::string donut_path(const GeometryBox& b, const AdjustValues&) {
  const double rx = b.width / 2, ry = b.height / 2, cx = b.x + rx, cy = b.y + ry;
  std::string d = ellipse_path(cx, cy, rx, ry, "0");
  const double ix = 0.56 * rx, iy = 0.56 * ry;
  d += ' ';
  d += fill_path_template("M {} {} A {} {} 0 1 1 {} {} A {} {} 0 1 1 {} {} Z",
                          {cx + ix, cy, ix, iy, cx - ix, cy, ix, iy, cx + ix, cy});
  return d;
}

// Angles come in 60000ths of a degree, clockwise from the right. By default the arc runs from
// 16200000 / 60000 = 270 degrees, the top, to 0, the right. Equal angles give coinciding ends, for
// which SVG draws no arc.
std::string arc_path(const GeometryBox& b, const AdjustValues& adjust) {
  const double rx = b.width / 2, ry = b.height / 2, cx = b.x + rx, cy = b.y + ry;
  const double s = adjust_or(adjust, "adj1", 16200000) / 60000;
  const double e = adjust_or(adjust, "adj2", 0) / 60000;
  // fmod keeps the sign of its first operand, so a negative difference needs a full turn added: 0
  // - 270 gives -270, then 90. The sweep only picks the large-arc flag.
  double sweep = std::fmod(e - s, 360.0);
  if (sweep < 0) sweep += 360;
  const double rad = std::numbers::pi / 180;
  std::string d =
      fill_path_template("M {} {} A {} {} 0 ", {cx + rx * std::cos(s * rad), cy + ry * std::sin(s * rad), rx, ry});
  d += sweep > 180 ? "1" : "0";
  d += fill_path_template(" 1 {} {}", {cx + rx * std::cos(e * rad), cy + ry * std::sin(e * rad)});
  return d;
}

// The radius is a tenth of the shorter side, 4 in an 80 by 40 frame. H and V take one number each,
// so the values do not fall into pairs, and a change to the template must keep their order.
std::string round_rect_path(const GeometryBox& b, const AdjustValues&) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  const double r = 0.1 * std::min(W, H);
  return fill_path_template(
      "M {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} Z",
      {X + r, Y,     X + W - r, r, r, X + W,     Y + r, Y + H - r, r, r,     X + W - r,
       Y + H, X + r, r,         r, X, Y + H - r, Y + r, r,         r, X + r, Y});
}

// The triangle is a second subpath that runs clockwise like the border, so a nonzero fill covers
// it and only a stroke sets it off; an even-odd fill would leave it as a hole.
std::string action_button_forward_path(const GeometryBox& b, const AdjustValues&) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  const double r = 0.14 * std::min(W, H);
  std::string d =
      fill_path_template("M {} {} H {} Q {} {} {} {} V {} Q {} {} {} {} H {} Q {} {} {} {} V {} Q {} {} {} {} Z",
                         {X + r, Y,     X + W - r, X + W, Y, X + W,     Y + r, Y + H - r, X + W, Y + H, X + W - r,
                          Y + H, X + r, X,         Y + H, X, Y + H - r, Y + r, X,         Y,     X + r, Y});
  d += ' ';
  d += fill_path_template("M {} {} L {} {} L {} {} Z",
                          {X + 0.32 * W, Y + 0.22 * H, X + 0.72 * W, Y + 0.5 * H, X + 0.32 * W, Y + 0.78 * H});
  return d;
}

// Stays open, since a closing Z would draw the left side too.
std::string right_bracket_path(const GeometryBox& b, const AdjustValues&) {
  return fill_path_template("M {} {} H {} V {} H {}", {b.x, b.y, b.x + b.width, b.y + b.height, b.x});
}

// Runs along the top, diagonally to the bottom left, along the bottom and back by Z, so the
// diagonals cross in the middle and form two triangles tip to tip.
std::string collate_path(const GeometryBox& b, const AdjustValues&) {
  return fill_path_template("M {} {} H {} L {} {} H {} Z",
                            {b.x, b.y, b.x + b.width, b.x, b.y + b.height, b.x + b.width});
}

std::string diamond_path(const GeometryBox& b, const AdjustValues&) {
  return unit_polygon(b, {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}});
}
std::string triangle_path(const GeometryBox& b, const AdjustValues&) {
  return unit_polygon(b, {{0.5, 0}, {1, 1}, {0, 1}});
}
std::string right_triangle_path(const GeometryBox& b, const AdjustValues&) {
  return unit_polygon(b, {{0, 0}, {1, 1}, {0, 1}});
}
std::string trapezoid_path(const GeometryBox& b, const AdjustValues&) {
  return unit_polygon(b, {{0.2, 0}, {0.8, 0}, {1, 1}, {0, 1}});
}
std::string parallelogram_path(const GeometryBox& b, const AdjustValues&) {
  return unit_polygon(b, {{0.2, 0}, {1, 0}, {0.8, 1}, {0, 1}});
}
std::string chevron_path(const GeometryBox& b, const AdjustValues&) {
  return unit_polygon(b, {{0, 0}, {0.72, 0}, {1, 0.5}, {0.72, 1}, {0, 1}, {0.28, 0.5}});
}

std::string manual_input_path(const GeometryBox& b, const AdjustValues&) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  // In a low frame the height sets the slant: at 100 by 20 it is min(22, 9.6) = 9.6.
  const double m = std::min(0.22 * W, 0.48 * H);
  return shape_polygon_path({{X + m, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}});
}

std::string corner_path(const GeometryBox& b, const AdjustValues& adjust) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  // Limiting both values to 0 to 100000 keeps the inner corner within the frame.
  const double dx = clampv(adjust_or(adjust, "adj1", 28000), 0, 100000) * W / 100000;
  const double dy = clampv(adjust_or(adjust, "adj2", 28000), 0, 100000) * H / 100000;
  return shape_polygon_path(
      {{X, Y}, {X + dx, Y}, {X + dx, Y + H - dy}, {X + W, Y + H - dy}, {X + W, Y + H}, {X, Y + H}});
}

std::string snip2_same_rect_path(const GeometryBox& b, const AdjustValues& adjust) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  // Cuts are measured on the shorter side and limited to half of it, so the two together never
  // exceed the top edge. At 100 by 40 the default 18000 gives 7.2.
  const double s = std::min(W, H);
  const double d1 = clampv(adjust_or(adjust, "adj1", 18000), 0, 50000) * s / 100000;
  const double d2 = clampv(adjust_or(adjust, "adj2", 18000), 0, 50000) * s / 100000;
  return shape_polygon_path({{X + d1, Y}, {X + W - d2, Y}, {X + W, Y + d2}, {X + W, Y + H}, {X, Y + H}, {X, Y + d1}});
}

std::string bent_up_arrow_path(const GeometryBox& b, const AdjustValues&) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  const double s = std::min(W, H);
  const double a = 0.22 * s;
  // The head reaches d to either side of m, and 0.62 + 0.38 = 1, so its lower corner stays within
  // the frame. At 100 by 50, d is 19 and m lies 31 below the top, which puts the head between 12
  // and 50.
  const double d = std::min(0.38 * W, 0.38 * H);
  const double m = Y + 0.62 * H;
  return shape_polygon_path({{X, m - a},
                             {X + W - d, m - a},
                             {X + W - d, m - d},
                             {X + W, m},
                             {X + W - d, m + d},
                             {X + W - d, m + a},
                             {X + a, m + a},
                             {X + a, Y + H},
                             {X, Y + H}});
}

// Follows one edge of the curved shaft to the head, goes round the head, whose tip is on the
// bottom edge, and returns along the other edge; Z closes the shaft's end on the right side.
std::string curved_left_arrow_path(const GeometryBox& b, const AdjustValues&) {
  auto px = [&](double u) { return b.x + u * b.width; };
  auto py = [&](double v) { return b.y + v * b.height; };
  return fill_path_template(
      "M {} {} C {} {} {} {} {} {} L {} {} L {} {} L {} {} L {} {} C {} {} {} {} {} {} Z",
      {px(1), py(0.2), px(0.48), py(0.16), px(0.34), py(0.42), px(0.34), py(0.62), px(0.58), py(0.62), px(0.28),
       py(1), px(0),   py(0.62), px(0.2),  py(0.62), px(0.2),  py(0.2),  px(0.52), py(0),    px(1),    py(0)});
}

// The callout line is an open second subpath. Its adjust values are not clamped, so it may end
// outside the frame, as it does with the defaults.
std::string border_callout_path(const GeometryBox& b, const AdjustValues& adjust) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  std::string d = shape_rect_path(X, Y, W, H);
  d += ' ';
  d += fill_path_template(
      "M {} {} L {} {}",
      {X + adjust_or(adjust, "adj1", 0) * W / 100000, Y + adjust_or(adjust, "adj2", 0) * H / 100000,
       X + adjust_or(adjust, "adj3", 112500) * W / 100000, Y + adjust_or(adjust, "adj4", -38333) * H / 100000});
  return d;
}

// The tip is offset from the centre: with the defaults, a 100 by 100 frame at the origin puts it
// at about (29.17, 112.5), below the frame.
std::string wedge_ellipse_callout_path(const GeometryBox& b, const AdjustValues& adjust) {
  const double W = b.width, H = b.height;
  const double rx = W / 2, ry = H / 2, cx = b.x + rx, cy = b.y + ry;
  const double dx = adjust_or(adjust, "adj1", -20833) * W / 100000;
  const double dy = adjust_or(adjust, "adj2", 62500) * H / 100000;
  // This is the ellipse's parameter angle, not the plain direction to the tip. Each offset counts
  // relative to its radius, written as products so that a zero width or height causes no division.
  const double t = std::atan2(W * dy, H * dx);
  // This is 11 degrees in radians. The outline meets the ellipse at t + alpha and runs clockwise
  // to t - alpha, 338 of 360 degrees, hence the large-arc flag 1; the remaining 22 degrees are the
  // wedge's mouth.
  const double alpha = 0.19198621771937624;
  return fill_path_template("M {} {} L {} {} A {} {} 0 1 1 {} {} Z",
                            {cx + dx, cy + dy, cx + rx * std::cos(t + alpha), cy + ry * std::sin(t + alpha), rx, ry,
                             cx + rx * std::cos(t - alpha), cy + ry * std::sin(t - alpha)});
}

template <int N, int StartDegrees>
std::string regular_polygon_shape(const GeometryBox& b, const AdjustValues&) {
  return regular_polygon_path(b, N, StartDegrees);
}
// StartDegrees above is a whole number, so 22.5 needs a function of its own. The half step turns
// flat sides, not corners, towards the frame's sides.
std::string octagon_path(const GeometryBox& b, const AdjustValues&) { return regular_polygon_path(b, 8, 22.5); }

template <int Direction>
std::string block_arrow_shape(const GeometryBox& b, const AdjustValues&) {
  return block_arrow_path(b.x, b.y, b.width, b.height, Direction);
}

template <bool Left>
std::string brace_shape(const GeometryBox& b, const AdjustValues& adjust) {
  return brace_path(b, adjust, Left);
}

// The builder families that take the frame alone, and the rounded-corner and seal variants.
template <std::string (*Build)(const GeometryBox&)>
std::string frame_only(const GeometryBox& b, const AdjustValues&) {
  return Build(b);
}
template <bool TopLeft, bool TopRight, bool BottomRight>
std::string round_corners_shape(const GeometryBox& b, const AdjustValues&) {
  return round_corners_path(b, TopLeft, TopRight, BottomRight);
}
template <int Variant>
std::string irregular_seal_shape(const GeometryBox& b, const AdjustValues&) {
  return irregular_seal_path(b, Variant);
}

// name views a string literal, which lives as long as the program. The first row with a matching
// name wins, so a second row for the same name would never be used.
struct PresetShape {
  std::string_view name;
  ShapeBuilder build;
};

// The recognised preset names besides the rectangle and the connectors, each with its path.
constexpr PresetShape kPresetShapes[] = {
    {"ellipse", ellipse_shape},
    {"flowChartConnector", ellipse_shape},
    {"donut", donut_path},
    {"arc", arc_path},
    {"roundRect", round_rect_path},
    {"actionButtonForwardNext", action_button_forward_path},
    {"rightBracket", right_bracket_path},
    {"flowChartCollate", collate_path},
    {"diamond", diamond_path},
    {"flowChartDecision", diamond_path},
    {"triangle", triangle_path},
    {"flowChartExtract", triangle_path},
    {"rtTriangle", right_triangle_path},
    {"trapezoid", trapezoid_path},
    {"parallelogram", parallelogram_path},
    {"flowChartInputOutput", parallelogram_path},
    {"flowChartManualInput", manual_input_path},
    {"chevron", chevron_path},
    {"corner", corner_path},
    {"snip2SameRect", snip2_same_rect_path},
    {"bentUpArrow", bent_up_arrow_path},
    {"curvedLeftArrow", curved_left_arrow_path},
    {"borderCallout1", border_callout_path},
    {"borderCallout2", border_callout_path},
    {"wedgeEllipseCallout", wedge_ellipse_callout_path},
    {"hexagon", regular_polygon_shape<6, 0>},
    {"octagon", octagon_path},
    {"pentagon", regular_polygon_shape<5, -90>},
    {"rightArrow", block_arrow_shape<0>},
    {"downArrow", block_arrow_shape<1>},
    {"leftArrow", block_arrow_shape<2>},
    {"upArrow", block_arrow_shape<3>},
    {"leftBrace", brace_shape<true>},
    {"rightBrace", brace_shape<false>},
    // The builder families.
    {"can", can_path},
    {"cube", cube_path},
    {"moon", moon_path},
    {"wave", wave_path},
    {"plus", frame_only<plus_path>},
    {"mathPlus", frame_only<plus_path>},
    {"star5", frame_only<star5_path>},
    {"bentArrow", frame_only<bent_arrow_path>},
    {"homePlate", frame_only<home_plate_path>},
    {"uturnArrow", frame_only<uturn_arrow_path>},
    {"upDownArrow", frame_only<up_down_arrow_path>},
    {"leftRightArrow", frame_only<left_right_arrow_path>},
    {"curvedUpArrow", frame_only<curved_up_arrow_path>},
    {"curvedDownArrow", frame_only<curved_down_arrow_path>},
    {"circularArrow", frame_only<circular_arrow_path>},
    {"leftBracket", frame_only<left_bracket_path>},
    {"bracketPair", bracket_pair_path},
    {"flowChartDelay", frame_only<flowchart_delay_path>},
    {"wedgeRectCallout", wedge_rect_callout_path},
    {"wedgeRoundRectCallout", wedge_round_rect_callout_path},
    {"round1Rect", round_corners_shape<true, false, false>},
    {"round2SameRect", round_corners_shape<true, true, false>},
    {"round2DiagRect", round_corners_shape<true, false, true>},
    {"irregularSeal1", irregular_seal_shape<0>},
    {"irregularSeal2", irregular_seal_shape<1>},
};

}  // namespace

PresetPath preset_shape_path(std::string_view p, const GeometryBox& b, const AdjustValues& adjust) {
  if (p.empty() || p == "rect" || p == "flowChartProcess") {
    return PresetPath{shape_rect_path(b.x, b.y, b.width, b.height), true};
  }
  // Connectors are asked before the table, so a name that connector_geometry accepts never reaches
  // a row there.
  if (auto connector = connector_geometry(p, b, adjust)) return PresetPath{connector_path_data(*connector), true};
  for (const PresetShape& shape : kPresetShapes) {
    if (shape.name == p) return PresetPath{shape.build(b, adjust), true};
  }
  return PresetPath{shape_rect_path(b.x, b.y, b.width, b.height), false};
}

}  // namespace lq::dml
