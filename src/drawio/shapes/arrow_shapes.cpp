// Block arrows drawn as vertices, all pointing right (direction and rotation turn them on
// the shape transform): single and double arrow, two-way, stylised, jump-in and U-turn.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// Two table rows share this painter, and the kind decides whether the left end is a second head or
// a flat tail. Both style values are fractions, so the arrow scales with its box.
Outline paint_single_arrow(std::string_view kind, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const bool both_ends = kind == "doubleArrow";
  // Two heads share the width, so each may take at most half of it.
  const double hl = f.w * clamped_param(style, "arrowsize", 0.25, 0, both_ends ? 0.5 : 1);
  // This is half the shaft's thickness, measured from the centre line. With f.w 100, f.h 40 and
  // the defaults, a single arrow has a head 25 long and a shaft 20 thick.
  const double t = f.h * clamped_param(style, "arrowwidth", 0.5, 0, 1) / 2;
  if (both_ends) {
    return shape_outline(polygon_path({{f.x, f.cy},
                                       {f.x + hl, f.y},
                                       {f.x + hl, f.cy - t},
                                       {f.R - hl, f.cy - t},
                                       {f.R - hl, f.y},
                                       {f.R, f.cy},
                                       {f.R - hl, f.B},
                                       {f.R - hl, f.cy + t},
                                       {f.x + hl, f.cy + t},
                                       {f.x + hl, f.B}}));
  }
  return shape_outline(polygon_path({{f.x, f.cy - t},
                                     {f.R - hl, f.cy - t},
                                     {f.R - hl, f.y},
                                     {f.R, f.cy},
                                     {f.R - hl, f.B},
                                     {f.R - hl, f.cy + t},
                                     {f.x, f.cy + t}}));
}

// Here dy is a fraction of the height, but dx is a length in drawing units, the depth of each
// head. The unnamed first parameter is there because the painters in the table share one
// signature.
Outline paint_two_way_arrow(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double t = clamped_param(style, "dy", 0.5, 0, 1) * f.h / 2;
  const double dx = clamped_param(style, "dx", 0.5, 0, f.w);
  return shape_outline(polygon_path({{f.x + dx, f.cy - t},
                                     {f.R - dx, f.cy - t},
                                     {f.R - dx, f.y},
                                     {f.R, f.cy},
                                     {f.R - dx, f.B},
                                     {f.R - dx, f.cy + t},
                                     {f.x + dx, f.cy + t},
                                     {f.x + dx, f.B},
                                     {f.x, f.cy},
                                     {f.x + dx, f.y}}));
}

// Both feather and dy are insets from the top and bottom edges, at the tail and at the head, so
// larger values make the shaft thinner. At 0.5 and f.h 40 each inset is 10. With a notch of 0 the
// three tail points lie on one vertical line and the tail is flat.
Outline paint_stylised_arrow(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dy = clamped_param(style, "dy", 0.5, 0, 1);
  const double dx = clamped_param(style, "dx", 0.5, 0, f.w);
  const double notch = clamped_param(style, "notch", 0, 0, f.w);
  const double feather = clamped_param(style, "feather", 0.5, 0, 1);
  // The barbs sit a fixed 10 units behind the point where the shaft meets the head, whatever the
  // size of the shape, which gives the head its swept-back look.
  const double head = f.R - dx, barb = head - 10;
  return shape_outline(polygon_path({{f.x, f.y + feather * f.h / 2},
                                     {head, f.y + dy * f.h / 2},
                                     {barb, f.y},
                                     {f.R, f.cy},
                                     {barb, f.B},
                                     {head, f.B - dy * f.h / 2},
                                     {f.x, f.B - feather * f.h / 2},
                                     {f.x + notch, f.cy}}));
}

// The head sits at the top right, and the shaft curves down to a single point at the bottom left.
// Its two edges are elliptical arcs with the same horizontal radius, and they end 2 * dy apart at
// the head. With f.h 100, a head height of 40 and dy 5, the vertical radii are 75 and 85. The
// sweep flags differ because the second arc is drawn on the way back.
Outline paint_jump_in_arrow(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double ah = clamped_param(style, "arrowhead", 40, 0, f.h);
  const double dx = clamped_param(style, "dx", 0.5, 0, f.w);
  const double dy = at_least_param(style, "dy", 0.5, 0);
  const double hx = f.R - dx, my = f.y + ah / 2;
  return shape_outline(path_template("M {} {} L {} {} L {} {} L {} {} A {} {} 0 0 0 {} {} A {} {} 0 0 1 {} {} Z",
                                     {hx, f.y, f.R, my, hx, f.y + ah, hx, my + dy, f.w - dx, f.B - my - dy, f.x, f.B,
                                      f.w - dx, f.B - my + dy, hx, my - dy}));
}

Outline paint_u_turn_arrow(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double ah = clamped_param(style, "arrowhead", 40, 0, f.h);
  const double dy = at_least_param(style, "dy", 0.5, 0);
  const double dx2 = at_least_param(style, "dx2", 20, 0);
  // The radii differ by 2 * dy, the thickness of the band, and each is half the distance between
  // the arc's ends. With f.h 100, a head height of 40 and dy 5 they are 42.5 and 32.5, spanning 85
  // and 65. A change to one term has to be matched in the path below.
  const double ro = f.h / 2 - ah / 4 + dy / 2, ri = f.h / 2 - ah / 4 - 1.5 * dy;
  // Placing the centre one outer radius in makes the bend touch the left side. The lower arm never
  // ends left of that centre, even in a narrow box.
  const double xc = f.x + ro, xe = std::max(f.R, xc);
  return shape_outline(path_template(
      "M {} {} L {} {} L {} {} L {} {} A {} {} 0 0 0 {} {} L {} {} L {} {} L {} {} A {} {} 0 0 1 {} {} Z",
      {xc, f.y, xc + dx2, f.y + ah / 2, xc, f.y + ah, xc, f.y + ah / 2 + dy, ri, ri, xc, f.B - 2 * dy, xe, f.B - 2 * dy,
       xe, f.B, xc,       f.B,          ro, ro,       xc, f.y + ah / 2 - dy}));
}

// The array size is written out, so a new row also needs a higher count.
constexpr std::array<NamedPainterRow, 6> kArrowShapesRows = {{
    {"singleArrow", paint_single_arrow},
    {"doubleArrow", paint_single_arrow},
    {"twoWayArrow", paint_two_way_arrow},
    {"stylisedArrow", paint_stylised_arrow},
    {"jumpInArrow", paint_jump_in_arrow},
    {"uTurnArrow", paint_u_turn_arrow},
}};

}  // namespace

std::span<const NamedPainterRow> arrow_shape_rows() { return kArrowShapesRows; }

}  // namespace lq::drawio
