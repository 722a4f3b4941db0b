// Device, equipment and icon-background shapes: the Android status bar, the media player
// bar, the smiley, the rack plate, patch panel and cabinet, and the rounded plate behind
// the network icons.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

bool paint_android_status_bar(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                              std::vector<Node>& nodes) {
  // The binding goes by position, so these names are right only while they follow the order of
  // Frame's members.
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string S = style_string_or(cell.style, "strokecolor2", "#FFFFFF");
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), false);
  // The marks sit at fixed offsets from the right edge and the middle line, between R - 60 and R -
  // 31, so they keep their size however large the bar is. The first subpath is a closed stepped
  // block; the other two are arcs bulging upward.
  parts.solid_stroked(
      path_template("M {} {} L {} {} L {} {} L {} {} L {} {} L {} {} L {} {} L {} {} Z "
                    "M {} {} A 3.5 3.5 0 0 0 {} {} M {} {} A 6 6 0 0 0 {} {}",
                    {R - 37, cy + 6, R - 37, cy - 5, R - 36, cy - 5, R - 36, cy - 6, R - 32, cy - 6, R - 32, cy - 5,
                     R - 31, cy - 5, R - 31, cy + 6, R - 52, cy + 1, R - 58, cy + 1, R - 50, cy - 1, R - 60, cy - 1}),
      S, S);
  return true;
}

bool paint_media_player(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), true);
  // The strip is 4 high, so a lower bar goes without it. Its length is a fixed 0.8 of the width,
  // 160 for a width of 200.
  if (h >= 4) {
    parts.solid(drawio_rect_path({x, y, 0.8 * w, 4}), style_string_or(cell.style, "progresscolor", "#FFED00"), false);
  }
  // The two bars start 33 from the right edge and are 14 high; below either limit they would stick
  // out of the shape, so both are left out.
  if (w >= 33 && h >= 14) {
    const std::string icon = style_string_or(cell.style, "iconcolor", "#717171");
    parts.solid(drawio_rect_path({R - 33, cy - 7, 4, 14}), icon, false);
    parts.solid(drawio_rect_path({R - 25, cy - 7, 4, 14}), icon, false);
  }
  return true;
}

bool paint_smiley(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double d = m;  // the smaller side
  // The face is laid out on a grid of 30 units across its diameter, so every feature scales with
  // it: a 60 wide face has u = 2 and eyes 6 across. In a cell that is not square the face is
  // centred.
  const double u = d / 30;
  const std::string F = style_string_or(style, "smileyfeaturecolor", "#666666");
  const std::string type = style_string_or(style, "smileytype", "happy");
  PartWriter parts(context, nodes);
  parts.solid(ellipse_path({cx - d / 2, cy - d / 2, d, d}), library_cell_fill(style), true);
  parts.solid_stroked(ellipse_path({cx - 6.5 * u, cy - 6.5 * u, 3 * u, 3 * u}), F, F);
  parts.solid_stroked(ellipse_path({cx + 3.5 * u, cy - 6.5 * u, 3 * u, 3 * u}), F, F);
  if (type == "neutral") {
    parts.outline_stroked(line_path(cx - 5 * u, cy + 7 * u, cx + 5 * u, cy + 7 * u), F, u);
  } else {
    const bool sad = type == "sad";
    // The sign swaps the left and right ends of the mouth while the arc flags stay the same. Drawn
    // clockwise from the right end the mouth curves below its line; from the left end it curves
    // above. The sad line starts 5 units lower to make room for that. Types other than `neutral`
    // and `sad` get the happy mouth.
    const double s = sad ? -1 : 1;
    const double line = sad ? cy + 7 * u : cy + 2 * u;
    // Two half circles with the same centre and radii of 7.5 and 6.818 units form a band of even
    // thickness, so the second has to run back with the opposite sweep.
    parts.solid_stroked(path_template("M {} {} A {} {} 0 1 1 {} {} L {} {} A {} {} 0 1 0 {} {} Z",
                                      {cx + 7.5 * u * s, line, 7.5 * u, 7.5 * u, cx - 7.5 * u * s, line,
                                       cx - 6.818 * u * s, line, 6.818 * u, 6.818 * u, cx + 6.818 * u * s, line}),
                        std::string("#000000"), F);
  }
  return true;
}

bool paint_rack_plate(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                      std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), true);
  // Two side strips of 9 need a width above 18 to leave anything between them; a narrower plate
  // stays plain. The outlines follow the shades so that the lines are not tinted by them.
  if (w > 18) {
    parts.shade(drawio_rect_path({x, y, 9, h}), "#000000", 0.23);
    parts.shade(drawio_rect_path({R - 9, y, 9, h}), "#000000", 0.23);
    parts.outline(drawio_rect_path(r));
    parts.outline(drawio_rect_path({x + 9, y, w - 18, h}));
  }
  return true;
}

bool paint_patch_panel(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                       std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  // The colour comes from `bodycolor` and not from the cell's fill, unlike the plate above.
  parts.solid(drawio_rect_path(r), style_string_or(cell.style, "bodycolor", "#666666"), true);
  return true;
}

bool paint_rack_cabinet(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double u = std::max(style_number_or(style, "rackunitsize", 14.8), 1.0);
  // `tw` is a strip reserved beside the cabinet, twice the text size, and `ox` is the cabinet's
  // left edge. The strip lies on the left unless `rackunitdirleft` is "0", in which case only the
  // width shrinks. With `numdisp` off the cabinet takes the full width.
  double tw = 0, ox = x;
  if (style_string_or(style, "numdisp", "descend") != "off") {
    tw = 2 * std::max(style_number_or(style, "textsize", 12), 0.0);
    if (style_string_or(style, "rackunitdirleft", "1") != "0") ox = x + tw;
  }
  // The 42 is the top and bottom bars of 21 each; the rest is rounded to whole units. A height of
  // 200 with units of 14.8 gives 158 / 14.8 = 10.7, so 11 units and a drawn height of 204.8. The
  // cabinet can thus differ from the cell height, and the parts below build on `uh`, not on `h`. A
  // height under 42 gives no units.
  const double n = std::round((h - 42) / u);
  const double uh = std::max(n, 0.0) * u;
  const double cw = w - tw;
  // Written as a negation so that a NaN width is refused too. It comes before any part is written,
  // so a refusal leaves `nodes` as it was.
  if (!(cw > 0)) return false;
  auto frame = library_cell_fill(style);
  if (!frame) frame = "#F4F4F4";
  PartWriter parts(context, nodes);
  // The back panel goes first and spans the whole cabinet; the four frame pieces then cover its
  // edges.
  parts.solid(drawio_rect_path({ox, y, cw, 42 + uh}), style_string_or(style, "fillcolor2", "#ffffff"), true);
  parts.solid(drawio_rect_path({ox, y, cw, 21}), frame, true);
  parts.solid(drawio_rect_path({ox, y + 21 + uh, cw, 21}), frame, true);
  parts.solid(drawio_rect_path({ox, y + 21, 9, uh}), frame, true);
  parts.solid(drawio_rect_path({ox + cw - 9, y + 21, 9, uh}), frame, true);
  // 13.5 is the 7.5 margin used at the top plus the circle's size of 6, so the lower circles
  // mirror the upper ones. The 8.5 on the right is likewise 2.5 plus 6.
  const double bottom = y + 42 + uh - 13.5;
  for (const Point p : {Point{ox + 2.5, y + 7.5}, Point{ox + cw - 8.5, y + 7.5}, Point{ox + 2.5, bottom},
                        Point{ox + cw - 8.5, bottom}}) {
    parts.outline(ellipse_path({p.x, p.y, 6, 6}));
  }
  return true;
}

bool paint_network_icon_plate(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                              std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const std::string bg = style_string_or(style, "network2bgfillcolor", "none");
  // Without a background colour there is no plate, and the function returns before anything is
  // added.
  if (bg == "none") return false;
  std::string plate = rounded_rect_path(r, 0.03571 * r.width, 0.03571 * r.height);
  PartWriter parts(context, nodes);
  const auto gradient = style_value(style, "gradientcolor");
  // The presence test must come first, as the value is dereferenced after it. A missing gradient
  // and an explicit "none" both lead to the plain fill.
  if (gradient && *gradient != "none") {
    parts.gradient(std::move(plate), r, bg, *gradient, false);
  } else {
    parts.solid(std::move(plate), bg, false);
  }
  return true;
}

constexpr std::array<LibraryPainterRow, 7> kDeviceShapesRows = {{
    {"mxgraph.android.statusBar", paint_android_status_bar},
    {"mxgraph.gmdl.player", paint_media_player},
    {"smileyFace", paint_smiley},
    {"mxgraph.rackGeneral.plate", paint_rack_plate},
    {"mxgraph.rackGeneral.neatPatch", paint_patch_panel},
    {"mxgraph.rackGeneral.rackCabinet3", paint_rack_cabinet},
    {"mxgraph.networks2.icon", paint_network_icon_plate},
}};

}  // namespace

std::span<const LibraryPainterRow> device_shape_rows() { return kDeviceShapesRows; }

}  // namespace lq::drawio
