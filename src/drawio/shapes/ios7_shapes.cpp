// The iOS 7 interface shapes: action dialog, app icon, page control, download bar, on/off
// switch, slider and the phone status bar. Several of them colour an inner mark with the
// cell's stroke colour instead of its fill.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

// Each button takes 0.35 of the height, with 0.1 above, between and below. For h = 100 they span
// 10 to 45 and 55 to 90.
bool paint_action_dialog(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                         std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string button = style_string_or(cell.style, "buttoncolor", "#E0E0E0");
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), false);
  parts.solid(rounded_rect_path({x + 0.05 * w, y + 0.1 * h, 0.9 * w, 0.35 * h}, 0.025 * w, 0.05 * h), button, false);
  parts.solid(rounded_rect_path({x + 0.05 * w, y + 0.55 * h, 0.9 * w, 0.35 * h}, 0.025 * w, 0.05 * h), button, false);
  return true;
}

// The cell's ordinary fill is not used here; both gradient colours have style keys and defaults of
// their own.
bool paint_app_icon(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  parts.gradient(rounded_rect_path(r, 0.1 * r.width, 0.1 * r.height), r,
                 style_string_or(cell.style, "fillcolor2", "#00D0F0"),
                 style_string_or(cell.style, "fillcolor3", "#0080F0"), false);
  return true;
}

bool paint_page_control(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double radius = std::isnan(h / 2) ? 0.05 * w : std::min(0.05 * w, h / 2);
  // These are left edges, not centres. The corrections by radius space the centres evenly: with w
  // = 100 and radius 5 they fall at 5, 27.5, 50, 72.5 and 95 from x.
  const double lefts[5] = {x, x + 0.25 * w - 0.5 * radius, cx - radius, x + 0.75 * w - 1.5 * radius, R - 2 * radius};
  const auto fill = library_cell_fill(cell.style);
  PartWriter parts(context, nodes);
  for (int i = 0; i < 5; ++i) {
    // The first four dots take the stroke colour and the last one the fill, which sets it apart.
    auto [d, color] = circle_with_color(i < 4 ? parts.stroke_color() : fill, cy, radius, lefts[i]);
    parts.solid(std::move(d), color, false);
  }
  return true;
}

bool paint_download_bar(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // The position is a percentage of the width: 80 with w = 150 gives a filled part of 120. Both
  // bars are 2 units thick around cy whatever the height, and the filled part is added after the
  // full bar so that it covers it.
  const double p = std::clamp(style_number_or(cell.style, "barpos", 80), 0.0, 100.0);
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path({x, cy - 1, w, 2}), library_cell_fill(cell.style), false);
  parts.solid(drawio_rect_path({x, cy - 1, p * w / 100, 2}), parts.stroke_color(), false);
  return true;
}

bool paint_on_off_button(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                         std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // The track is at least twice as wide as it is high, so a cell of 50 by 30 gets a track 60 wide
  // that passes the cell's right edge. The radius h / 2 makes both ends half circles.
  const double track_w = std::isnan(w) ? 2 * h : std::max(2 * h, w);
  const std::string track = rounded_rect_path({x, y, track_w, h}, h / 2, h / 2);
  PartWriter parts(context, nodes);
  // Anything other than "off" counts as on, a missing state included.
  if (style_string_or(style, "buttonstate", "on") != "off") {
    const double d = std::max(h - 2, 0.0);
    parts.solid(track, library_cell_fill(style), true);
    // The handle keeps 1 unit of track around it. For h = 30 and a track of 60 it is 28 wide and
    // spans x + 31 to x + 59.
    parts.solid(ellipse_path({x + track_w - h + 1, y + 1, d, d}), style_string_or(style, "handlecolor", "#ffffff"),
                false);
  } else {
    const std::string edge = style_string_or(style, "strokecolor2", "#aaaaaa");
    parts.solid_stroked(track, style_string_or(style, "fillcolor2", "#ffffff"), edge);
    // In the off state the handle is a bare ring of the full height at the left end, and
    // handlecolor is not read.
    parts.outline_stroked(ellipse_path({x, y, h, h}), edge);
  }
  return true;
}

bool paint_slider(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string bar = style_string_or(style, "barcolor", "#bbbbbb");
  const double p = style_number_or(style, "barpos", 40);
  // A position beyond either end is held there, so 150 gives R. The handle is centred on hx, and
  // half of it extends past the line at both extremes.
  const double hx = x + w * std::min(std::max(p / 100, 0.0), 1.0);
  const double d = std::max(style_number_or(style, "handlesize", 10), 0.0);
  PartWriter parts(context, nodes);
  // Order matters: the full line comes first, the travelled part covers it in the cell's stroke,
  // and the handle hides the joint.
  parts.outline_stroked(line_path(x, cy, R, cy), bar);
  parts.outline(line_path(x, cy, hx, cy));
  parts.solid_stroked(ellipse_path({hx - d / 2, cy - d / 2, d, d}), library_cell_fill(style), bar);
  return true;
}

// All marks have fixed sizes and do not scale with the cell. The left group is placed from x and
// ends at x + 62, the right one starts at R - 44, so they stay apart when w is above 106.
bool paint_app_bar(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string mark = style_string_or(cell.style, "fillcolor2", "#222222");
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), false);
  for (double left : {5.0, 9.0, 13.0, 17.0, 21.0}) {
    parts.solid(ellipse_path({x + left, cy - 1.5, 3, 3}), mark, false);
  }
  parts.solid(ellipse_path({x + 54, cy + 2, 2, 2}), mark, false);
  // In both arcs the radius is half the distance between the end points, 3.5 for 7 and 6 for 12,
  // which makes them half circles. Moving an end point means changing the radius too.
  parts.outline_stroked(path_template("M {} {} A 3.5 3.5 0 0 1 {} {}", {x + 52, cy + 1, x + 59, cy + 1}), mark);
  parts.outline_stroked(path_template("M {} {} A 6 6 0 0 1 {} {}", {x + 50, cy - 1, x + 62, cy - 1}), mark);
  parts.solid(polygon_path({{R - 19, cy - 2}, {R - 6, cy - 2}, {R - 6, cy + 2}, {R - 19, cy + 2}}), mark, false);
  // One open stroke draws the whole mark. Its two diagonals cross the upright at (R - 40, cy), so
  // the points must stay in this order.
  parts.outline_stroked(polyline_path({{R - 44, cy - 2.5},
                                       {R - 36, cy + 2.5},
                                       {R - 40, cy + 5},
                                       {R - 40, cy - 5},
                                       {R - 36, cy - 2.5},
                                       {R - 44, cy + 2.5}}),
                        mark);
  // This frame surrounds the solid bar drawn above with a margin of 1 unit on every side, and the
  // small step at the right extends to R - 3.5.
  parts.outline_stroked(polygon_path({{R - 20, cy - 3},
                                      {R - 5, cy - 3},
                                      {R - 5, cy - 1},
                                      {R - 3.5, cy - 1},
                                      {R - 3.5, cy + 1},
                                      {R - 5, cy + 1},
                                      {R - 5, cy + 3},
                                      {R - 20, cy + 3}}),
                        mark);
  return true;
}

constexpr std::array<LibraryPainterRow, 7> kIos7ShapesRows = {{
    {"mxgraph.ios7ui.actionDialog", paint_action_dialog},
    {"mxgraph.ios7ui.icon", paint_app_icon},
    {"mxgraph.ios7ui.pageControl", paint_page_control},
    {"mxgraph.ios7ui.downloadBar", paint_download_bar},
    {"mxgraph.ios7ui.onOffButton", paint_on_off_button},
    {"mxgraph.ios7ui.slider", paint_slider},
    {"mxgraph.ios7ui.appBar", paint_app_bar},
}};

}  // namespace

// The span refers to a constant table with static storage, so callers may keep it.
std::span<const LibraryPainterRow> ios7_library_rows() { return kIos7ShapesRows; }

}  // namespace lq::drawio
