// The builders of the preset shape families: arrows, brackets, connectors, callouts,
// rounded rectangles, seals, stars and the solids. Each returns path text in page points.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/drawingml/preset_geometry.hpp"

namespace lq::dml {

namespace {

using Points = std::vector<std::pair<double, double>>;

// Returns the stored value unchecked, so a builder that needs a limited range has to clamp the
// result itself.
double adjust_or(const AdjustValues& adjust, const char* name, double fallback) {
  const auto it = adjust.find(name);
  return it == adjust.end() ? fallback : it->second;
}

// The upper limit is applied last, so it wins if the limits ever cross. A not-a-number input
// passes through, since both comparisons with it are false.
double clampv(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The measures the builders share, worked out once from the box. Y grows downward, so b is the
// bottom edge, and ss is the shorter side, used where a size must not stretch with the longer one.
struct Frame {
  double x, y, w, h, r, b, cx, cy, ss;
  explicit Frame(const GeometryBox& box)
      : x(box.x),
        y(box.y),
        w(box.width),
        h(box.height),
        r(box.x + box.width),
        b(box.y + box.height),
        cx(box.x + box.width * 0.5),
        cy(box.y + box.height * 0.5),
        ss(std::min(box.width, box.height)) {}
};

// Eleven points, so 22 values: a start, a curve, four straight lines around the arrowhead, and a
// curve back. Both users must pass exactly that many in this order, because slots are filled
// purely by position.
constexpr std::string_view kCurvedArrowTemplate =
    "M {} {} C {} {} {} {} {} {} L {} {} L {} {} L {} {} L {} {} C {} {} {} {} {} {} Z";

}  // namespace

// Traces the outline clockwise from the bottom left: a horizontal arm of height t, then a shaft 2t
// wide that rises to a head centred on ex. In a 100 by 100 box at the origin t is 22, a is 38 and
// ex is 62, so the head spans 24 to 100.
std::string bent_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  const double t = f.ss * 0.22;
  const double a = std::min(f.w * 0.38, f.h * 0.38);
  // The factors 0.62 and 0.38 add up to 1, which keeps the right corner of the head, ex + a,
  // within the right edge; it touches that edge when the width is the shorter side.
  const double ex = f.x + f.w * 0.62;
  return shape_polygon_path({{f.x, f.b},
                             {f.x, f.b - t},
                             {ex - t, f.b - t},
                             {ex - t, f.y + a},
                             {ex - a, f.y + a},
                             {ex, f.y},
                             {ex + a, f.y + a},
                             {ex + t, f.y + a},
                             {ex + t, f.b}});
}

// The point takes the last quarter of the width: with a width of 100 the slanted edges start at 75
// and meet at the right edge, halfway down.
std::string home_plate_path(const GeometryBox& box) {
  const Frame f(box);
  return shape_polygon_path(
      {{f.x, f.y}, {f.r - f.w * 0.25, f.y}, {f.r, f.y + f.h * 0.5}, {f.r - f.w * 0.25, f.b}, {f.x, f.b}});
}

// Goes clockwise from the top tip. Each head takes 30% of the height, which leaves 40% for the
// shaft, and the shaft covers the middle 28% of the width, from 0.36 to 0.64.
std::string up_down_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  return shape_polygon_path({{f.cx, f.y},
                             {f.r, f.y + f.h * 0.3},
                             {f.x + f.w * 0.64, f.y + f.h * 0.3},
                             {f.x + f.w * 0.64, f.b - f.h * 0.3},
                             {f.r, f.b - f.h * 0.3},
                             {f.cx, f.b},
                             {f.x, f.b - f.h * 0.3},
                             {f.x + f.w * 0.36, f.b - f.h * 0.3},
                             {f.x + f.w * 0.36, f.y + f.h * 0.3},
                             {f.x, f.y + f.h * 0.3}});
}

// Goes clockwise from the left tip. Each head takes 32% of the width, which leaves 36% for the
// shaft, and the shaft runs from 24% to 76% of the height.
std::string left_right_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  return shape_polygon_path({{f.x, f.y + f.h * 0.5},
                             {f.x + f.w * 0.32, f.y},
                             {f.x + f.w * 0.32, f.y + f.h * 0.24},
                             {f.r - f.w * 0.32, f.y + f.h * 0.24},
                             {f.r - f.w * 0.32, f.y},
                             {f.r, f.y + f.h * 0.5},
                             {f.r - f.w * 0.32, f.b},
                             {f.r - f.w * 0.32, f.b - f.h * 0.24},
                             {f.x + f.w * 0.32, f.b - f.h * 0.24},
                             {f.x + f.w * 0.32, f.b}});
}

// The bars cover the middle 30% of each axis separately, so in a box that is not square the two
// bars differ in thickness.
std::string plus_path(const GeometryBox& box) {
  const Frame f(box);
  const double a = f.x + f.w * 0.35, c = f.x + f.w * 0.65;
  const double u = f.y + f.h * 0.35, v = f.y + f.h * 0.65;
  return shape_polygon_path(
      {{a, f.y}, {c, f.y}, {c, u}, {f.r, u}, {f.r, v}, {c, v}, {c, f.b}, {a, f.b}, {a, v}, {f.x, v}, {f.x, u}, {a, u}});
}

std::string star5_path(const GeometryBox& box) {
  const Frame f(box);
  Points pts;
  for (int k = 0; k < 10; ++k) {
    // The -90 degrees put the first outer point on the top edge. The other outer points stay short
    // of the box edges: the lowest ones lie at about 90% of the height.
    const double theta = (-90.0 + 36.0 * k) * std::numbers::pi / 180.0;
    const double rho = k % 2 == 0 ? 1.0 : 0.4;
    pts.emplace_back(f.cx + rho * f.w * 0.5 * std::cos(theta), f.cy + rho * f.h * 0.5 * std::sin(theta));
  }
  return shape_polygon_path(pts);
}

// Places 24 points 15 degrees apart, clockwise from the top, and takes their radii from a table of
// four that repeats six times. Even entries are spikes and odd ones the notches between them,
// which gives twelve spikes of two alternating lengths. Variant 0 picks the first table, and any
// other number the second.
std::string irregular_seal_path(const GeometryBox& box, int variant) {
  static constexpr double kSeal1[] = {1, 0.82, 0.95, 0.76};
  static constexpr double kSeal2[] = {1, 0.73, 0.92, 0.81};
  const double* table = variant == 0 ? kSeal1 : kSeal2;
  const Frame f(box);
  Points pts;
  for (int i = 0; i < 24; ++i) {
    const double theta = i * 2 * std::numbers::pi / 24 - std::numbers::pi / 2;
    // The full radius falls on multiples of 60 degrees from the top, so the seal touches the top
    // and bottom edges but not the sides, where the third table entry applies.
    const double rho = table[i % 4];
    pts.emplace_back(f.cx + rho * f.w * 0.5 * std::cos(theta), f.cy + rho * f.h * 0.5 * std::sin(theta));
  }
  return shape_polygon_path(pts);
}

// Draws the outer contour up the left side and over to the right, then the arrowhead, then the
// inner contour back to the left leg. The inner arcs have sweep flag 0 where the outer ones have
// 1, because they are drawn in the opposite direction.
std::string uturn_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  const double s36 = std::min(f.w * 0.36, f.h * 0.36);
  const double s22 = std::min(f.w * 0.22, f.h * 0.22);
  const double m18 = f.ss * 0.18;
  // The inner radius is the outer one less the band thickness m18, so both arcs share a centre.
  // With a 100 by 100 box it is 36 - 18 = 18, and the first inner arc runs from (82, 36) to (64,
  // 18). The floor keeps it above zero in a flat box, since SVG draws an arc of radius zero as a
  // straight line.
  const double q = std::max(s36 - m18, 0.01);
  return fill_path_template(
      "M {} {} V {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} H {} L {} {} L {} {} H {} V {} A {} {} 0 0 0 {} "
      "{} H {} A {} {} 0 0 0 {} {} V {} Z",
      {f.x,
       f.b,
       f.y + s36,
       s36,
       s36,
       f.x + s36,
       f.y,
       f.r - s36,
       s36,
       s36,
       f.r,
       f.y + s36,
       f.b - s22,
       f.r - s22,
       f.r - 0.5 * s22,
       f.b,
       f.r - 2 * s22,
       f.b - s22,
       f.r - m18,
       f.y + s36,
       q,
       q,
       f.r - s36,
       f.y + m18,
       f.x + s36,
       q,
       q,
       f.x + m18,
       f.y + s36,
       f.b});
}

// Follows an outer ellipse clockwise from the top centre to the lower left, draws the head with
// four lines, and returns along a smaller ellipse. Both arcs turn through more than 180 degrees,
// so both need the large-arc flag; without it SVG would take the short way round.
std::string circular_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  return fill_path_template(
      "M {} {} A {} {} 0 1 1 {} {} L {} {} L {} {} L {} {} L {} {} A {} {} 0 1 0 {} {} Z",
      {f.cx, f.cy - f.h * 0.48, f.w * 0.48, f.h * 0.48, f.cx + (f.w * 0.48) * -0.78, f.cy + (f.h * 0.48) * 0.62,
       f.x + f.w * 0.08, f.y + f.h * 0.76, f.x, f.y + f.h * 0.38, f.x + f.w * 0.38, f.y + f.h * 0.48, f.x + f.w * 0.24,
       f.y + f.h * 0.57, f.w * 0.28, f.h * 0.28, f.cx, f.cy - f.h * 0.28});
}

// The tail lies on the bottom edge, from 80% of the width to the right edge, and the head points
// at the left edge at 28% of the height. The closing command draws the tail's end.
std::string curved_up_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  return fill_path_template(kCurvedArrowTemplate, {f.x + f.w * 0.8,
                                                   f.b,
                                                   f.x + f.w * 0.84,
                                                   f.y + f.h * 0.48,
                                                   f.x + f.w * 0.58,
                                                   f.y + f.h * 0.34,
                                                   f.x + f.w * 0.38,
                                                   f.y + f.h * 0.34,
                                                   f.x + f.w * 0.38,
                                                   f.y + f.h * 0.58,
                                                   f.x,
                                                   f.y + f.h * 0.28,
                                                   f.x + f.w * 0.38,
                                                   f.y,
                                                   f.x + f.w * 0.38,
                                                   f.y + f.h * 0.2,
                                                   f.x + f.w * 0.8,
                                                   f.y + f.h * 0.2,
                                                   f.r,
                                                   f.y + f.h * 0.52,
                                                   f.r,
                                                   f.b});
}

// Each point is the one in curved_up_arrow_path turned by 180 degrees about the box centre: the
// tip at (0, 0.28) becomes (1, 0.72), as fractions of the box. A change to one outline needs the
// matching change in the other to keep them a pair.
std::string curved_down_arrow_path(const GeometryBox& box) {
  const Frame f(box);
  return fill_path_template(kCurvedArrowTemplate, {f.x + f.w * 0.2,
                                                   f.y,
                                                   f.x + f.w * 0.16,
                                                   f.y + f.h * 0.52,
                                                   f.x + f.w * 0.42,
                                                   f.y + f.h * 0.66,
                                                   f.x + f.w * 0.62,
                                                   f.y + f.h * 0.66,
                                                   f.x + f.w * 0.62,
                                                   f.y + f.h * 0.42,
                                                   f.r,
                                                   f.y + f.h * 0.72,
                                                   f.x + f.w * 0.62,
                                                   f.b,
                                                   f.x + f.w * 0.62,
                                                   f.y + f.h * 0.8,
                                                   f.x + f.w * 0.2,
                                                   f.y + f.h * 0.8,
                                                   f.x,
                                                   f.y + f.h * 0.48,
                                                   f.x,
                                                   f.y});
}

// The arc's vertical radius is half the height, so its ends are exactly one diameter apart and it
// forms a half ellipse. Its horizontal radius equals the 48% of the width left free, so the curve
// just reaches the right edge.
std::string flowchart_delay_path(const GeometryBox& box) {
  const Frame f(box);
  return fill_path_template("M {} {} H {} A {} {} 0 0 1 {} {} H {} Z",
                            {f.x, f.y, f.r - f.w * 0.48, f.w * 0.48, f.h * 0.5, f.r - f.w * 0.48, f.b, f.x});
}

// Left open on purpose of shape: with no closing command, a stroke shows three sides and leaves
// the right one free.
std::string left_bracket_path(const GeometryBox& box) {
  const Frame f(box);
  return fill_path_template("M {} {} H {} V {} H {}", {f.r, f.y, f.x, f.b, f.r});
}

// Two open subpaths, each with its own move, so that no line joins the brackets.
std::string bracket_pair_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  // The arm length is a share of the width in 1/100000. The limit of 50000 is half the width,
  // where the arms of the two brackets meet. By default a width of 120 gives arms of about 20.
  const double d = clampv(adjust_or(adjust, "adj", 16667), 0, 50000) * f.w / 100000;
  return fill_path_template("M {} {} H {} V {} H {} M {} {} H {} V {} H {}",
                            {f.x + d, f.y, f.x, f.b, f.x + d, f.r - d, f.y, f.r, f.b, f.r - d});
}

// Each full ellipse is written as two half arcs, because SVG leaves out an arc whose end equals
// its start. The last subpath traces the upper ellipse again.
std::string can_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  // Half the height of the end ellipses. Dividing by 200000 turns the clamped adjustment into 0 to
  // 0.25 of the height, and the floor of 2% keeps the ellipses from collapsing. The default 25000
  // with a height of 80 gives 10.
  const double e = std::max(f.h * 0.02, clampv(adjust_or(adjust, "adj", 25000), 0, 50000) * f.h / 200000);
  const double hw = f.w * 0.5;
  return fill_path_template(
      "M {} {} A {} {} 0 1 0 {} {} A {} {} 0 1 0 {} {} L {} {} A {} {} 0 1 0 {} {} A {} {} 0 1 0 {} {} Z M {} {} A "
      "{} {} 0 1 0 {} {} A {} {} 0 1 0 {} {}",
      {f.x,     f.y + e, hw, e,   f.r,     f.y + e, hw,      e,  f.x, f.y + e, f.x,     f.b - e, hw, e,   f.r,
       f.b - e, hw,      e,  f.x, f.b - e, f.x,     f.y + e, hw, e,   f.r,     f.y + e, hw,      e,  f.x, f.y + e});
}

// The first subpath is the closed silhouette of six corners. The two open ones after it add the
// inner edges that meet at the front face's top right corner.
std::string cube_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  // The depth runs from 12% to 28% of the shorter side, so even an adjustment of 0 leaves a
  // visible top and side. The default 33333 in a 100 by 100 box gives about 17.33.
  const double d = (clampv(adjust_or(adjust, "adj", 33333), 0, 100000) / 100000 * 0.16 + 0.12) * f.ss;
  return fill_path_template("M {} {} L {} {} H {} V {} L {} {} H {} Z M {} {} H {} L {} {} M {} {} V {}",
                            {f.x, f.y + d, f.x + d, f.y, f.r, f.b - d, f.r - d, f.b, f.x, f.x, f.y + d, f.r - d, f.r,
                             f.y, f.r - d, f.y + d, f.b});
}

// Both arcs join the same two points at 58% of the width and both bulge to the left: the outer one
// goes down with sweep flag 0, the inner one comes back up with flag 1.
std::string moon_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  // The inner arc's horizontal radius as a share of the width; a larger one bulges further left.
  // The default 37500 gives 0.1875 + 0.5 = 0.6875. The upper limit of 0.9 is reached at 80000, so
  // higher adjustments change nothing.
  const double k = clampv(clampv(adjust_or(adjust, "adj", 37500), 0, 100000) / 200000 + 0.5, 0.5, 0.9);
  return fill_path_template(
      "M {} {} A {} {} 0 1 0 {} {} A {} {} 0 0 1 {} {} Z",
      {f.x + f.w * 0.58, f.y, f.w * 0.5, f.h * 0.5, f.x + f.w * 0.58, f.b, f.w * k, f.h * 0.53, f.x + f.w * 0.58, f.y});
}

// The top edge is two equal S-curves from left to right, and the bottom edge is the same line
// turned by 180 degrees and drawn from right to left. Some control points lie outside the box, but
// the curves only lean towards them and stay inside.
std::string wave_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  // The wave size goes from 12% to 37% of the height. The default 6000 gives 18%, so 18 for a
  // height of 100.
  const double a = (clampv(adjust_or(adjust, "adj1", 6000), 0, 25000) / 100000 + 0.12) * f.h;
  return fill_path_template(
      "M {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} L {} {} C {} {} {} {} {} {} C {} {} {} {} {} {} Z",
      {f.x,     f.y + a,          f.x + f.w * 0.25, f.y - a,          f.x + f.w * 0.25, f.y + (a + a), f.x + f.w * 0.5,
       f.y + a, f.x + f.w * 0.75, f.y - a,          f.x + f.w * 0.75, f.y + (a + a),    f.r,           f.y + a,
       f.r,     f.b - a,          f.x + f.w * 0.75, f.b + a,          f.x + f.w * 0.75, f.b - (a + a), f.x + f.w * 0.5,
       f.b - a, f.x + f.w * 0.25, f.b + a,          f.x + f.w * 0.25, f.b - (a + a),    f.x,           f.b - a});
}

// Goes clockwise from the top left. The bottom left corner has no flag and stays square. For each
// other corner, the end of the edge before it and the arc must follow the same flag, or the
// outline would get a gap or a slanted edge.
std::string round_corners_path(const GeometryBox& box, bool top_left, bool top_right, bool bottom_right) {
  const Frame f(box);
  const double c = f.ss * 0.1;
  // Yields no text for a square corner; the edge before it has then already run to the full
  // corner.
  auto corner = [&](bool on, double ex, double ey) {
    return on ? fill_path_template("A {} {} 0 0 1 {} {}", {c, c, ex, ey}) : std::string();
  };
  std::string out = "M ";
  append_path_number(out, top_left ? f.x + c : f.x);
  out += ' ';
  append_path_number(out, f.y);
  out += " H ";
  append_path_number(out, top_right ? f.r - c : f.r);
  out += ' ';
  out += corner(top_right, f.r, f.y + c);
  out += " V ";
  append_path_number(out, bottom_right ? f.b - c : f.b);
  out += ' ';
  out += corner(bottom_right, f.r - c, f.b);
  out += " H ";
  append_path_number(out, f.x);
  out += ' ';
  out += " V ";
  append_path_number(out, top_left ? f.y + c : f.y);
  out += ' ';
  out += corner(top_left, f.x + c, f.y);
  out += " Z";
  return out;
}

// Draws a rectangle with a possible wedge place on each side and moves only one of them out to the
// tip. The tip is not clamped, since it normally lies outside the box: by default, in a 100 by 100
// box, it is at about (29.17, 112.5).
std::string wedge_rect_callout_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  const double dx = adjust_or(adjust, "adj1", -20833) * f.w / 100000;
  const double dy = adjust_or(adjust, "adj2", 62500) * f.h / 100000;
  const std::pair<double, double> tip{f.cx + dx, f.cy + dy};
  // Compares the offsets as shares of height and width, so the box's diagonals decide which side
  // gets the wedge. A tie goes to the left or right side. The small minimum avoids a division by
  // zero when the width is zero.
  const bool vertical = std::fabs(dy) > std::fabs(f.h * dx / std::max(f.w, 1e-12));
  // The wedge base covers 2/12 to 5/12 of the side, or 7/12 to 10/12 when the tip lies in the
  // right half; the next line does the same for the lower half.
  const double g1 = dx > 0 ? 7 : 2, g2 = dx > 0 ? 10 : 5;
  const double k1 = dy > 0 ? 7 : 2, k2 = dy > 0 ? 10 : 5;
  const double x1 = f.x + f.w * g1 / 12, x2 = f.x + f.w * g2 / 12;
  const double y1 = f.y + f.h * k1 / 12, y2 = f.y + f.h * k2 / 12;
  // Each wedge vertex starts on a corner of its own base, where it adds no visible shape, so the
  // three sides without the tip stay straight.
  std::pair<double, double> top{x1, f.y}, right{f.r, y1}, bottom{x1, f.b}, left{f.x, y1};
  if (vertical && dy <= 0)
    top = tip;
  else if (vertical)
    bottom = tip;
  else if (dx > 0)
    right = tip;
  else
    left = tip;
  return shape_polygon_path({{f.x, f.y},
                             {x1, f.y},
                             top,
                             {x2, f.y},
                             {f.r, f.y},
                             {f.r, y1},
                             right,
                             {f.r, y2},
                             {f.r, f.b},
                             {x2, f.b},
                             bottom,
                             {x1, f.b},
                             {f.x, f.b},
                             {f.x, y2},
                             left,
                             {f.x, y1}});
}

// Picks the side from the tip's offset, then draws the rounded outline clockwise from the end of
// the top left arc's lower side, with the wedge inserted in that side. The four templates differ
// only in where the wedge comes.
std::string wedge_round_rect_callout_path(const GeometryBox& box, const AdjustValues& adjust) {
  const Frame f(box);
  // The radius is limited to half the shorter side, where neighbouring arcs meet and the straight
  // part between them is gone.
  const double c = clampv(f.ss * adjust_or(adjust, "adj3", 16667) / 100000, 0, f.ss * 0.5);
  const double tx = f.cx + adjust_or(adjust, "adj1", -20833) * f.w / 100000;
  const double ty = f.cy + adjust_or(adjust, "adj2", 62500) * f.h / 100000;
  const double nx = (tx - f.cx) / std::max(f.w, 1e-12);
  const double ny = (ty - f.cy) / std::max(f.h, 1e-12);
  // Limits the wedge centre to [lo, hi]; when rounding makes the ends cross, the lower end.
  auto limit = [](double v, double lo, double hi) { return hi < lo ? lo : std::min(std::max(v, lo), hi); };
  // A tie goes on to the top or bottom branch, unlike in wedge_rect_callout_path, where it goes to
  // the sides.
  if (std::fabs(nx) > std::fabs(ny)) {
    // The wedge centre follows the tip's height but stops where the corner arcs begin.
    const double m = limit(ty, f.y + c, f.b - c);
    // Half the width of the wedge base: at most 10% of the height, and less near a corner so that
    // the base does not pass the box's edge.
    const double e = std::min({f.b - m, m - f.y, f.h * 0.1});
    if (nx < 0) {
      // The left side is drawn last and upwards, so the lower base end m + e comes before the tip
      // and m - e after it. The closing command draws the rest of the side.
      return fill_path_template(
          "M {} {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} "
          "L {} {} L {} {} Z",
          {f.x, f.y + c, c,   c,       f.x + c, f.y, f.r - c, c,       c,     f.r, f.y + c, f.b - c, c,
           c,   f.r - c, f.b, f.x + c, c,       c,   f.x,     f.b - c, m + e, tx,  ty,      f.x,     m - e});
    }
    // The right side is drawn downwards, so the base ends come in the opposite order, m - e first.
    return fill_path_template(
        "M {} {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} L {} {} L {} {} V {} A {} {} 0 0 1 {} {} H {} A {} "
        "{} 0 0 1 {} {} Z",
        {f.x, f.y + c, c,     c,       f.x + c, f.y, f.r - c, c,   c,       f.r, f.y + c, m - e, tx,
         ty,  f.r,     m + e, f.b - c, c,       c,   f.r - c, f.b, f.x + c, c,   c,       f.x,   f.b - c});
  }
  // The same limits along the width. In a 100 by 100 box with default adjustments, m is about
  // 29.17 and e is 10, so the base runs from 19.17 to 39.17.
  const double m = limit(tx, f.x + c, f.r - c);
  const double e = std::min({f.r - m, m - f.x, f.w * 0.1});
  if (ny < 0) {
    return fill_path_template(
        "M {} {} A {} {} 0 0 1 {} {} H {} L {} {} L {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} H {} A {} "
        "{} 0 0 1 {} {} Z",
        {f.x, f.y + c, c,       c,       f.x + c, f.y, m - e,   tx,  ty,      m + e, f.y, f.r - c, c,
         c,   f.r,     f.y + c, f.b - c, c,       c,   f.r - c, f.b, f.x + c, c,     c,   f.x,     f.b - c});
  }
  // Also takes a tip at the exact centre, as ny is then 0. The bottom edge runs from right to
  // left, so m + e comes first.
  return fill_path_template(
      "M {} {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} H {} L {} {} L {} {} H {} A {} {} "
      "0 0 1 {} {} Z",
      {f.x, f.y + c, c,   c,     f.x + c, f.y, f.r - c, c,   c,       f.r, f.y + c, f.b - c, c,
       c,   f.r - c, f.b, m + e, tx,      ty,  m - e,   f.b, f.x + c, c,   c,       f.x,     f.b - c});
}

}  // namespace lq::dml
