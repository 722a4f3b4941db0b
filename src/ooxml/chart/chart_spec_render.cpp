// The chart JSON page: a fixed 640 x 400 layout with an optional title, a series legend,
// and either a pie or doughnut with a label column or a value grid with category labels and
// bars, lines, filled areas or point markers. Nothing scales with the data; coordinates in
// path data have two decimals (legend swatches one).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.hpp"
#include "base/text_numbers.hpp"
#include "ooxml/chart/chart_spec.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {
namespace {

constexpr std::string_view kPalette[] = {"#3b82f6", "#10b981", "#f59e0b", "#ef4444", "#8b5cf6", "#06b6d4"};
constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";

constexpr double kPageWidth = 640;
constexpr double kPageHeight = 400;
constexpr double kPlotBottom = 340;
constexpr double kPlotLeft = 60;
constexpr double kPlotRight = 600;
constexpr double kPlotWidth = 540;
constexpr double kPieCentreX = 230.39999999999998;
constexpr double kPieRadiusCap = 151.20000000000002;
constexpr double kPieLabelX = 412.8;
constexpr double kPieSwatchX = 396.8;
// The control distance of a quarter circle of radius 4 drawn as one cubic curve.
constexpr double kMarkerControl = 2.2091389992;

// The index wraps round the six colours, so a seventh series or slice takes the first colour
// again.
std::string chart_palette(std::size_t index) { return std::string(kPalette[index % std::size(kPalette)]); }

// Appends the number in fixed notation with the given count of decimals.
void put_fixed(std::string& out, unsigned decimals, double value) {
  append_fixed_number(out, value, {decimals, false, NegativeZero::kKeep, NonFiniteText::kCLibrary});
}

// "{cmd} {x},{y}" with two decimals, the form of every coordinate pair of the page.
void put_pair(std::string& out, std::string_view cmd, double x, double y) {
  out += cmd;
  put_fixed(out, 2, x);
  out += ',';
  put_fixed(out, 2, y);
}

Stroke stated_stroke(std::string color, double width, bool round = false) {
  Stroke stroke;
  stroke.paint = solid_paint(std::move(color));
  stroke.width = width;
  if (round) {
    stroke.line_cap = LineCap::Round;
    stroke.line_join = LineJoin::Round;
  }
  return stroke;
}

Node path(std::string d, Paint fill, Stroke stroke) {
  PathNode node;
  node.d = std::move(d);
  node.fill_rule.clear();
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  return node;
}

Node text(std::string content, double x, double y, TextAnchor anchor, double size, std::string_view color,
          bool bold = false) {
  TextNode node;
  node.x = x;
  node.y = y;
  node.anchor = anchor;
  node.stroke = no_stroke();
  TextRun run;
  run.text = std::move(content);
  run.font_family = std::string(kFont);
  run.font_size = size;
  run.bold = bold;
  run.fill = solid_paint(std::string(color));
  node.runs.push_back(std::move(run));
  return node;
}

Node swatch(double x, double y, std::string color) {
  std::string d = "M ";
  put_fixed(d, 1, x);
  d += ',';
  put_fixed(d, 1, y);
  d += " h 10 v 10 h -10 Z";
  return path(std::move(d), solid_paint(std::move(color)), no_stroke());
}

// The index counts series with a stated colour too: the third series defaults to "#f59e0b" whether
// or not the first two name their own.
std::string series_color(const ChartSeries& series, std::size_t index) {
  return series.color ? *series.color : chart_palette(index);
}

// Bars and lines put a NaN or infinite value at 0 instead of skipping it, so the points after it
// keep their category.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// The defaults fit a page without a title. top + height must equal kPlotBottom, because
// ValueScale::y measures upwards from kPlotBottom by height; render_chart therefore recomputes
// height after it moves top.
struct Layout {
  double top = 40;
  double height = 300;  // plot height
  double legend_baseline = 24;
  std::size_t count = 0;  // categories
  double band = kPlotWidth;

  // The middle of category i. With four categories the band is 135, so the centres run from 127.5
  // to 532.5.
  double centre(std::size_t i) const { return (static_cast<double>(i) + 0.5) * band + kPlotLeft; }
};

void draw_legend(const ChartSpec& spec, const Layout& layout, std::vector<Node>& out) {
  const bool grid_kind = spec.type != ChartKind::Pie && spec.type != ChartKind::Doughnut;
  // A single series gets no legend, and a pie or doughnut names its slices in the label column of
  // draw_pie.
  if (!grid_kind || spec.series.size() <= 1) return;
  double x = kPlotLeft;
  for (std::size_t s = 0; s < spec.series.size(); ++s) {
    const ChartSeries& series = spec.series[s];
    out.push_back(swatch(x, layout.legend_baseline - 8, series_color(series, s)));
    out.push_back(text(series.name, x + 14, layout.legend_baseline, TextAnchor::Start, 11, "#475569"));
    // The text width is estimated, not measured: 7 units for each byte of the name, plus 32 for
    // the swatch and the gaps. After "Sales" the next entry starts 67 units further right.
    x += 7 * static_cast<double>(series.name.size()) + 32;
  }
}

// Only the first series is drawn, with one slice, one swatch and one label row per value.
void draw_pie(const ChartSpec& spec, const Layout& layout, std::vector<Node>& out) {
  if (spec.series.empty() || spec.series.front().data.empty()) return;
  const std::vector<double>& values = spec.series.front().data;
  const bool doughnut = spec.type == ChartKind::Doughnut;
  const double cy = layout.top + layout.height / 2;
  // Ten units stay free above and below the circle: the radius is 140 without a title and 130 with
  // one.
  const double r = std::min(layout.height / 2, kPieRadiusCap) - 10;
  const double inner = 0.55 * r;
  double sum = 0;
  for (const double v : values) {
    // Negative and non-finite values get no weight here or in the slice loop, so the fractions add
    // up to 1. The values 3, -1 and 1 give 75%, 0% and 25%.
    if (std::isfinite(v) && v > 0) sum += v;
  }
  auto at = [&](double radius, double angle) {
    return std::pair{kPieCentreX + radius * std::cos(angle), cy + radius * std::sin(angle)};
  };
  // Slices start at twelve o'clock and, since y grows downwards, run clockwise.
  double start = -std::numbers::pi / 2;
  double row = cy - 14 * static_cast<double>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    const double w = std::isfinite(v) && v > 0 ? v : 0;
    // When no value has weight the division is skipped, the slices have no area and the labels
    // read 0.0%.
    const double fraction = sum > 0 ? w / sum : 0;
    const double sweep = fraction * 2 * std::numbers::pi;
    std::string d;
    const auto first = at(r, start);
    put_pair(d, "M ", first.first, first.second);
    d += ' ';
    // The arc is drawn as sixteen chords. t * 0.0625 is exact and reaches 1 at t = 16, so the last
    // point lies on the angle at which the next slice starts. One slice can also fill the whole
    // circle, where a single SVG arc command with equal end points would draw nothing.
    for (int t = 1; t <= 16; ++t) {
      const auto p = at(r, start + (t * 0.0625) * sweep);
      put_pair(d, "L ", p.first, p.second);
      d += ' ';
    }
    if (doughnut) {
      // The ring segment returns along the inner edge in reverse, so its outline does not cross
      // itself; a pie slice goes to the centre instead.
      for (int t = 16; t >= 0; --t) {
        const auto p = at(inner, start + (t * 0.0625) * sweep);
        put_pair(d, "L ", p.first, p.second);
        d += ' ';
      }
    } else {
      put_pair(d, "L ", kPieCentreX, cy);
      d += ' ';
    }
    d += 'Z';
    out.push_back(path(std::move(d), solid_paint(chart_palette(i)), stated_stroke("#ffffff", 2)));
    out.push_back(swatch(kPieSwatchX, row - 8, chart_palette(i)));
    // The label shows the value as given, not its weight: an unlabelled -1 reads "Item: -1
    // (0.0%)".
    std::string label = i < spec.labels.size() ? spec.labels[i] : "Item";
    label += ": ";
    label += format_shortest_decimal(v);
    label += " (";
    put_fixed(label, 1, fraction * 100);
    label += "%)";
    out.push_back(text(std::move(label), kPieLabelX, row, TextAnchor::Start, 12, "#334155"));
    row += 24;
    start += sweep;
  }
}

struct ValueScale {
  double lo = 0;
  double hi = 10;
  double top = 40;
  double height = 300;

  // lo maps to kPlotBottom and hi to top: with 0 to 10 over a height of 300, the value 5 lands at
  // y = 190. The lower bound on the range prevents a division by zero.
  double y(double v) const { return kPlotBottom - (v - lo) / std::max(hi - lo, 0.000001) * height; }
  // The y from which bars grow and to which areas are filled: the zero line, held inside the plot.
  double base() const { return std::min(kPlotBottom, std::max(top, y(0))); }
};

// Picks an axis range that contains zero in every case, with whole-number ends. Non-finite values
// are ignored here, although the drawing code later puts them at 0, which the range covers.
ValueScale value_scale(const ChartSpec& spec, const Layout& layout) {
  ValueScale scale;
  scale.top = layout.top;
  scale.height = layout.height;
  bool any = false;
  double lo = 0;
  double hi = 0;
  for (const ChartSeries& series : spec.series) {
    for (const double v : series.data) {
      if (!std::isfinite(v)) continue;
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
  }
  // Without a finite value the axis keeps its default of 0 to 10; data that is all zeros takes the
  // next branch and gets 0 to 5.
  if (!any) return scale;
  if (lo >= 0) {
    scale.lo = 0;
    // The headroom is 15%, rounded up: a maximum of 42 gives 48.3 and so an axis end of 49.
    // Negative data mirrors this below zero.
    scale.hi = std::max(std::ceil(hi * 1.15), 5.0);
  } else if (hi <= 0) {
    scale.lo = std::min(std::floor(lo * 1.15), -5.0);
    scale.hi = 0;
  } else {
    // Mixed signs are padded at both ends by a tenth of the span, at least 1: data from -10 to 45
    // has a pad of 5.5 and an axis from -16 to 51.
    const double pad = std::max((hi - lo) * 0.1, 1.0);
    scale.lo = std::floor(lo - pad);
    scale.hi = std::ceil(hi + pad);
  }
  return scale;
}

void draw_grid(const ChartSpec& spec, const Layout& layout, const ValueScale& scale, std::vector<Node>& out) {
  // Five lines divide the range into quarters, whatever values these fall on; the range -16 to 51
  // has its second line at 0.75.
  for (int k = 0; k <= 4; ++k) {
    const double u = scale.lo + (k * 0.25) * (scale.hi - scale.lo);
    const double gy = scale.y(u);
    std::string d;
    put_pair(d, "M ", kPlotLeft, gy);
    put_pair(d, " L ", kPlotRight, gy);
    // The darker zero line appears only when a quarter step lands on zero, as the middle one does
    // for -2 to 2. The tolerance absorbs rounding.
    const bool zero = std::fabs(u) < 0.000001;
    out.push_back(path(std::move(d), PaintNone{}, stated_stroke(zero ? "#94a3b8" : "#f1f5f9", zero ? 1.2 : 1)));
    out.push_back(text(format_shortest_decimal(u), 52, gy + 4, TextAnchor::End, 11, "#64748b"));
  }
  for (std::size_t i = 0; i < spec.labels.size(); ++i) {
    out.push_back(text(spec.labels[i], layout.centre(i), 360, TextAnchor::Middle, 11, "#475569"));
  }
}

void draw_bars(const ChartSpec& spec, const Layout& layout, const ValueScale& scale, std::vector<Node>& out) {
  // The bars of one category share 70% of its band. Two series over six categories give a band of
  // 90, a group of 63 starting 13.5 in, slots of 31.5 and bars 28.35 wide. A slot is never wider
  // than 40.
  const double group = 0.7 * layout.band;
  const double offset = (layout.band - group) * 0.5;
  const double slot = std::min(group / static_cast<double>(std::max<std::size_t>(spec.series.size(), 1)), 40.0);
  const double width = 0.9 * slot;
  const double base = scale.base();
  for (std::size_t s = 0; s < spec.series.size(); ++s) {
    const std::string color = series_color(spec.series[s], s);
    const std::vector<double>& values = spec.series[s].data;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double v = finite_or_zero(values[i]);
      const double x0 = static_cast<double>(i) * layout.band + kPlotLeft + offset + static_cast<double>(s) * slot;
      const double x1 = x0 + width;
      // a is the lower edge and b the upper one: a positive bar rises from the base, a negative
      // one hangs from it. A zero still adds a path, with no height.
      const double a = v >= 0 ? base : scale.y(v);
      const double b = v >= 0 ? scale.y(v) : base;
      std::string d;
      put_pair(d, "M ", x0, a);
      put_pair(d, " L ", x0, b);
      put_pair(d, " L ", x1, b);
      put_pair(d, " L ", x1, a);
      d += " Z";
      out.push_back(path(std::move(d), solid_paint(color), no_stroke()));
    }
  }
}

// The marker circle of radius 4 around (x, y), as four cubic curves.
std::string marker_path(double x, double y) {
  // The outline runs clockwise from the top. The literal 4s and kMarkerControl belong together, so
  // a new radius needs a new control distance.
  const double k = kMarkerControl;
  std::string d;
  put_pair(d, "M ", x, y - 4);
  put_pair(d, " C ", x + k, y - 4);
  put_pair(d, " ", x + 4, y - k);
  put_pair(d, " ", x + 4, y);
  put_pair(d, " C ", x + 4, y + k);
  put_pair(d, " ", x + k, y + 4);
  put_pair(d, " ", x, y + 4);
  put_pair(d, " C ", x - k, y + 4);
  put_pair(d, " ", x - 4, y + k);
  put_pair(d, " ", x - 4, y);
  put_pair(d, " C ", x - 4, y - k);
  put_pair(d, " ", x - k, y - 4);
  put_pair(d, " ", x, y - 4);
  d += " Z";
  return d;
}

// Within a series the order is area, line, markers, so that the white markers cover the line;
// later series are painted over earlier ones.
void draw_series_lines(const ChartSpec& spec, const Layout& layout, const ValueScale& scale, std::vector<Node>& out) {
  const double base = scale.base();
  for (std::size_t s = 0; s < spec.series.size(); ++s) {
    const std::string color = series_color(spec.series[s], s);
    const std::vector<double>& values = spec.series[s].data;
    if (spec.type == ChartKind::Scatter && values.empty()) continue;
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
      put_pair(line, i == 0 ? "M " : "L ", layout.centre(i), scale.y(finite_or_zero(values[i])));
      line += ' ';
    }
    if (spec.type == ChartKind::Area && !values.empty()) {
      // The fill is a copy because the line itself is still needed for the stroke below. The check
      // for empty data also keeps values.size() - 1 from wrapping round.
      std::string fill = line;
      put_pair(fill, "L ", layout.centre(values.size() - 1), base);
      put_pair(fill, " L ", layout.centre(0), base);
      fill += " Z";
      out.push_back(path(std::move(fill), solid_paint(color, 0.25), no_stroke()));
    }
    if (spec.type != ChartKind::Scatter) {
      out.push_back(path(std::move(line), PaintNone{}, stated_stroke(color, 2.5, true)));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      out.push_back(path(marker_path(layout.centre(i), scale.y(finite_or_zero(values[i]))), solid_paint("#ffffff"),
                         stated_stroke(color, 2)));
    }
  }
}

}  // namespace

// svg_to_chart_spec gets the table back from this text through parse_chart_spec, so the keys must
// stay ones that the parser reads. A missing title or colour is written as null, which keeps it
// distinct from an empty string.
std::string chart_spec_json(const ChartSpec& spec) {
  std::string out = "{\"type\":";
  append_json_string(out, chart_kind_name(spec.type));
  out += ",\"title\":";
  auto optional_text = [&](const std::optional<std::string>& value) {
    if (!value) {
      out += "null";
      return;
    }
    append_json_string(out, *value);
  };
  optional_text(spec.title);
  out += ",\"labels\":[";
  for (std::size_t i = 0; i < spec.labels.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, spec.labels[i]);
  }
  out += "],\"series\":[";
  for (std::size_t s = 0; s < spec.series.size(); ++s) {
    const ChartSeries& series = spec.series[s];
    if (s > 0) out += ',';
    out += "{\"name\":";
    append_json_string(out, series.name);
    out += ",\"data\":[";
    for (std::size_t i = 0; i < series.data.size(); ++i) {
      if (i > 0) out += ',';
      append_json_number(out, series.data[i]);
    }
    out += "],\"color\":";
    optional_text(series.color);
    out += '}';
  }
  out += "]}";
  return out;
}

Page render_chart(const ChartSpec& spec) {
  Page page = new_page(1, "chart", kPageWidth, kPageHeight);
  page.embedded_source = chart_spec_json(spec);
  Layout layout;
  // A title that is present but empty still moves the plot and the legend down.
  if (spec.title) {
    layout.top = 60;
    layout.legend_baseline = 48;
  }
  layout.height = kPlotBottom - layout.top;
  // The longest series or the label list decides the number of bands: three labels with five
  // points give five bands of 108, the last two unlabelled.
  for (const ChartSeries& series : spec.series) layout.count = std::max(layout.count, series.data.size());
  layout.count = std::max(layout.count, spec.labels.size());
  layout.band = kPlotWidth / static_cast<double>(std::max<std::size_t>(layout.count, 1));

  std::vector<Node>& out = page.nodes;
  if (spec.title) out.push_back(text(*spec.title, 320, 28, TextAnchor::Middle, 16, "#0f172a", true));
  draw_legend(spec, layout, out);
  if (spec.type == ChartKind::Pie || spec.type == ChartKind::Doughnut) {
    draw_pie(spec, layout, out);
    return page;
  }
  const ValueScale scale = value_scale(spec, layout);
  // Nodes are painted in the order they are added, so the grid comes first and stays behind the
  // data.
  draw_grid(spec, layout, scale, out);
  if (spec.type == ChartKind::Bar) {
    draw_bars(spec, layout, scale, out);
  } else {
    draw_series_lines(spec, layout, scale, out);
  }
  return page;
}

}  // namespace lq
