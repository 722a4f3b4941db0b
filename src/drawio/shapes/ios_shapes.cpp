// The iOS stencil shapes: the location bar with its pointer, the street-map and striped
// screen backgrounds, and the map pin under its iOS and mockup names.
#include <algorithm>
#include <array>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

// A striped background draws at most this many lines (two commands each).
constexpr std::size_t kMaxStripeCommands = 4096;

// Draws the bar as one closed bubble whose pointer slides along one long side, fills it with a
// gradient and puts a thin right-pointing chevron on top.
bool paint_location_bar(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // The position is a percentage held to 0 to 100. The pointer is 15 units wide, so the 10-unit
  // inset at both ends leaves 2.5 units for the rounded corner. With w = 120 and the default 80,
  // px is x + 10 + 100 * 0.8 = x + 90. Below a width of 20 the travel is zero and px stays at x +
  // 10.
  const double p = std::clamp(style_number_or(style, "barpos", 80), 0.0, 100.0);
  const double px = x + 10 + std::max(w - 20, 0.0) * p / 100;
  std::string bubble;
  // Only the exact text "top" puts the tip on the upper edge. Whichever side carries the tip gives
  // up 7.5 units of the body's height, so the bubble still ends at the box.
  if (style_string_or(style, "pointerpos", "bottom") == "top") {
    bubble = path_template(
        "M {} {} A 2.5 2.5 0 0 1 {} {} L {} {} L {} {} L {} {} L {} {} A 2.5 2.5 0 0 1 {} {} L {} {} "
        "A 2.5 2.5 0 0 1 {} {} L {} {} A 2.5 2.5 0 0 1 {} {} Z",
        {x,       y + 10, x + 2.5, y + 7.5, px - 7.5, y + 7.5, px, y,       px + 7.5, y + 7.5, R - 2.5,
         y + 7.5, R,      y + 10,  R,       B - 2.5,  R - 2.5, B,  x + 2.5, B,        x,       B - 2.5});
  } else {
    bubble = path_template(
        "M {} {} A 2.5 2.5 0 0 1 {} {} L {} {} A 2.5 2.5 0 0 1 {} {} L {} {} A 2.5 2.5 0 0 1 {} {} L {} {} "
        "L {} {} L {} {} L {} {} A 2.5 2.5 0 0 1 {} {} Z",
        {x,       y + 2.5,  x + 2.5, y,  R - 2.5, y,        R,       y + 2.5, R,       B - 10, R - 2.5,
         B - 7.5, px + 7.5, B - 7.5, px, B,       px - 7.5, B - 7.5, x + 2.5, B - 7.5, x,      B - 10});
  }
  PartWriter parts(context, nodes);
  parts.gradient(std::move(bubble), r, style_string_or(style, "fillcolor3", "#888888"),
                 style_string_or(style, "fillcolor2", "#000000"), false);
  parts.outline_stroked(path_template("M {} {} L {} {} L {} {}",
                                      {x + 0.4 * w, y + 0.22 * h, x + 0.65 * w, cy, x + 0.4 * w, y + 0.78 * h}),
                        style_string_or(style, "strokecolor2", "#000000"), 0.5);
  return true;
}

bool paint_map_background(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                          std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  // The order is the stacking order: fill, then streets, then the border once more so that the
  // street lines do not cover it.
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), true);
  parts.outline_stroked(map_background_path(r), style_string_or(cell.style, "strokecolor2", "#CCCCCC"), 0.5);
  parts.outline(drawio_rect_path(r));
  return true;
}

bool paint_striped_background(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                              std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  std::string stripes;
  if (w > 5) {
    std::size_t commands = 0;
    // Stripes stand at 5, 10, 15 and so on, strictly inside the right edge, so w = 20 gives three.
    // Each adds two to the count, so the cap ends the loop after 2048 lines, 10240 units from the
    // left; a wider box stays plain beyond that. All lines share one path and therefore one part.
    for (double o = 5; o < w && commands < kMaxStripeCommands; o += 5, commands += 2) {
      if (!stripes.empty()) stripes.push_back(' ');
      stripes += line_path(x + o, y, x + o, B);
    }
  }
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), true);
  parts.outline_stroked(std::move(stripes), style_string_or(cell.style, "strokecolor2", "#657E8F"));
  parts.outline(drawio_rect_path(r));
  return true;
}

// The map pin: a stem, a round head with a gradient and a highlight.
void paint_pin(const DrawioStyle& style, const ShapeRect& r, PartWriter& parts, const std::string& stem_color,
               double stem_width, const std::optional<std::string>& highlight) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  // The head takes the top 40 percent of the box. Its own rectangle, not the whole box, is passed
  // to the gradient so that the colours spread over the head alone.
  const ShapeRect head{x, y, w, 0.4 * h};
  parts.outline_stroked(line_path(cx, y + 0.4 * h, cx, B), stem_color, stem_width);
  parts.gradient(ellipse_path(head), head, style_string_or(style, "fillcolor2", "#000000"),
                 style_string_or(style, "fillcolor3", "#000000"), true);
  // The highlight sits in the head's upper left. A highlight text that is not a colour token
  // leaves this ellipse unfilled.
  parts.solid(ellipse_path({x + 0.2 * w, y + 0.08 * h, 0.3 * w, 0.12 * h}), highlight, false, 0.5);
}

bool paint_ios_pin(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  paint_pin(cell.style, r, parts, style_string_or(cell.style, "pinstemcolor", "#666666"), 1.5, "#FFFFFF");
  return true;
}

bool paint_mockup_pin(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                      std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  // Differs from the iOS pin in a stem twice as thick and in style keys: the stem colour comes
  // from "strokecolor2" and the highlight can be changed through "fillcolor4".
  paint_pin(cell.style, r, parts, style_string_or(cell.style, "strokecolor2", "#666666"), 3,
            style_string_or(cell.style, "fillcolor4", "#FFFFFF"));
  return true;
}

// Keep the size in step with the rows: extra rows do not compile, but missing ones would leave
// value-initialized rows at the end of the table.
constexpr std::array<LibraryPainterRow, 5> kIosShapesRows = {{
    {"mxgraph.ios.iLocBar", paint_location_bar},
    {"mxgraph.ios.iBgMap", paint_map_background},
    {"mxgraph.ios.iBgStriped", paint_striped_background},
    {"mxgraph.ios.iPin", paint_ios_pin},
    {"mxgraph.mockup.misc.pin", paint_mockup_pin},
}};

}  // namespace

std::span<const LibraryPainterRow> ios_library_rows() { return kIosShapesRows; }

}  // namespace lq::drawio
