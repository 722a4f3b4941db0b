#include "ooxml/drawingml/preset_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ooxml/drawingml/connector_geometry.hpp"
#include "ooxml/drawingml/path_text.hpp"

namespace lq::dml {

namespace {

using Points = std::vector<std::pair<double, double>>;

double adjust_or(const AdjustValues& adjust, const char* name, double fallback) {
  const auto it = adjust.find(name);
  return it == adjust.end() ? fallback : it->second;
}

double clampv(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// A polygon of points given as fractions of the frame.
std::string unit_polygon(const GeometryBox& b, std::initializer_list<std::pair<double, double>> fractions) {
  Points pts;
  pts.reserve(fractions.size());
  for (const auto& [u, v] : fractions) pts.emplace_back(b.x + u * b.width, b.y + v * b.height);
  return shape_polygon_path(pts);
}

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

std::string block_arrow_path(double x, double y, double w, double h, int direction) {
  static constexpr std::pair<double, double> kRight[] = {{0, 0.25}, {0.62, 0.25}, {0.62, 0}, {1, 0.5},
                                                         {0.62, 1}, {0.62, 0.75}, {0, 0.75}};
  Points pts;
  for (auto [u, v] : kRight) {
    for (int i = 0; i < direction; ++i) {
      const double nu = 1 - v;
      v = u;
      u = nu;
    }
    pts.emplace_back(x + u * w, y + v * h);
  }
  return shape_polygon_path(pts);
}

std::string brace_path(const GeometryBox& b, const AdjustValues& adjust, bool left) {
  const double a1 = clampv(adjust_or(adjust, "adj1", 8333), 0, 100000);
  const double a2 = adjust_or(adjust, "adj2", 50000);
  double k = clampv(0.56 + 0.3 * (a1 - 8333) / (-91667), 0.2, 0.78);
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

// Stays long: one dispatch over the preset shape names, a table of short path formulas sharing the box terms.
PresetPath preset_shape_path(std::string_view p, const GeometryBox& b, const AdjustValues& adjust) {
  const double X = b.x, Y = b.y, W = b.width, H = b.height;
  const double rx = W / 2, ry = H / 2, cx = X + rx, cy = Y + ry;
  auto exact = [](std::string d) { return PresetPath{std::move(d), true}; };
  if (p.empty() || p == "rect" || p == "flowChartProcess") return exact(shape_rect_path(X, Y, W, H));
  if (auto connector = connector_geometry(p, b, adjust)) return exact(connector_path_data(*connector));
  if (p == "ellipse" || p == "flowChartConnector") return exact(ellipse_path(cx, cy, rx, ry, "0"));
  if (p == "donut") {
    std::string d = ellipse_path(cx, cy, rx, ry, "0");
    const double ix = 0.56 * rx, iy = 0.56 * ry;
    d += ' ';
    d += fill_path_template("M {} {} A {} {} 0 1 1 {} {} A {} {} 0 1 1 {} {} Z",
                            {cx + ix, cy, ix, iy, cx - ix, cy, ix, iy, cx + ix, cy});
    return exact(std::move(d));
  }
  if (p == "arc") {
    const double s = adjust_or(adjust, "adj1", 16200000) / 60000;
    const double e = adjust_or(adjust, "adj2", 0) / 60000;
    double sweep = std::fmod(e - s, 360.0);
    if (sweep < 0) sweep += 360;
    const double rad = std::numbers::pi / 180;
    std::string d =
        fill_path_template("M {} {} A {} {} 0 ", {cx + rx * std::cos(s * rad), cy + ry * std::sin(s * rad), rx, ry});
    d += sweep > 180 ? "1" : "0";
    d += fill_path_template(" 1 {} {}", {cx + rx * std::cos(e * rad), cy + ry * std::sin(e * rad)});
    return exact(std::move(d));
  }
  if (p == "roundRect") {
    const double r = 0.1 * std::min(W, H);
    return exact(fill_path_template(
        "M {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} Z",
        {X + r, Y,     X + W - r, r, r, X + W,     Y + r, Y + H - r, r, r,     X + W - r,
         Y + H, X + r, r,         r, X, Y + H - r, Y + r, r,         r, X + r, Y}));
  }
  if (p == "actionButtonForwardNext") {
    const double r = 0.14 * std::min(W, H);
    std::string d =
        fill_path_template("M {} {} H {} Q {} {} {} {} V {} Q {} {} {} {} H {} Q {} {} {} {} V {} Q {} {} {} {} Z",
                           {X + r, Y,     X + W - r, X + W, Y, X + W,     Y + r, Y + H - r, X + W, Y + H, X + W - r,
                            Y + H, X + r, X,         Y + H, X, Y + H - r, Y + r, X,         Y,     X + r, Y});
    d += ' ';
    d += fill_path_template("M {} {} L {} {} L {} {} Z",
                            {X + 0.32 * W, Y + 0.22 * H, X + 0.72 * W, Y + 0.5 * H, X + 0.32 * W, Y + 0.78 * H});
    return exact(std::move(d));
  }
  if (p == "rightBracket") return exact(fill_path_template("M {} {} H {} V {} H {}", {X, Y, X + W, Y + H, X}));
  if (p == "flowChartCollate")
    return exact(fill_path_template("M {} {} H {} L {} {} H {} Z", {X, Y, X + W, X, Y + H, X + W}));
  if (p == "diamond" || p == "flowChartDecision")
    return exact(unit_polygon(b, {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}));
  if (p == "triangle" || p == "flowChartExtract") return exact(unit_polygon(b, {{0.5, 0}, {1, 1}, {0, 1}}));
  if (p == "rtTriangle") return exact(unit_polygon(b, {{0, 0}, {1, 1}, {0, 1}}));
  if (p == "trapezoid") return exact(unit_polygon(b, {{0.2, 0}, {0.8, 0}, {1, 1}, {0, 1}}));
  if (p == "parallelogram" || p == "flowChartInputOutput") {
    return exact(unit_polygon(b, {{0.2, 0}, {1, 0}, {0.8, 1}, {0, 1}}));
  }
  if (p == "flowChartManualInput") {
    const double m = std::min(0.22 * W, 0.48 * H);
    return exact(shape_polygon_path({{X + m, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}}));
  }
  if (p == "chevron") {
    return exact(unit_polygon(b, {{0, 0}, {0.72, 0}, {1, 0.5}, {0.72, 1}, {0, 1}, {0.28, 0.5}}));
  }
  if (p == "corner") {
    const double dx = clampv(adjust_or(adjust, "adj1", 28000), 0, 100000) * W / 100000;
    const double dy = clampv(adjust_or(adjust, "adj2", 28000), 0, 100000) * H / 100000;
    return exact(shape_polygon_path(
        {{X, Y}, {X + dx, Y}, {X + dx, Y + H - dy}, {X + W, Y + H - dy}, {X + W, Y + H}, {X, Y + H}}));
  }
  if (p == "snip2SameRect") {
    const double s = std::min(W, H);
    const double d1 = clampv(adjust_or(adjust, "adj1", 18000), 0, 50000) * s / 100000;
    const double d2 = clampv(adjust_or(adjust, "adj2", 18000), 0, 50000) * s / 100000;
    return exact(
        shape_polygon_path({{X + d1, Y}, {X + W - d2, Y}, {X + W, Y + d2}, {X + W, Y + H}, {X, Y + H}, {X, Y + d1}}));
  }
  if (p == "bentUpArrow") {
    const double s = std::min(W, H);
    const double a = 0.22 * s;
    const double d = std::min(0.38 * W, 0.38 * H);
    const double m = Y + 0.62 * H;
    return exact(shape_polygon_path({{X, m - a},
                                     {X + W - d, m - a},
                                     {X + W - d, m - d},
                                     {X + W, m},
                                     {X + W - d, m + d},
                                     {X + W - d, m + a},
                                     {X + a, m + a},
                                     {X + a, Y + H},
                                     {X, Y + H}}));
  }
  if (p == "curvedLeftArrow") {
    auto px = [&](double u) { return X + u * W; };
    auto py = [&](double v) { return Y + v * H; };
    return exact(fill_path_template(
        "M {} {} C {} {} {} {} {} {} L {} {} L {} {} L {} {} L {} {} C {} {} {} {} {} {} Z",
        {px(1), py(0.2), px(0.48), py(0.16), px(0.34), py(0.42), px(0.34), py(0.62), px(0.58), py(0.62), px(0.28),
         py(1), px(0),   py(0.62), px(0.2),  py(0.62), px(0.2),  py(0.2),  px(0.52), py(0),    px(1),    py(0)}));
  }
  if (p == "borderCallout1" || p == "borderCallout2") {
    std::string d = shape_rect_path(X, Y, W, H);
    d += ' ';
    d += fill_path_template(
        "M {} {} L {} {}",
        {X + adjust_or(adjust, "adj1", 0) * W / 100000, Y + adjust_or(adjust, "adj2", 0) * H / 100000,
         X + adjust_or(adjust, "adj3", 112500) * W / 100000, Y + adjust_or(adjust, "adj4", -38333) * H / 100000});
    return exact(std::move(d));
  }
  if (p == "wedgeEllipseCallout") {
    const double dx = adjust_or(adjust, "adj1", -20833) * W / 100000;
    const double dy = adjust_or(adjust, "adj2", 62500) * H / 100000;
    const double t = std::atan2(W * dy, H * dx);
    const double alpha = 0.19198621771937624;
    return exact(fill_path_template("M {} {} L {} {} A {} {} 0 1 1 {} {} Z",
                                    {cx + dx, cy + dy, cx + rx * std::cos(t + alpha), cy + ry * std::sin(t + alpha), rx,
                                     ry, cx + rx * std::cos(t - alpha), cy + ry * std::sin(t - alpha)}));
  }
  if (p == "hexagon") return exact(regular_polygon_path(b, 6, 0));
  if (p == "octagon") return exact(regular_polygon_path(b, 8, 22.5));
  if (p == "pentagon") return exact(regular_polygon_path(b, 5, -90));
  if (p == "rightArrow") return exact(block_arrow_path(X, Y, W, H, 0));
  if (p == "downArrow") return exact(block_arrow_path(X, Y, W, H, 1));
  if (p == "leftArrow") return exact(block_arrow_path(X, Y, W, H, 2));
  if (p == "upArrow") return exact(block_arrow_path(X, Y, W, H, 3));
  if (p == "leftBrace") return exact(brace_path(b, adjust, true));
  if (p == "rightBrace") return exact(brace_path(b, adjust, false));
  // The builder families.
  if (p == "can") return exact(can_path(b, adjust));
  if (p == "cube") return exact(cube_path(b, adjust));
  if (p == "moon") return exact(moon_path(b, adjust));
  if (p == "wave") return exact(wave_path(b, adjust));
  if (p == "plus" || p == "mathPlus") return exact(plus_path(b));
  if (p == "star5") return exact(star5_path(b));
  if (p == "bentArrow") return exact(bent_arrow_path(b));
  if (p == "homePlate") return exact(home_plate_path(b));
  if (p == "uturnArrow") return exact(uturn_arrow_path(b));
  if (p == "upDownArrow") return exact(up_down_arrow_path(b));
  if (p == "leftRightArrow") return exact(left_right_arrow_path(b));
  if (p == "curvedUpArrow") return exact(curved_up_arrow_path(b));
  if (p == "curvedDownArrow") return exact(curved_down_arrow_path(b));
  if (p == "circularArrow") return exact(circular_arrow_path(b));
  if (p == "leftBracket") return exact(left_bracket_path(b));
  if (p == "bracketPair") return exact(bracket_pair_path(b, adjust));
  if (p == "flowChartDelay") return exact(flowchart_delay_path(b));
  if (p == "wedgeRectCallout") return exact(wedge_rect_callout_path(b, adjust));
  if (p == "wedgeRoundRectCallout") return exact(wedge_round_rect_callout_path(b, adjust));
  if (p == "round1Rect") return exact(round_corners_path(b, true, false, false));
  if (p == "round2SameRect") return exact(round_corners_path(b, true, true, false));
  if (p == "round2DiagRect") return exact(round_corners_path(b, true, false, true));
  if (p == "irregularSeal1") return exact(irregular_seal_path(b, 0));
  if (p == "irregularSeal2") return exact(irregular_seal_path(b, 1));
  return PresetPath{shape_rect_path(X, Y, W, H), false};
}

}  // namespace lq::dml
