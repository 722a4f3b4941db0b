// Flowchart symbols and the general shapes drawn like them: predefined process, document,
// stacked documents, punched tape, stored data, display, delay, collate, extract, merge,
// manual input, loop limit, off-page reference, internal and direct-access storage, note,
// card, cube, speech bubble and envelope.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// The two inner lines sit d in from each side and span y to B whichever outline is chosen, so the
// rounded flag changes the body alone. With w = 120 and a relative size of 0.1, d is 12 and the
// lines stand at x + 12 and R - 12. At the relative limit of 0.5 they coincide in the middle.
Outline paint_process(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // A fixed inset is in page units and deliberately unbounded; the relative one is a fraction
  // of the width.
  const double d = style_flag(style, "fixedsize") ? style_number_or(style, "size", 20)
                                                  : f.w * clamped_param(style, "size", 0.1, 0, 0.5);
  std::string outline;
  if (style_flag(style, "rounded")) {
    const double radius = rounded_corner_radius(style, f.w, f.h);
    outline = rounded_rect_path(r, radius, radius);
  } else {
    outline = drawio_rect_path(r);
  }
  return shape_outline(std::move(outline),
                       {line_path(f.x + d, f.y, f.x + d, f.B), line_path(f.R - d, f.y, f.R - d, f.B)});
}

// The wavy edge is two quadratic curves around the level B - dy / 2. A quadratic bulges half as
// far as its control point, so controls 0.9 * dy off that level bend the curve by 0.45 * dy and
// keep it above B. For h = 60 and size 0.3, dy is 18: the level is B - 9, the controls are B -
// 25.2 and B + 7.2, and the curve turns at B - 17.1 and B - 0.9.
Outline paint_document(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dy = f.h * clamped_param(style, "size", 0.3, 0, 1);
  return shape_outline(path_template("M {} {} L {} {} L {} {} Q {} {} {} {} Q {} {} {} {} Z",
                                     {f.x, f.y, f.R, f.y, f.R, f.B - dy / 2, f.x + 0.75 * f.w, f.B - 1.4 * dy, f.cx,
                                      f.B - dy / 2, f.x + 0.25 * f.w, f.B + 0.4 * dy, f.x, f.B - dy / 2}));
}

// The front sheet is the body, and the two sheets behind it are open polylines that each start on
// the top edge of the sheet in front, so no hidden edge is drawn. No style key affects the step d:
// an f.m of 60 gives 6, while 200 would give 20 and is capped at 8.
Outline paint_multi_document(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double d = std::min(0.1 * f.m, 8.0);
  return shape_outline(box_path(f.x, f.y + 2 * d, f.w - 2 * d, f.h - 2 * d),
                       {polyline_path({{f.x + d, f.y + 2 * d}, {f.x + d, f.y + d}, {f.R - d, f.y + d}, {f.R - d, f.B}}),
                        polyline_path({{f.x + 2 * d, f.y + d}, {f.x + 2 * d, f.y}, {f.R, f.y}, {f.R, f.B - 2 * d}})});
}

// The top wave runs left to right and the bottom one right to left, yet both sag in the left half
// and rise in the right half. The strip therefore has the constant thickness h - dy: for h = 60
// and size 0.4, dy is 24 and the strip is 36 thick. Changing a control point on one edge needs the
// matching change on the other.
Outline paint_tape(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dy = f.h * clamped_param(style, "size", 0.4, 0, 0.5);
  return shape_outline(
      path_template("M {} {} Q {} {} {} {} Q {} {} {} {} L {} {} Q {} {} {} {} Q {} {} {} {} Z", {f.x,
                                                                                                  f.y + dy / 2,
                                                                                                  f.x + 0.25 * f.w,
                                                                                                  f.y + 1.4 * dy,
                                                                                                  f.cx,
                                                                                                  f.y + dy / 2,
                                                                                                  f.x + 0.75 * f.w,
                                                                                                  f.y - 0.4 * dy,
                                                                                                  f.R,
                                                                                                  f.y + dy / 2,
                                                                                                  f.R,
                                                                                                  f.B - dy / 2,
                                                                                                  f.x + 0.75 * f.w,
                                                                                                  f.B - 1.4 * dy,
                                                                                                  f.cx,
                                                                                                  f.B - dy / 2,
                                                                                                  f.x + 0.25 * f.w,
                                                                                                  f.B + 0.4 * dy,
                                                                                                  f.x,
                                                                                                  f.B - dy / 2}));
}

Outline paint_cylinder(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // Here size is a length, not a fraction of the height. The limit h / 2 brings a size of 15 down
  // to 10 when h is 20.
  return cylinder_outline(f, clamped_param(style, "size", 15, 0, f.h / 2));
}

// The right side is one quadratic curve whose control point lies on R, so the drawn edge gets only
// halfway there. With w = 100 and size 0.25, dx is 25 and the curve peaks at R - 12.5. At the
// limit of 0.5 the straight top and bottom edges shrink to nothing.
Outline paint_display(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dx = f.w * clamped_param(style, "size", 0.25, 0, 0.5);
  return shape_outline(
      path_template("M {} {} L {} {} L {} {} Q {} {} {} {} L {} {} Z",
                    {f.x, f.cy, f.x + dx, f.y, f.R - dx, f.y, f.R, f.cy, f.R - dx, f.B, f.x + dx, f.B}));
}

// The arc's radii are half the width and half the height, and its end points lie h apart, so it is
// exactly half an ellipse centred on (cx, cy). The sweep flag of 1 makes it bulge to the right; 0
// would fold it back over the body.
Outline paint_delay(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(path_template("M {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} Z",
                                     {f.x, f.y, f.cx, f.y, f.w / 2, f.h / 2, f.cx, f.B, f.x, f.B}));
}

// Both triangles are subpaths of one path, so they are filled and stroked as a single body. They
// touch only at (cx, cy), which makes their opposite drawing directions harmless to the fill.
Outline paint_collate(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(path_template("M {} {} L {} {} L {} {} Z M {} {} L {} {} L {} {} Z",
                                     {f.x, f.y, f.R, f.y, f.cx, f.cy, f.x, f.B, f.R, f.B, f.cx, f.cy}));
}

Outline paint_extract(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(polygon_path({{f.cx, f.y}, {f.R, f.B}, {f.x, f.B}}));
}

Outline paint_merge(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(polygon_path({{f.x, f.y}, {f.R, f.y}, {f.cx, f.B}}));
}

// The size is the drop of the left corner as a length. At its limit h the left side has no length
// left and the body becomes a triangle.
Outline paint_manual_input(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dy = clamped_param(style, "size", 30, 0, f.h);
  return shape_outline(polygon_path({{f.x, f.y + dy}, {f.R, f.y}, {f.R, f.B}, {f.x, f.B}}));
}

Outline paint_loop_limit(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The same s is used across and down, so both corners are cut at 45 degrees. It follows f.m up
  // to a cap of 20: an f.m of 60 gives 12, and 150 gives 20 instead of 30.
  const double s = std::min(0.2 * f.m, 20.0);
  return shape_outline(
      polygon_path({{f.x + s, f.y}, {f.R - s, f.y}, {f.R, f.y + s}, {f.R, f.B}, {f.x, f.B}, {f.x, f.y + s}}));
}

// The size is the share of the height taken by the point. At 1 the straight sides vanish and the
// outline is the same triangle that paint_merge draws.
Outline paint_off_page_connector(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dy = f.h * clamped_param(style, "size", 0.25, 0, 1);
  return shape_outline(polygon_path({{f.x, f.y}, {f.R, f.y}, {f.R, f.B - dy}, {f.cx, f.B}, {f.x, f.B - dy}}));
}

Outline paint_internal_storage(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // Bounded above only: a negative offset moves the line outside the left or top edge.
  const double dx = at_most_param(style, "dx", 20, f.w);
  const double dy = at_most_param(style, "dy", 20, f.h);
  // The rectangle is the body and the two lines are details, each running the full length of the
  // shape. A dx of 20 with w = 12 is cut to 12, which lays the vertical line on the right edge.
  return shape_outline(drawio_rect_path(r),
                       {line_path(f.x + dx, f.y, f.x + dx, f.B), line_path(f.x, f.y + dy, f.R, f.y + dy)});
}

// Both ends bow to the left by dx, since each control point is 2 * dx away from the ends of its
// curve. The left curve just reaches x and the right one reaches R - dx, so the shape is w - dx
// wide at every height: 90 for w = 100 and size 0.1.
Outline paint_data_storage(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double dx = f.w * clamped_param(style, "size", 0.1, 0, 0.5);
  return shape_outline(path_template(
      "M {} {} L {} {} Q {} {} {} {} L {} {} Q {} {} {} {} Z",
      {f.x + dx, f.y, f.R, f.y, f.R - 2 * dx, f.cy, f.R, f.B, f.x + dx, f.B, f.x - dx, f.cy, f.x + dx, f.y}));
}

Outline paint_note(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double s = clamped_param(style, "size", 15, 0, f.m);
  // The diagonal of the folded corner already belongs to the body, so the detail adds only the
  // other two sides of the flap.
  return shape_outline(polygon_path({{f.x, f.y}, {f.R - s, f.y}, {f.R, f.y + s}, {f.R, f.B}, {f.x, f.B}}),
                       {polyline_path({{f.R - s, f.y}, {f.R - s, f.y + s}, {f.R, f.y + s}})});
}

Outline paint_card(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double s = clamped_param(style, "size", 30, 0, f.m / 2);
  return shape_outline(polygon_path({{f.x + s, f.y}, {f.R, f.y}, {f.R, f.B}, {f.x, f.B}, {f.x, f.y + s}}));
}

// The body is the whole silhouette. The details add the three inner edges, which meet at (R - s, y
// + s), the corner shared by the front, top and side faces. The front face is the lower left
// rectangle, and s is the depth in both directions.
Outline paint_cube(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double s = clamped_param(style, "size", 20, 0, f.m / 2);
  return shape_outline(
      polygon_path({{f.x, f.y + s}, {f.x + s, f.y}, {f.R, f.y}, {f.R, f.B - s}, {f.R - s, f.B}, {f.x, f.B}}),
      {polyline_path({{f.x, f.y + s}, {f.R - s, f.y + s}, {f.R, f.y}}),
       polyline_path({{f.R - s, f.y + s}, {f.R - s, f.B}})});
}

Outline paint_callout(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double size = clamped_param(style, "size", 0.3, 0, 1);
  const double position = clamped_param(style, "position", 0.5, 0, 1);
  const double base = clamped_param(style, "base", 0.2, 0, 1);
  // The size is a share of the height, while position and base are shares of the width, and base
  // is halved because hb is measured to each side. With w = 120, h = 80 and the defaults, yb is B
  // - 24, tx is x + 60 and hb is 12.
  const double yb = f.B - f.h * size, tx = f.x + f.w * position, hb = base * f.w / 2;
  return shape_outline(pointer_bubble_path(f, yb, tx, hb));
}

Outline paint_message(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(drawio_rect_path(r), {polyline_path({{f.x, f.y}, {f.cx, f.cy}, {f.R, f.y}})});
}

// The array length is written by hand. An extra row fails to compile, but a length larger than the
// list leaves empty rows at the end, so change both together.
constexpr std::array<NamedPainterRow, 20> kFlowchartShapesRows = {{
    {"process", paint_process},
    {"document", paint_document},
    {"multiDocument", paint_multi_document},
    {"tape", paint_tape},
    {"cylinder", paint_cylinder},
    {"display", paint_display},
    {"delay", paint_delay},
    {"collate", paint_collate},
    {"extract", paint_extract},
    {"merge", paint_merge},
    {"manualInput", paint_manual_input},
    {"loopLimit", paint_loop_limit},
    {"offPageConnector", paint_off_page_connector},
    {"internalStorage", paint_internal_storage},
    {"dataStorage", paint_data_storage},
    {"note", paint_note},
    {"card", paint_card},
    {"cube", paint_cube},
    {"callout", paint_callout},
    {"message", paint_message},
}};

}  // namespace

// The painters are local to this source, so this span is how other code reaches them. It views a
// constant with static storage and stays valid for the whole run.
std::span<const NamedPainterRow> flowchart_shape_rows() { return kFlowchartShapesRows; }

}  // namespace lq::drawio
