// Modelling notations: the UML frame, state, lifeline, destruction mark, required and
// provided interfaces, component and module symbols and the package folder; the ER entity
// and relationship; the BPMN task and data object; the data-flow data store. Also the UML
// frame's title box, in which the vertex renderer places the frame's label.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// Shared by the state and the lifeline head, so both follow the "rounded" flag in the same way.
std::string maybe_rounded(const ShapeRect& box, const DrawioStyle& style) {
  if (!style_flag(style, "rounded")) return drawio_rect_path(box);
  const double radius = rounded_corner_radius(style, box.width, box.height);
  return rounded_rect_path(box, radius, radius);
}

// Only the right and lower edges of the title box are drawn, since the other two lie on the frame
// itself. The size comes from uml_frame_label_rect, so the drawn box and the label area cannot
// drift apart.
Outline paint_uml_frame(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const ShapeRect title = uml_frame_label_rect(r, style);
  return shape_outline(
      drawio_rect_path(r),
      {polyline_path({{f.x + title.width, f.y}, {f.x + title.width, f.y + title.height}, {f.x, f.y + title.height}})});
}

// The mere presence of "umlstateconnection" moves the body 10 units to the right; its value is not
// looked at. The right edge stays in place unless the cell is narrower than 10, where the width is
// held at 0.
Outline paint_uml_state(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  // A state with a connection point leaves room for it on the left.
  const ShapeRect body =
      style_value(style, "umlstateconnection") ? ShapeRect{r.x + 10, r.y, std::max(r.width - 10, 0.0), r.height} : r;
  return shape_outline(maybe_rounded(body, style));
}

Outline paint_uml_lifeline(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // The head is at most as high as the shape. At that limit the lifeline below it has zero length.
  const double hh = clamped_param(style, "size", 40, 0, f.h);
  return shape_outline(maybe_rounded(ShapeRect{f.x, f.y, f.w, hh}, style), {line_path(f.cx, f.y + hh, f.cx, f.B)});
}

Outline paint_uml_destroy(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  // The cross consists of two details with an empty outline, so there is nothing to fill.
  return shape_outline({}, {line_path(f.R, f.y, f.x, f.B), line_path(f.x, f.y, f.R, f.B)}, false);
}

Outline paint_required_interface(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(
      {}, {path_template("M {} {} Q {} {} {} {} Q {} {} {} {}", {f.x, f.y, f.R, f.y, f.R, f.cy, f.R, f.B, f.x, f.B})},
      false);
}

Outline paint_lollipop(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // The stick starts at the lower edge of the circle, so the clamped diameter sets both the circle
  // and where the line begins.
  const double d = clamped_param(style, "size", 10, 0, f.m);
  return shape_outline(ellipse_box_path(f.cx - d / 2, f.y, d, d), {line_path(f.cx, f.y + d, f.cx, f.B)});
}

// The right half of one jetty, from the body's edge out to the jetty's full width.
std::string jetty_path(double bx, double outer, double top, double height) {
  // The path is left open at bx. Together with the left half in the body's outline it forms a full
  // rectangle, with no line across its middle.
  return polyline_path({{bx, top}, {outer, top}, {outer, top + height}, {bx, top + height}});
}

Outline paint_component(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double jw = clamped_param(style, "jettywidth", 32, 0, f.w);
  const double jh = clamped_param(style, "jettyheight", 12, 0, f.h);
  // The jetties are centred at 0.3 and 0.7 of the height and stick out by half their width. At a
  // height of 100 with the default 12 they cover 24 to 36 and 64 to 76.
  const double bx = f.x + jw / 2, c1 = f.y + 0.3 * f.h, c2 = f.y + 0.7 * f.h;
  // The points go round the body from the top left, then climb the left side from the lower jetty
  // to the upper one. That order keeps the outline a single polygon that can be filled in one go.
  return shape_outline(polygon_path({{bx, f.y},
                                     {f.R, f.y},
                                     {f.R, f.B},
                                     {bx, f.B},
                                     {bx, c2 + jh / 2},
                                     {f.x, c2 + jh / 2},
                                     {f.x, c2 - jh / 2},
                                     {bx, c2 - jh / 2},
                                     {bx, c1 + jh / 2},
                                     {f.x, c1 + jh / 2},
                                     {f.x, c1 - jh / 2},
                                     {bx, c1 - jh / 2}}),
                       {jetty_path(bx, f.x + jw, c1 - jh / 2, jh), jetty_path(bx, f.x + jw, c2 - jh / 2, jh)});
}

Outline paint_module(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double jw = clamped_param(style, "jettywidth", 20, 0, f.w);
  const double jh = clamped_param(style, "jettyheight", 10, 0, f.h);
  const double bx = f.x + jw / 2;
  // The first jetty starts one jetty height below the top, and the second leaves a gap of one
  // jetty height: with h 100 and jh 10 they start at 10 and 30.
  const double t1 = std::max(f.y + std::min(jh, f.h - jh), f.y);
  // In a low box the second jetty is pushed up to end at B, but never above the first. With h 25
  // and jh 10 they start at 10 and 15; with h 15 both start at 5.
  const double t2 = std::max(std::min(t1 + 2 * jh, f.B - jh), t1);
  return shape_outline(polygon_path({{bx, f.y},
                                     {f.R, f.y},
                                     {f.R, f.B},
                                     {bx, f.B},
                                     {bx, t2 + jh},
                                     {f.x, t2 + jh},
                                     {f.x, t2},
                                     {bx, t2},
                                     {bx, t1 + jh},
                                     {f.x, t1 + jh},
                                     {f.x, t1},
                                     {bx, t1}}),
                       {jetty_path(bx, f.x + jw, t1, jh), jetty_path(bx, f.x + jw, t2, jh)});
}

Outline paint_folder(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const ShapeRect tab = folder_tab_rect(r, style);
  const double tab_right = tab.x + tab.width, tab_bottom = tab.y + tab.height;
  // The tab and the body form one polygon. Starting at tab.x instead of the left side lets the tab
  // stand away from the left corner.
  return shape_outline(polygon_path({{tab.x, f.y},
                                     {tab_right, f.y},
                                     {tab_right, tab_bottom},
                                     {f.R, tab_bottom},
                                     {f.R, f.B},
                                     {f.x, f.B},
                                     {f.x, tab_bottom},
                                     {tab.x, tab_bottom}}));
}

// A missing "buttonstyle" reads as "round". Any value other than "dblFrame" and "rect" also ends
// in the rounded box with radius 10.
Outline paint_er_entity(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  if (style_string_or(style, "buttonstyle", "") == "dblFrame") {
    const double i = 0.1 * f.m;
    return shape_outline(drawio_rect_path(r), {box_path(f.x + i, f.y + i, f.w - 2 * i, f.h - 2 * i)});
  }
  if (style_string_or(style, "buttonstyle", "round") == "rect") return shape_outline(drawio_rect_path(r));
  return shape_outline(rounded_rect_path(r, 10, 10));
}

Outline paint_er_has(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  std::vector<std::string> details;
  if (style_string_or(style, "buttonstyle", "") == "dblFrame") {
    // Pulling each tip in by a tenth scales the diamond to 0.8 about its centre, so the inner
    // edges run parallel to the outer ones.
    details.push_back(polygon_path(
        {{f.x + 0.1 * f.w, f.cy}, {f.cx, f.y + 0.1 * f.h}, {f.R - 0.1 * f.w, f.cy}, {f.cx, f.B - 0.1 * f.h}}));
  }
  return shape_outline(polygon_path({{f.x, f.cy}, {f.cx, f.y}, {f.R, f.cy}, {f.cx, f.B}}), std::move(details));
}

Outline paint_bpmn_task(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  if (style_string_or(style, "rectstyle", "") == "square") return shape_outline(drawio_rect_path(r));
  // The bound is half of f.m, whatever "size" asks for; a "square" rectstyle returns before the
  // size is read.
  const double radius = clamped_param(style, "size", 10, 0, f.m / 2);
  return shape_outline(rounded_rect_path(r, radius, radius));
}

Outline paint_bpmn_data(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double s = clamped_param(style, "size", 15, 0, f.m);
  // The crease of the folded corner is a separate detail. The outline cuts straight across the
  // corner, so the two together form the fold triangle.
  std::vector<std::string> details{polyline_path({{f.R - s, f.y}, {f.R - s, f.y + s}, {f.R, f.y + s}})};
  const std::string transfer = style_string_or(style, "bpmntransfertype", "");
  if (transfer == "input" || transfer == "output") {
    // Input and output get the same arrow. It has a fixed size, 3 to 17 across and 3 to 15 down
    // from the top left corner, and does not shrink with the shape.
    details.push_back(polygon_path({{f.x + 3, f.y + 6.6},
                                    {f.x + 10.7, f.y + 6.6},
                                    {f.x + 10.7, f.y + 3},
                                    {f.x + 17, f.y + 9},
                                    {f.x + 10.7, f.y + 15},
                                    {f.x + 10.7, f.y + 11.4},
                                    {f.x + 3, f.y + 11.4}}));
  }
  if (style_flag(style, "iscollection")) {
    // Three upright bars, 3.6 units apart around the centre line, stand on the lower edge and are
    // 12 high.
    for (double k : {-3.6, 0.0, 3.6}) details.push_back(line_path(f.cx + k, f.B - 12, f.cx + k, f.B));
  }
  return shape_outline(polygon_path({{f.x, f.y}, {f.R - s, f.y}, {f.R, f.y + s}, {f.R, f.B}, {f.x, f.B}}),
                       std::move(details));
}

Outline paint_data_store_id(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  std::string open = polyline_path({{f.R, f.B}, {f.x, f.B}, {f.x, f.y}, {f.R, f.y}});
  const double t = std::min(30.0, f.w);
  // The list takes a copy of the path, so it must be built before the outline is moved away in the
  // return.
  std::vector<std::string> details{open, line_path(f.x + t, f.y, f.x + t, f.B)};
  // The outline is marked as not stroked because the same path is already among the details;
  // otherwise its lines would be drawn twice. The right side has no line in either.
  return shape_outline(std::move(open), std::move(details), false);
}

constexpr std::array<NamedPainterRow, 14> kUmlShapesRows = {{
    {"umlFrame", paint_uml_frame},
    {"umlState", paint_uml_state},
    {"umlLifeline", paint_uml_lifeline},
    {"umlDestroy", paint_uml_destroy},
    {"requiredInterface", paint_required_interface},
    {"lollipop", paint_lollipop},
    {"component", paint_component},
    {"module", paint_module},
    {"folder", paint_folder},
    {"erEntity", paint_er_entity},
    {"erHas", paint_er_has},
    {"bpmnTask", paint_bpmn_task},
    {"bpmnData", paint_bpmn_data},
    {"dataStoreId", paint_data_store_id},
}};

}  // namespace

ShapeRect uml_frame_label_rect(const ShapeRect& rect, const DrawioStyle& style) {
  const double width = style_number_or(style, "width", 60);
  const double height = style_number_or(style, "height", 30);
  // Negative sizes become 0 first, then the frame's own size caps them: on a frame 150 wide, a
  // width of 200 gives 150 and a width of -5 gives 0.
  return {rect.x, rect.y, std::min(rect.width, std::max(0.0, width)), std::min(rect.height, std::max(0.0, height))};
}

std::span<const NamedPainterRow> uml_shape_rows() { return kUmlShapesRows; }

}  // namespace lq::drawio
