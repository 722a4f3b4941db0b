// The mockup containers: the user picture, the application window, the browser window and
// the video player. The two windows draw their chrome at fixed offsets and grow their frame
// to a minimum size; the video player scales its controls with its control bar.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

// The check for not-a-number is needed because std::max would hand such a value back as its first
// argument.
double at_least(double value, double minimum) { return std::isnan(value) ? minimum : std::max(value, minimum); }

bool paint_user_picture(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(cell.style), true);
  parts.outline_stroked(user_silhouette_path(r), style_string_or(cell.style, "strokecolor2", "#008CFF"));
  return true;
}

// The frame and the three round buttons at its top right, shared by both windows.
void paint_window_frame(const DrawioStyle& style, double x, double y, double W, double H, PartWriter& parts) {
  // The buttons hang from the right edge, 20 wide with gaps of 5, so they keep their place in the
  // corner however wide the window is. Only the last one has a stroke colour of its own.
  const double right = x + W;
  parts.solid(drawio_rect_path({x, y, W, H}), library_cell_fill(style), true);
  parts.outline(ellipse_path({right - 75, y + 5, 20, 20}));
  parts.outline(ellipse_path({right - 50, y + 5, 20, 20}));
  parts.outline_stroked(ellipse_path({right - 25, y + 5, 20, 20}), style_string_or(style, "strokecolor2", "#008CFF"));
}

bool paint_window(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  // At width 90 the leftmost button still sits 15 inside the left edge, and at height 30 the title
  // line falls on the bottom edge. A smaller cell is therefore painted past its own rectangle.
  const double W = at_least(r.width, 90), H = at_least(r.height, 30);
  PartWriter parts(context, nodes);
  paint_window_frame(cell.style, r.x, r.y, W, H, parts);
  parts.outline_stroked(line_path(r.x, r.y + 30, r.x + W, r.y + 30),
                        style_string_or(cell.style, "strokecolor3", "#C4C4C4"));
  return true;
}

bool paint_browser_window(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                          std::vector<Node>& nodes) {
  const double x = r.x, y = r.y;
  // At width 260 the first round button starts at x + 185, clear of the tab that ends at x + 175.
  // Height 110 just holds the toolbar, whose lower line lies at y + 110. Lower either minimum only
  // together with these offsets.
  const double W = at_least(r.width, 260), H = at_least(r.height, 110);
  const double right = x + W;
  const std::string S = style_string_or(cell.style, "strokecolor3", "#C4C4C4");
  PartWriter parts(context, nodes);
  paint_window_frame(cell.style, x, y, W, H, parts);
  // One open line forms the tab strip: along the left edge at y + 40, up and over the tab with
  // corners of radius 5, then on to the right edge. The tab is left open at its foot.
  parts.outline_stroked(path_template("M {} {} L {} {} L {} {} A 5 5 0 0 1 {} {} L {} {} A 5 5 0 0 1 {} {} L {} {} "
                                      "L {} {}",
                                      {x, y + 40, x + 30, y + 40, x + 30, y + 15, x + 35, y + 10, x + 170, y + 10,
                                       x + 175, y + 15, x + 175, y + 40, right, y + 40}),
                        S);
  parts.outline_stroked(line_path(x, y + 110, right, y + 110), S);
  // The address box keeps its left side at x + 100 and stretches with the window to 10 short of
  // the right edge.
  parts.outline_stroked(path_template("M {} {} A 5 5 0 0 1 {} {} L {} {} A 5 5 0 0 1 {} {} L {} {} "
                                      "A 5 5 0 0 1 {} {} L {} {} A 5 5 0 0 1 {} {} Z",
                                      {x + 100, y + 60, x + 105, y + 55, right - 15, y + 55, right - 10, y + 60,
                                       right - 10, y + 85, right - 15, y + 90, x + 105, y + 90, x + 100, y + 85}),
                        S);
  // The same 15 by 18 page icon with a cut corner is drawn in the tab and in the address box. The
  // loop value also picks the left edge; comparing it with == is exact because it comes straight
  // from the list.
  for (const double top : {17.0, 64.0}) {
    const double left = top == 17 ? x + 37 : x + 107;
    const double t = y + top;
    parts.outline_stroked(
        polygon_path({{left, t}, {left + 11, t}, {left + 15, t + 4}, {left + 15, t + 18}, {left, t + 18}}), S);
    parts.outline_stroked(polyline_path({{left + 11, t}, {left + 11, t + 4}, {left + 15, t + 5}}), S);
  }
  parts.solid_stroked(arrow_polygon_path(20, y + 64, x + 12, false), S, S);
  parts.solid_stroked(arrow_polygon_path(20, y + 64, x + 42, true), S, S);
  const double u = x + 72, v = y + 64;
  // The reload arrow is a single closed outline: round the inner arc of radius 6, out along the
  // arrow head, then back round the outer arc of radius 9.8 in the opposite direction.
  parts.solid_stroked(path_template("M {} {} A 6 6 0 1 1 {} {} L {} {} L {} {} L {} {} L {} {} "
                                    "A 9.8 9.8 0 1 0 {} {} Z",
                                    {u + 15.6, v + 13.3, u + 13.5, v + 5.04, u + 11.9, v + 6.5, u + 19.8, v + 8.3,
                                     u + 18, v + 0.8, u + 16.3, v + 2.4, u + 18.4, v + 16}),
                      S, S);
  return true;
}

bool paint_video_player(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string F = style_string_or(style, "fillcolor2", "#C4C4C4");
  // The bar is never higher than the player: a height of 20 with the default bar of 30 gives a bar
  // of 20. The icons below are all measured in bh, so they shrink with it.
  const double bh = std::min(std::max(style_number_or(style, "barheight", 30), 0.0), h);
  const double ly = B - bh;
  const double p = std::clamp(style_number_or(style, "barpos", 20), 0.0, 100.0);
  // The knob has radius 8, so its centre travels from x + 8 to 8 short of the right edge and the
  // knob stays inside. With width 200 and barpos 20 it lies at x + 8 + 184 * 0.2, which is x +
  // 44.8.
  const double px = x + 8 + std::max(w - 16, 0.0) * p / 100;
  const auto fill = library_cell_fill(style);
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), fill, true);
  parts.outline_stroked(line_path(x, ly, px, ly), style_string_or(style, "strokecolor2", "#008CFF"));
  parts.outline_stroked(line_path(px, ly, R, ly), style_string_or(style, "strokecolor3", "#C4C4C4"));
  // The knob follows the two track lines so that its fill covers the point where they meet.
  parts.solid(ellipse_path({px - 8, ly - 8, 16, 16}), fill, true);
  parts.outline_width(ellipse_path({px - 4, ly - 4, 8, 8}), parts.stroke_width() / 2);
  // The play triangle, the loudspeaker and its two sound waves are placed from the left edge; for
  // a bar of 30 the triangle spans x + 9 to x + 18.
  parts.solid_stroked(
      polygon_path({{x + 0.3 * bh, ly + 0.35 * bh}, {x + 0.6 * bh, ly + 0.5 * bh}, {x + 0.3 * bh, ly + 0.65 * bh}}), F,
      F);
  parts.solid_stroked(polygon_path({{x + 1.05 * bh, ly + 0.4 * bh},
                                    {x + 1.15 * bh, ly + 0.4 * bh},
                                    {x + 1.3 * bh, ly + 0.25 * bh},
                                    {x + 1.3 * bh, ly + 0.75 * bh},
                                    {x + 1.15 * bh, ly + 0.6 * bh},
                                    {x + 1.05 * bh, ly + 0.6 * bh}}),
                      F, F);
  parts.outline_stroked(path_template("M {} {} A {} {} 0 0 1 {} {}",
                                      {x + 1.4 * bh, ly + 0.35 * bh, 0.2 * bh, 0.3 * bh, x + 1.4 * bh, ly + 0.65 * bh}),
                        F);
  parts.outline_stroked(path_template("M {} {} A {} {} 0 0 1 {} {}", {x + 1.425 * bh, ly + 0.25 * bh, 0.225 * bh,
                                                                      0.35 * bh, x + 1.425 * bh, ly + 0.75 * bh}),
                        F);
  // Four corner brackets form the full-screen icon at the right end. inner picks the upright, at
  // 1.2 or 0.4 bar heights from the right edge, and tip turns the short leg towards the middle.
  // edge picks the upper or lower corner, and start the upright's free end. For a bar of 30 the
  // uprights stand at R - 36 and R - 12.
  for (const double inner : {1.2, 0.4}) {
    const double tip = inner == 1.2 ? R - 1.05 * bh : R - 0.55 * bh;
    for (const double edge : {0.3, 0.7}) {
      const double start = edge == 0.3 ? 0.4 : 0.6;
      parts.outline_stroked(
          polyline_path({{R - inner * bh, ly + start * bh}, {R - inner * bh, ly + edge * bh}, {tip, ly + edge * bh}}),
          F);
    }
  }
  return true;
}

constexpr std::array<LibraryPainterRow, 4> kMockupContainersRows = {{
    {"mxgraph.mockup.containers.userMale", paint_user_picture},
    {"mxgraph.mockup.containers.window", paint_window},
    {"mxgraph.mockup.containers.browserWindow", paint_browser_window},
    {"mxgraph.mockup.containers.videoPlayer", paint_video_player},
}};

}  // namespace

std::span<const LibraryPainterRow> mockup_container_rows() { return kMockupContainersRows; }

}  // namespace lq::drawio
