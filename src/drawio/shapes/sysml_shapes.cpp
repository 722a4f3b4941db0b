// SysML symbols: ports, pins and item flows on block or action bodies, the parametric
// diagram and composite state frames, the call-behaviour action with its rake, the flow
// final, the accept-event action and the activity parameter node. Pins, ports and the rake
// have fixed sizes in page units and may reach outside a small rectangle.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// The action bodies of this family are rounded with radius 10 (bounded by the box).
std::string body_path(double a, double b, double c, double d) { return rounded_box_path(a, b, c, d, 10); }

// A 20 x 20 pin or port whose centre is at height mid.
std::string pin_path(double left, double mid) { return box_path(left, mid - 10, 20, 20); }

Outline paint_port(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The body is inset by a twentieth on each side: a width of 100 gives a box from 5 to 95.
  return shape_outline(box_path(f.x + 0.05 * f.w, f.y, 0.9 * f.w, f.h));
}

Outline paint_parametric_diagram(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  std::vector<std::string> details;
  // At a height of 80 the pins cover 10 to 30 and 50 to 70. At 60 or less the body is drawn
  // without pins.
  if (f.h > 60) details = {pin_path(f.x, f.y + 0.25 * f.h), pin_path(f.x, f.y + 0.75 * f.h)};
  return shape_outline(body_path(f.x, f.y, f.w, f.h), std::move(details));
}

Outline paint_composite_state(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // The separator lies one and a half font sizes below the top, 18 units for the default of 12.
  // The min holds it at the bottom edge when the box is lower than that.
  const double yl = f.y + std::min(1.5 * style_number_or(style, "fontsize", 12), f.h);
  return shape_outline(body_path(f.x, f.y, f.w, f.h), {line_path(f.x, yl, f.R, yl)});
}

// The left kind, the right kind and, for any other name, both sides are handled here;
// sysmlIsControl relies on that last case. The body gives up 10 units for each tab, so a width of
// 100 with two tabs leaves it 10 to 90.
Outline paint_object_flow(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const std::string left = box_path(f.x, f.cy - 10, 10, 20), right = box_path(f.R - 10, f.cy - 10, 10, 20);
  if (kind == "sysmlObjectFlowLeft")
    return shape_outline(joined_paths({left, body_path(f.x + 10, f.y, f.w - 10, f.h)}));
  if (kind == "sysmlObjectFlowRight") return shape_outline(joined_paths({body_path(f.x, f.y, f.w - 10, f.h), right}));
  return shape_outline(joined_paths({left, body_path(f.x + 10, f.y, f.w - 20, f.h), right}));
}

Outline paint_item_flow_side(std::string_view kind, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const bool left = kind == "sysmlItemFlowLeft";
  std::string out = left ? box_path(f.x + 10, f.y, f.w - 10, f.h) : box_path(f.x, f.y, f.w - 10, f.h);
  // Pins are 20 wide and the body edge is set in by 10, so each pin straddles the edge, half
  // outside the body and half over it. They are appended after the body in the same path.
  for (double fraction : {0.25, 0.5, 0.75}) append_path(out, pin_path(left ? f.x : f.R - 20, f.y + fraction * f.h));
  return shape_outline(std::move(out));
}

// The side named by "flowdir" is moved in by 10 units to make room for half a pin. Only the exact
// letters n, s, e and w count; anything else gives the plain rectangle.
Outline paint_item_flow(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const std::string direction = style_string_or(style, "flowdir", "");
  if (direction == "n")
    return shape_outline(joined_paths({box_path(f.x, f.y + 10, f.w, f.h - 10), pin_path(f.cx - 10, f.y + 10)}));
  if (direction == "s")
    return shape_outline(joined_paths({box_path(f.x, f.y, f.w, f.h - 10), pin_path(f.cx - 10, f.B - 10)}));
  if (direction == "e")
    return shape_outline(joined_paths({box_path(f.x, f.y, f.w - 10, f.h), pin_path(f.R - 20, f.cy)}));
  if (direction == "w")
    return shape_outline(joined_paths({box_path(f.x + 10, f.y, f.w - 10, f.h), pin_path(f.x, f.cy)}));
  return shape_outline(drawio_rect_path(r));
}

Outline paint_call_behaviour(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  std::vector<std::string> details;
  // The rake reaches 30 units in from the right and from the bottom, so a box of 30 or less in
  // height, or 40 or less in width, goes without it.
  if (f.w > 40 && f.h > 30) {
    details = {line_path(f.R - 20, f.B - 30, f.R - 20, f.B - 10),
               polyline_path({{f.R - 30, f.B - 10}, {f.R - 30, f.B - 20}, {f.R - 10, f.B - 20}, {f.R - 10, f.B - 10}})};
  }
  return shape_outline(body_path(f.x, f.y, f.w, f.h), std::move(details));
}

Outline paint_flow_final(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // A diagonal meets an ellipse at 0.5 - 0.5 / sqrt(2), about 0.146 of each side. The values 0.145
  // and 0.855 therefore end the cross practically on the outline at any aspect ratio.
  const double a = 0.145, b = 0.855;
  return shape_outline(ellipse_path(r), {line_path(f.x + a * f.w, f.y + a * f.h, f.x + b * f.w, f.y + b * f.h),
                                         line_path(f.x + b * f.w, f.y + a * f.h, f.x + a * f.w, f.y + b * f.h)});
}

Outline paint_accept_event(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The notch depth follows the height only, so a tall narrow shape notches past its right edge.
  return shape_outline(polygon_path({{f.x, f.y}, {f.R, f.y}, {f.R, f.B}, {f.x, f.B}, {f.x + 0.3 * f.h, f.cy}}));
}

Outline paint_parameter_node(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  std::string out =
      joined_paths({pin_path(f.x, f.y + 0.35 * f.h), pin_path(f.x, f.y + 0.65 * f.h), pin_path(f.R - 20, f.cy)});
  const double tw = std::min(f.w, 50.0);
  // The title tab starts at x + 10 and its bevel begins at tw - 10, so it has a lower edge only
  // when tw is above 20. Its width stops growing at 50.
  if (tw > 20) {
    append_path(
        out,
        polygon_path(
            {{f.x + 10, f.y + 20}, {f.x + tw - 10, f.y + 20}, {f.x + tw, f.y + 10}, {f.x + tw, f.y}, {f.x + 10, f.y}}));
  }
  // The two brackets leave the middle of the frame open: a width of 300 gives 105 and 195. The
  // minimum of 70 carries the left bracket past the title tab, and the cap at w - 10 keeps the
  // right one from starting beyond its own upright.
  const double xl = f.x + std::max(0.35 * f.w, 70.0), xr = f.x + std::min(0.65 * f.w, f.w - 10);
  return shape_outline(std::move(out), {polyline_path({{xl, f.B}, {f.x + 10, f.B}, {f.x + 10, f.y}, {xl, f.y}}),
                                        polyline_path({{xr, f.B}, {f.R - 10, f.B}, {f.R - 10, f.y}, {xr, f.y}})});
}

// Painters that serve several rows tell them apart by the kind string, so renaming a row also
// means changing the comparison in its painter.
constexpr std::array<NamedPainterRow, 13> kSysmlShapesRows = {{
    {"sysmlPort", paint_port},
    {"sysmlParametricDiagram", paint_parametric_diagram},
    {"sysmlCompositeState", paint_composite_state},
    {"sysmlObjectFlowLeft", paint_object_flow},
    {"sysmlObjectFlowRight", paint_object_flow},
    {"sysmlItemFlowLeft", paint_item_flow_side},
    {"sysmlItemFlowRight", paint_item_flow_side},
    {"sysmlItemFlow", paint_item_flow},
    {"sysmlCallBehaviour", paint_call_behaviour},
    {"sysmlFlowFinal", paint_flow_final},
    {"sysmlIsControl", paint_object_flow},
    {"sysmlAcceptEvent", paint_accept_event},
    {"sysmlParameterNode", paint_parameter_node},
}};

}  // namespace

std::span<const NamedPainterRow> sysml_shape_rows() { return kSysmlShapesRows; }

}  // namespace lq::drawio
