// Floor plan symbols: walls of three forms, a window, a room, two staircases, four doors and
// a dimension line. Walls are filled bands of the style's thickness; a door draws its leaf as
// a band along the top edge and its swing as a stroke-only detail.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// Spacing of step lines, and how many a staircase draws at most however long it is.
constexpr double kStepSpacing = 25;
constexpr int kMaxStepLines = 400;

constexpr double kWallThickness = 10;

// The band is centred on the middle line and never thicker than the frame: height 40 and thickness
// 10 fill from 15 to 25 below the top. A window is the same band with a line along its middle.
Outline paint_wall(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double t = clamped_param(style, "wallthickness", kWallThickness, 0, f.h);
  std::vector<std::string> details;
  if (kind == "window") details.push_back(line_path(f.x, f.cy, f.R, f.cy));
  return shape_outline(box_path(f.x, f.cy - t / 2, f.w, t), std::move(details));
}

Outline paint_wall_u(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // The two legs share the width, so each may take at most half, and the top band must fit in the
  // height. At a width of 16 the thickness stops at 8, where the legs meet.
  const double t = clamped_param(style, "wallthickness", kWallThickness, 0, std::min(f.w / 2, f.h));
  return shape_outline(polygon_path({{f.x, f.B},
                                     {f.x, f.y},
                                     {f.R, f.y},
                                     {f.R, f.B},
                                     {f.R - t, f.B},
                                     {f.R - t, f.y + t},
                                     {f.x + t, f.y + t},
                                     {f.x + t, f.B}}));
}

Outline paint_wall_corner(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // The smaller side is the limit because the same thickness is used down the left side and along
  // the top.
  const double t = clamped_param(style, "wallthickness", kWallThickness, 0, f.m);
  return shape_outline(
      polygon_path({{f.x, f.B}, {f.x, f.y}, {f.R, f.y}, {f.R, f.y + t}, {f.x + t, f.y + t}, {f.x + t, f.B}}));
}

Outline paint_room(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double t = at_least_param(style, "wallthickness", kWallThickness, 0);
  // The inner ring runs the other way round, so the nonzero fill leaves the room empty.
  return shape_outline(
      joined_paths({polygon_path({{f.x, f.B}, {f.x, f.y}, {f.R, f.y}, {f.R, f.B}}),
                    polygon_path({{f.x + t, f.y + t}, {f.x + t, f.B - t}, {f.R - t, f.B - t}, {f.R - t, f.y + t}})}));
}

void push_step_lines(std::vector<std::string>& details, const Frame& f, double end) {
  // Counting starts at 1 and the comparison is strict, so no line falls on either end, where the
  // caller draws its own edge. For end = 100 the lines are at 25, 50 and 75; an end of 25 or less
  // gives none.
  for (int n = 1; n <= kMaxStepLines && n * kStepSpacing < end; ++n) {
    const double s = f.x + n * kStepSpacing;
    details.push_back(line_path(s, f.y, s, f.B));
  }
}

Outline paint_stairs(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  std::vector<std::string> details;
  push_step_lines(details, f, f.w);
  details.push_back(line_path(f.x, f.cy, f.R, f.cy));
  details.push_back(polyline_path({{f.R - 25, f.y}, {f.R, f.cy}, {f.R - 25, f.B}}));
  return shape_outline(drawio_rect_path(r), std::move(details));
}

Outline paint_stairs_rest(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The width may exceed the frame, as it is never less than the height or 50. That keeps the
  // landing, half the height, within half the width. A 60 by 80 frame is drawn 80 wide with a
  // landing of 40 and one step line at 25.
  const double width = std::max({f.w, f.h, 50.0}), landing = f.h / 2, end = f.x + width;
  std::vector<std::string> details;
  push_step_lines(details, f, width - landing);
  details.push_back(line_path(f.x, f.cy, end, f.cy));
  details.push_back(polyline_path({{end, f.y}, {end - landing, f.cy}, {end, f.B}}));
  // This line marks where the landing begins. The step lines stop short of it, so it is not drawn
  // twice.
  details.push_back(line_path(end - landing, f.y, end - landing, f.B));
  return shape_outline(box_path(f.x, f.y, width, f.h), std::move(details));
}

Outline paint_door(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The leaf is 5 thick, or less in a lower frame, and the swing starts from its lower edge.
  const double t = std::min(5.0, f.h), top = f.y + t;
  std::vector<std::string> details;
  if (kind == "doorLeft") {
    // The swing is a quarter circle round the hinge at (x, top), ending in a line back to it. Its
    // radius is the door's width, so it reaches top + w whatever the frame's height. The
    // right-hand door mirrors this, which turns the sweep flag to 0.
    details.push_back(
        path_template("M {} {} A {} {} 0 0 1 {} {} L {} {}", {f.R, top, f.w, f.w, f.x, top + f.w, f.x, top}));
  } else if (kind == "doorRight") {
    details.push_back(
        path_template("M {} {} A {} {} 0 0 0 {} {} L {} {}", {f.x, top, f.w, f.w, f.R, top + f.w, f.R, top}));
  } else {
    // Each leaf covers half the width, so the swings reach only half as far down: 40 for a width
    // of 80. They meet at `cx`, where a short line parts the leaves.
    const double half = f.w / 2;
    details.push_back(line_path(f.cx, f.y, f.cx, top));
    details.push_back(
        path_template("M {} {} A {} {} 0 0 1 {} {} L {} {}", {f.cx, top, half, half, f.x, top + half, f.x, top}));
    details.push_back(
        path_template("M {} {} A {} {} 0 0 0 {} {} L {} {}", {f.cx, top, half, half, f.R, top + half, f.R, top}));
  }
  return shape_outline(box_path(f.x, f.y, f.w, t), std::move(details));
}

Outline paint_door_bypass(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // `dx` is a fraction of the width and places the left end of the second panel. The first lies
  // just below the middle line and the second just above, so they can overlap along the wall
  // without touching: with w = 100 and dx = 0.4 they cover 0 to 50 and 40 to 90.
  const double dx = clamped_param(style, "dx", 0.5, 0, 1);
  return shape_outline(joined_paths({box_path(f.x, f.cy - 5, 5, 10), box_path(f.R - 5, f.cy - 5, 5, 10),
                                     box_path(f.x, f.cy, f.w / 2, 5), box_path(f.x + dx * f.w, f.cy - 5, f.w / 2, 5)}));
}

Outline paint_dimension(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double s = at_least_param(style, "strokewidth", 1, 0);
  // Half the stroke width moves the arrow tips in from the side lines and lifts the dimension
  // line, so that the arrowheads end exactly on the bottom edge. For a stroke of 2, a = 1, the
  // line is 6 above the bottom, and the heads are 12 long and reach 6 up and down.
  const double a = s / 2, yd = f.B - 5 - a, k = 5 + a, len = 10 + s;
  return shape_outline(
      {},
      {line_path(f.x, f.y, f.x, f.B), line_path(f.R, f.y, f.R, f.B), line_path(f.x + a, yd, f.R - a, yd),
       polyline_path({{f.x + a + len, yd - k}, {f.x + a, yd}, {f.x + a + len, yd + k}}),
       polyline_path({{f.R - a - len, yd - k}, {f.R - a, yd}, {f.R - a - len, yd + k}})},
      false);
}

// `doorDouble` is not tested by name in paint_door; it relies on the final branch, so a further
// door kind needs its own test before that.
constexpr std::array<NamedPainterRow, 12> kFloorPlanShapesRows = {{
    {"wall", paint_wall},
    {"wallU", paint_wall_u},
    {"wallCorner", paint_wall_corner},
    {"window", paint_wall},
    {"room", paint_room},
    {"stairs", paint_stairs},
    {"stairsRest", paint_stairs_rest},
    {"doorLeft", paint_door},
    {"doorRight", paint_door},
    {"doorDouble", paint_door},
    {"doorBypass", paint_door_bypass},
    {"dimension", paint_dimension},
}};

}  // namespace

std::span<const NamedPainterRow> floor_plan_rows() { return kFloorPlanShapesRows; }

}  // namespace lq::drawio
