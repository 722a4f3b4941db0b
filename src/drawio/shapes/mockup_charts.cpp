// The mockup chart placeholders: a fixed column chart of two series, and a pie chart whose
// slices and colours come from the style. The pie chart paints under its own name only.
#include <array>
#include <cmath>
#include <numbers>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

// Pieces that are not numbers, not finite or not above zero are dropped, so "10,x,-5,20" gives 10
// and 20. The limit counts pieces read, including the dropped ones.
std::vector<double> parse_pie_parts(std::string_view text) {
  std::vector<double> values;
  std::string_view rest = text;
  for (std::size_t piece = 0; piece < kMaxPieParts; ++piece) {
    const std::size_t comma = rest.find(',');
    const auto value = parse_float_text(rest.substr(0, comma));
    if (value && std::isfinite(*value) && *value > 0) values.push_back(*value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return values;
}

// A piece that does not parse is left out and later colours move up one place, so positions in the
// result may differ from those in the text.
std::vector<std::string> parse_part_colors(std::string_view text) {
  std::vector<std::string> colors;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    if (auto color = parse_drawio_color(rest.substr(0, comma))) colors.push_back(std::move(*color));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return colors;
}

namespace {

bool paint_column_chart(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                        std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const Frame t(r);
  const std::string bar_stroke = style_string_or(style, "strokecolor2", "none");
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path(r), library_cell_fill(style), true);
  // left and top are fractions of the frame, and the bar reaches down to the bottom edge: top 0.25
  // gives a height of 0.75 of the frame.
  auto bar = [&](double left, double top, const std::string& fill) {
    parts.solid_stroked_unless_none(drawio_rect_path({t.x + left * t.w, t.y + top * t.h, 0.05 * t.w, (1 - top) * t.h}),
                                    fill, bar_stroke);
  };
  const std::string first = style_string_or(style, "fillcolor2", "#008CFF");
  const std::string second = style_string_or(style, "fillcolor3", "#DDDDDD");
  // The second series starts 0.05 further right than the first, exactly one bar width, so the two
  // bars of a pair touch.
  bar(0.2, 0.25, first);
  bar(0.45, 0.4, first);
  bar(0.7, 0.05, first);
  bar(0.25, 0.15, second);
  bar(0.5, 0.35, second);
  bar(0.75, 0.2, second);
  // The axes come last so that they lie over the feet of the bars, at twice the cell's stroke
  // width.
  parts.outline_stroked(polyline_path({{t.x, t.y}, {t.x, t.B}, {t.R, t.B}}),
                        style_string_or(style, "strokecolor3", "#666666"),
                        2 * parts.stroke_width());
  return true;
}

bool paint_pie_chart(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const std::vector<double> values = parse_pie_parts(style_string_or(style, "parts", "10,20,30"));
  double sum = 0;
  for (double v : values) sum += v;
  // This check comes before any part is written, so a chart without usable values leaves no
  // half-drawn nodes and the caller can go on to another shape.
  if (values.empty() || !(sum > 0)) return false;
  const std::vector<std::string> colors =
      parse_part_colors(style_string_or(style, "partcolors", "#333333,#666666,#999999"));
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  PartWriter parts(context, nodes);
  parts.solid(ellipse_path(r), library_cell_fill(style), true);
  constexpr double kTurn = 2 * std::numbers::pi;
  double cum = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Angles run clockwise from the top, hence sine for x and minus cosine for y below. Parts 10,
    // 20 and 30 give slices from 0 to 60, 60 to 180 and 180 to 360 degrees. Each end angle uses
    // the same sum as the next start, so neighbours share an edge without a gap.
    const double a0 = kTurn * cum / sum;
    cum += values[i];
    const double a1 = kTurn * cum / sum;
    // The SVG large-arc flag has to be set for a slice over half a turn, or the short way round
    // would be drawn.
    const bool large = a1 - a0 >= std::numbers::pi;
    std::string d =
        path_template(large ? "M {} {} L {} {} A {} {} 0 1 1 {} {} Z" : "M {} {} L {} {} A {} {} 0 0 1 {} {} Z",
                      {cx, cy, cx + std::sin(a0) * w / 2, cy - std::cos(a0) * h / 2, w / 2, h / 2,
                       cx + std::sin(a1) * w / 2, cy - std::cos(a1) * h / 2});
    // Colours repeat when there are more slices than colours: with three colours the fourth slice
    // takes the first again. The red fallback also keeps the modulo from dividing by zero.
    parts.solid(std::move(d), colors.empty() ? std::string("#FF0000") : colors[i % colors.size()], true);
  }
  return true;
}

// The array has static storage, which the dispatch table relies on since it keeps views of these
// names.
constexpr std::array<LibraryPainterRow, 2> kMockupChartsRows = {{
    {"mxgraph.mockup.graphics.columnChart", paint_column_chart},
    {"mxgraph.mockup.graphics.pieChart", paint_pie_chart},
}};

}  // namespace

std::span<const LibraryPainterRow> mockup_chart_rows() { return kMockupChartsRows; }

}  // namespace lq::drawio
