// Preview renderer of a chart part model: fixed margins, the series' own colours (a fixed
// palette where the part gives none), a value axis with rounded ticks and labels, category
// labels, markers, data labels, a legend, and a placeholder for the kinds it does not draw.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/chart/chart_part.hpp"
#include "ooxml/xlsx/number_format.hpp"

namespace lq {
namespace {

// Turns a chart model into a flat list of path and text nodes inside a given box.
// render_chart_part resolves text sizes into a Frame, lays out the plot area, fixes the value
// scales and then runs axes, one drawing per chart kind, and the legend. Each stage reads what
// earlier ones left in the Frame, so sizes come before layout and scales before any plotting.
// Combinations are split into one sub-model per drawn group and go through the same drawing code
// with adjusted copies of the Frame. Nodes are appended in painting order, which is why some code
// inserts a shape before labels it has just pushed.
constexpr std::array<std::string_view, 8> kPalette = {"#4472C4", "#ED7D31", "#A5A5A5", "#FFC000",
                                                      "#5B9BD5", "#70AD47", "#264478", "#9E480E"};
constexpr std::string_view kChartFont = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
constexpr double kFlatEpsilon = 2.220446049250313e-16;

// Indexes past the eighth colour wrap round, so index 9 takes the same colour as index 1.
std::string chart_part_palette(std::size_t index) { return std::string(kPalette[index % kPalette.size()]); }

// Coordinates in path data go through this one formatter, so a change here alters the text of
// every path built from numbers.
std::string num(double value) { return format_ooxml_number(value); }

// The colour a series fills with (bars, areas, markers, legend) and strokes with (lines).
std::string series_fill(const ChartPartModel& model, std::size_t s) {
  // The fill comes first, then the line colour, then the palette by position. series_line swaps
  // the first two, so a series that gives just one colour has the same one in both roles.
  const ChartPartSeries& series = model.series[s];
  if (series.fill_color) return *series.fill_color;
  if (series.line_color) return *series.line_color;
  return chart_part_palette(s);
}

std::string series_line(const ChartPartModel& model, std::size_t s) {
  // The index also picks the palette colour, so s has to be the series' place in the model passed
  // in. group_model pins a colour on regrouped series for that reason.
  const ChartPartSeries& series = model.series[s];
  if (series.line_color) return *series.line_color;
  if (series.fill_color) return *series.fill_color;
  return chart_part_palette(s);
}

// A value axis: its rounded ends and the step between its ticks.
struct AxisScale {
  // These defaults, 0 to 1 in steps of 0.2, are also what nice_scale hands back for ends that are
  // not finite.
  double low = 0;
  double high = 1;
  double step = 0.2;
};

// Ends and ticks at multiples of 1, 2 or 5 times a power of ten, about five steps apart,
// covering [low, high].
AxisScale nice_scale(double low, double high) {
  AxisScale scale;
  // An infinite or NaN end would spread through the logarithm and the tick positions, so the
  // default axis is returned instead.
  if (!std::isfinite(low) || !std::isfinite(high)) return scale;
  if (high < low) std::swap(low, high);
  // A flat range has no width to divide into steps, and the logarithm below needs a positive one.
  // A flat 5 is widened to 4.5 to 5.5. A flat 0 becomes 0 to 1, because the low end of a
  // non-negative value moves down only when it stays at or above zero.
  if (high - low < 1e-12) {
    const double pad = std::fabs(high) > 1e-12 ? std::fabs(high) * 0.1 : 1;
    low -= low < 0 || low - pad >= 0 ? pad : 0;
    high += pad;
  }
  // The step is the first of 1, 2, 5 or 10 times the power of ten that reaches a fifth of the
  // range. For 0 to 87 the raw step is 17.4 and the power 10, so 10 is too small and 20 is taken,
  // and the high end rounds up to 100.
  const double raw = (high - low) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  // Raw is below ten times the power by construction, so the last multiplier catches whatever 5
  // does not reach.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= raw) break;
  }
  scale.step = step;
  // The small nudges absorb division error: 0.6 / 0.2 comes out just under 3, and a bare floor
  // would put the low end a whole step too far down. The ceil below is nudged the other way for
  // the same reason.
  scale.low = std::floor(low / step + 1e-9) * step;
  scale.high = std::ceil(high / step - 1e-9) * step;
  // Keeps the axis at least one step wide, so that it has two distinct ticks and a span to divide
  // by.
  if (scale.high - scale.low < step) scale.high = scale.low + step;
  return scale;
}

// A tick or data label: under its number format when it has one (not General), else up
// to 10 significant digits, no exponent for everyday sizes.
std::string value_label(double v, bool percent, std::string_view code = {}) {
  // The percent form wins over a format code, and values that are not finite skip the format code
  // and take the plain path below.
  if (!percent && !code.empty() && !equals_ascii_ci(code, "General") && std::isfinite(v)) {
    // The formatter takes the number as text, so the value is written in its shortest round-trip
    // form. That needs at most 24 characters for a double, which fits the buffer.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    // A one-entry table made for this call. The key here and the id passed to the formatter below
    // have to be the same for the code to be found.
    const std::unordered_map<std::uint32_t, std::string> codes{{164, std::string(code)}};
    return xlsx::format_number_by_codes(codes, false, std::string_view(digits, static_cast<std::size_t>(end - digits)),
                                        164);
  }
  // In percent mode v is a share, so 0.25 is shown as 25%.
  if (percent) v *= 100;
  // Rounding residue around zero, and negative zero, would otherwise show as a tiny number or as
  // -0.
  if (std::fabs(v) < 1e-12) v = 0;
  char buf[32];
  const double magnitude = std::fabs(v);
  int written = 0;
  // Very large and very small magnitudes are cut to three significant digits to keep the label
  // narrow. The other branch keeps ten, which hides binary noise: 0.1 + 0.2 prints as 0.3.
  if (magnitude != 0 && (magnitude >= 1e15 || magnitude < 1e-6)) {
    written = std::snprintf(buf, sizeof buf, "%.3g", v);
  } else {
    written = std::snprintf(buf, sizeof buf, "%.10g", v);
  }
  // snprintf reports failure with a negative number, which would turn into an enormous length if
  // cast directly; it gives an empty string here.
  std::string out(buf, static_cast<std::size_t>(std::max(written, 0)));
  if (percent) out += "%";
  return out;
}

// Path data from a template whose "{}" slots take the numbers in order.
std::string path_data(std::string_view templ, std::initializer_list<double> values) {
  std::string out;
  auto it = values.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    // A slot is replaced only while numbers remain. Surplus slots are copied as literal braces and
    // surplus numbers are dropped, with no error in either case, so the template and the list have
    // to be kept in step by hand.
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && it != values.end()) {
      out += num(*it++);
      // Steps over the closing brace, since the loop itself moves past the opening one.
      ++i;
    } else {
      out.push_back(templ[i]);
    }
  }
  return out;
}

std::string chart_rect_path(double x, double y, double w, double h) {
  // The last horizontal move returns to the left edge and Z closes the side. A box at 10, 20 that
  // is 30 wide and 5 high gives M 10 20 H 40 V 25 H 10 Z.
  return path_data("M {} {} H {} V {} H {} Z", {x, y, x + w, y + h, x});
}

// The one source of painted strokes for the chart, so axes, gridlines, series lines and slice
// borders share the same caps, joins and miter limit and differ only in colour and width.
Stroke chart_stroke(std::string color, double width) {
  Stroke stroke;
  stroke.paint = solid_paint(std::move(color));
  stroke.width = width;
  stroke.line_cap = LineCap::Butt;
  stroke.line_join = LineJoin::Miter;
  stroke.miter_limit = 10;
  return stroke;
}

// Leaves the paint and width at Stroke's own defaults and sets just the miter limit, matching the
// one chart_stroke uses.
Stroke unpainted_stroke() {
  Stroke stroke;
  stroke.miter_limit = 10;
  return stroke;
}

// Wraps a PathNode as a Node. The kind string goes into the node's metadata and names the chart
// element, such as chart-bar or chart-axis, apart from its unique id.
Node chart_path_node(std::string id, std::string d, Paint fill, Stroke stroke, std::string_view kind) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  node.meta.kind = std::string(kind);
  return node;
}

// Makes a single-run text node in the chart font. Nothing is centred vertically here: callers add
// a fraction of the text size to y themselves, for example 0.375 of it beside a horizontal band.
Node chart_text_node(std::string id, std::string text, double x, double y, TextAnchor anchor, double size,
                     std::string_view kind) {
  TextNode node;
  node.id = std::move(id);
  node.x = x;
  node.y = y;
  node.anchor = anchor;
  TextRun run;
  run.text = std::move(text);
  run.font_family = std::string(kChartFont);
  run.font_size = size;
  node.runs.push_back(std::move(run));
  node.stroke = unpainted_stroke();
  node.meta.kind = std::string(kind);
  return node;
}

// Text made up of white space alone counts as blank too, Unicode spaces included.
bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

// The number of category positions is the length of the longest values list. Category names do not
// count, so names beyond the last value add no band.
std::size_t longest_values(const ChartPartModel& model) {
  std::size_t n = 0;
  for (const auto& s : model.series) n = std::max(n, s.values.size());
  return n;
}

// Makes a series shorter than the others read as blank at the missing positions, so callers can
// loop to the longest length.
std::optional<double> value_at(const ChartPartSeries& s, std::size_t i) {
  return i < s.values.size() ? s.values[i] : std::nullopt;
}

// Per category index, the sum of the non-negative values and the sum of the magnitudes of the
// negative ones over all series: the percent-stacked totals, built once per drawing.
struct SignTotals {
  // Both lists hold magnitudes, so dividing a value by its total keeps the value's sign: -3 beside
  // -1 has a total of 4 and becomes -0.75.
  std::vector<double> positive;
  std::vector<double> negative;

  // Series shorter than n leave the later positions untouched. Built with n of 0 the lists are
  // empty, and same_sign must then not be called.
  SignTotals(const ChartPartModel& model, std::size_t n) : positive(n, 0.0), negative(n, 0.0) {
    for (const auto& s : model.series) {
      for (std::size_t i = 0; i < std::min(n, s.values.size()); ++i) {
        if (!s.values[i]) continue;
        if (*s.values[i] >= 0) {
          positive[i] += *s.values[i];
        } else {
          negative[i] -= *s.values[i];
        }
      }
    }
  }
  // The total of the values at index i that share the sign of v.
  double same_sign(std::size_t i, double v) const { return v >= 0 ? positive[i] : negative[i]; }
};

struct ValueRange {
  double low = 0;
  double high = 0;
};

// The data range for bars and areas, before rounding. It includes zero under every grouping, since
// these shapes grow from a zero base.
ValueRange chart_value_range(const ChartPartModel& model, std::size_t n) {
  // Percent stacking plots shares, so the sizes of the values do not matter here; the one question
  // is whether a negative half is needed.
  if (model.grouping == ChartGrouping::PercentStacked) {
    bool negative = false;
    for (const auto& s : model.series) {
      for (std::size_t i = 0; i < std::min(n, s.values.size()); ++i)
        negative = negative || (s.values[i] && *s.values[i] < 0);
    }
    return {negative ? -1.0 : 0.0, 1.0};
  }
  if (model.grouping == ChartGrouping::Stacked) {
    if (model.series.empty() || n == 0) return {0, 0};
    double high = 0;
    double low_magnitude = 0;
    // Positive and negative values stack away from zero on separate sides, so they are summed
    // apart. Values 3, -2 and 4 at one category need the range -2 to 7, not their net sum of 5.
    for (std::size_t i = 0; i < n; ++i) {
      double positive = 0;
      double negative = 0;
      for (const auto& s : model.series) {
        const auto v = value_at(s, i);
        if (!v) continue;
        if (*v > 0) positive += *v;
        if (*v < 0) negative += -*v;
      }
      high = std::max(high, positive);
      low_magnitude = std::max(low_magnitude, negative);
    }
    return {-low_magnitude, high};
  }
  // Starts at 0 to 0 and only ever widens, so with no values at all it stays there and nice_scale
  // later turns it into 0 to 1.
  ValueRange range;
  for (const auto& s : model.series) {
    for (std::size_t i = 0; i < std::min(n, s.values.size()); ++i) {
      if (!s.values[i]) continue;
      range.low = std::min(range.low, *s.values[i]);
      range.high = std::max(range.high, *s.values[i]);
    }
  }
  return range;
}

// Layout and scales shared by the drawing functions. L, T, R and B are the plot's edges and W and
// H its size, with y growing downwards. R equals L + W and B equals T + H, so code that changes a
// size has to update the matching edge as well. Combination groups draw with modified copies.
struct Frame {
  std::string prefix;
  double L = 0, T = 0, W = 0, H = 0, B = 0, R = 0;
  double legend_width = 0;
  AxisScale value;
  AxisScale x_value;
  // Text sizes in points: the part's own, today's preview sizes where it gives none.
  double title_size = 12, axis_title_size = 8, category_size = 8, value_size = 7, legend_size = 7, label_size = 7;
  // Points sit at the middle of their category's band (bars share the axis), of `bands`.
  bool banded = false;
  // Read only when banded is set. It holds the longest length over the drawn groups, so a shorter
  // line still lines up with the bars' categories.
  std::size_t bands = 0;
  // The category labels are drawn (once per plot area).
  bool category_labels = true;
  // The share of the full radius a pie takes, and where its first slice starts (degrees
  // clockwise from the top).
  double pie_scale = 1;
  // Copied from the chart group before drawing; draw_pie converts it to radians and adds it to the
  // angle of the top.
  double first_slice_angle = 0;
};

// The sizes the part gives, over the chart's default size, over today's sizes.
void resolve_text_sizes(const ChartPartModel& model, Frame& f) {
  const ChartTextSizes& t = model.text_sizes;
  // The element's own size wins, then the chart's base size, then the fallback. The title differs:
  // it takes 1.2 times the base, so a base of 10 gives a title of 12.
  const auto pick = [&](const std::optional<double>& own, double fallback) {
    if (own) return *own;
    return t.base ? *t.base : fallback;
  };
  f.title_size = t.title ? *t.title : (t.base ? *t.base * 1.2 : 12.0);
  f.axis_title_size = pick(t.axis_title, 8);
  f.category_size = pick(t.category, 8);
  f.value_size = pick(t.value, 7);
  f.legend_size = pick(t.legend, 7);
  f.label_size = pick(t.labels, 7);
}

// The band (from the left, or from the top for horizontal bars) of category i of n: the
// first category lies at the origin unless the axis runs from its far end.
std::size_t band_of(const ChartPartModel& model, std::size_t i, std::size_t n) {
  // Vertical positions grow downwards, so a horizontal chart has to flip its bands to put the
  // first category at the bottom, and a reversed axis undoes that flip. Vertical charts flip only
  // when reversed. With four categories, the first of an ordinary horizontal chart gets band 3.
  const bool horizontal = model.horizontal && model.kind == ChartPartKind::Bar;
  const bool from_far_end = horizontal ? !model.categories_reversed : model.categories_reversed;
  // The check on i keeps the unsigned subtraction from wrapping; an index outside the range is
  // returned as it is.
  return from_far_end && i < n ? n - 1 - i : i;
}

bool pie_like(const ChartPartModel& model) {
  if (model.kind == ChartPartKind::Pie || model.kind == ChartPartKind::Doughnut) return true;
  if (model.kind != ChartPartKind::Combo) return false;
  // Groups that are not drawn are ignored, so a combination with no drawn group counts as pie-like
  // too. draw_combination depends on this: it returns early in that case and never asks an empty
  // list for its first part.
  return std::all_of(model.groups.begin(), model.groups.end(), [](const ChartPartGroup& g) {
    return !g.drawn || g.kind == ChartPartKind::Pie || g.kind == ChartPartKind::Doughnut;
  });
}

// Cuts by code points rather than bytes, so a multi-byte character is not split. Text of up to
// count characters is returned whole; longer text keeps count of them and gains an ellipsis on
// top. The loop moves on by the decoded length, which has to be nonzero for it to end.
std::string take_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  std::size_t taken = 0;
  while (at < text.size() && taken < count) {
    at += decode_utf8_at(text, at).length;
    ++taken;
  }
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "\u2026";
}

// The colour of a pie's slice `i` as its legend shows it: the point's own fill, else the
// palette's.
std::string slice_fill(const ChartPartModel& model, std::size_t i) {
  // Slice colours come from the first series alone, the same one draw_pie draws. An empty fill or
  // one of "none" falls through to the palette, so the swatch still has a colour.
  if (!model.series.empty()) {
    const auto& fills = model.series.front().point_fills;
    if (i < fills.size() && !fills[i].empty() && fills[i] != "none") return fills[i];
  }
  return chart_part_palette(i);
}

// Lists categories for pie-like charts and series for the rest, one swatch and one shortened label
// a row, to the right of the plot area. Entries that do not fit are replaced by a single count
// line.
void draw_chart_legend(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  struct Entry {
    // The position in the model, not the row. Blank pie categories are skipped, and the colour
    // lookup still has to use the slice's own index.
    std::size_t index;
    std::string text;
  };
  std::vector<Entry> entries;
  const bool pie = pie_like(model);
  if (pie) {
    if (!model.series.empty()) {
      const auto& cats = model.series.front().categories;
      for (std::size_t i = 0; i < cats.size(); ++i) {
        if (cats[i]) entries.push_back({i, *cats[i]});
      }
    }
  } else {
    for (std::size_t i = 0; i < model.series.size(); ++i) {
      const auto& name = model.series[i].name;
      // An unnamed series is numbered from 1, so the third one reads Series 3.
      entries.push_back({i, is_blank(name) ? "Series " + std::to_string(i + 1) : name});
    }
  }
  // Rows are 1.5 text sizes apart but no closer than 11. At the default size of 7 that gives 11,
  // and a plot 100 high then holds 9 rows; the row count is kept between 1 and 16.
  const double pitch = std::max(11.0, f.legend_size * 1.5);
  const auto rows = static_cast<std::size_t>(std::clamp(std::floor(f.H / pitch), 1.0, 16.0));
  // An estimate of the characters that fit, from the width left beside the swatch. A legend 100
  // wide at size 7 gives 20. The clamp comes before the cast because a negative double must not be
  // converted to an unsigned type.
  const auto label_length =
      static_cast<std::size_t>(std::clamp(std::floor((f.legend_width - 18) * 1.75 / f.legend_size), 4.0, 40.0));
  const double ox = f.R + 8;
  const double oy = f.T + 8;
  for (std::size_t k = 0; k < entries.size() && k < rows; ++k) {
    const double yk = oy + pitch * static_cast<double>(k);
    out.push_back(
        chart_path_node(f.prefix + "-legend-swatch-" + std::to_string(k), chart_rect_path(ox, yk, 7, 7),
                        solid_paint(pie ? slice_fill(model, entries[k].index) : series_fill(model, entries[k].index)),
                        unpainted_stroke(), "chart-legend-swatch"));
    out.push_back(chart_text_node(f.prefix + "-legend-label-" + std::to_string(k),
                                  take_chars(entries[k].text, label_length), ox + 11, yk + 3.5 + f.legend_size * 3 / 7,
                                  TextAnchor::Start, f.legend_size, "chart-legend-label"));
  }
  // The count covers only the entries left out: 12 entries with 9 rows add "+ 3 more" under the
  // last row.
  if (entries.size() > rows) {
    out.push_back(chart_text_node(f.prefix + "-legend-overflow", "+ " + std::to_string(entries.size() - rows) + " more",
                                  ox + 11, oy + static_cast<double>(rows) * pitch + 6.5, TextAnchor::Start,
                                  f.legend_size, "chart-legend-overflow"));
  }
}

void draw_category_labels(const ChartPartModel& model, const Frame& f, std::size_t n, std::vector<Node>& out) {
  // With more than 24 categories the labels are left out altogether rather than thinned.
  if (n > 24) return;
  // Labels come from the first series that names at least one category; names in later series are
  // not merged in.
  const ChartPartSeries* source = nullptr;
  for (const auto& s : model.series) {
    if (std::any_of(s.categories.begin(), s.categories.end(), [](const auto& c) { return c.has_value(); })) {
      source = &s;
      break;
    }
  }
  if (!source || !f.category_labels) return;
  // Frame's banded flag brings the other groups of a combination with bars onto the same mid-band
  // positions as the bars.
  const bool bars = model.kind == ChartPartKind::Bar || f.banded;
  const bool horizontal = model.kind == ChartPartKind::Bar && model.horizontal;
  const double axis = horizontal ? f.H : f.W;
  const double count = static_cast<double>(n);
  for (std::size_t j = 0; j < n && j < source->categories.size(); ++j) {
    const auto& text = source->categories[j];
    if (!text || is_blank(*text)) continue;
    const double jd = static_cast<double>(band_of(model, j, n));
    // Banded labels sit mid-band, the others are spread from one end of the axis to the other.
    // Five categories over 200 land at 20, 60, 100, 140 and 180 when banded, else at 0, 50, 100,
    // 150 and 200. The max keeps a single category from dividing by zero.
    const double p = bars ? (jd + 0.5) * axis / count : jd / std::max(count - 1, 1.0) * axis;
    // The id uses the category's own index, so it does not change when the axis is reversed.
    const auto id = f.prefix + "-category-" + std::to_string(j);
    const double size = f.category_size;
    if (horizontal) {
      out.push_back(
          chart_text_node(id, *text, f.L - 4, f.T + p + size * 0.375, TextAnchor::End, size, "chart-category-label"));
    } else {
      out.push_back(
          chart_text_node(id, *text, f.L + p, f.B + 3 + size, TextAnchor::Middle, size, "chart-category-label"));
    }
  }
}

// Draws the first series only. Negative values count as zero both in the total and in their own
// slice, so the sweeps of the given values add up to a full turn.
void draw_pie(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  if (model.series.empty()) return;
  const auto& values = model.series.front().values;
  double total = 0;
  for (const auto& v : values) {
    if (v) total += std::max(*v, 0.0);
  }
  // Written as a negated comparison so that a NaN total is turned away as well as zero.
  if (values.empty() || !(total > 0)) return;
  const double cx = f.L + f.W * 0.5;
  const double cy = f.T + f.H * 0.5;
  // A radius of 0.45 of the shorter side leaves a margin round the circle: a plot of 200 by 100
  // gets a radius of 45.
  const double r = 0.45 * std::min(f.W, f.H) * f.pie_scale;
  const ChartPartSeries& series = model.series.front();
  // Angle zero points right and, with y growing downwards, angles increase clockwise. Taking off a
  // quarter turn starts at the top, so a first-slice angle of 90 starts at the right.
  double a0 = -std::numbers::pi / 2 + f.first_slice_angle * std::numbers::pi / 180;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    const double sweep = std::max(*values[i], 0.0) / total * 2 * std::numbers::pi;
    const double a1 = a0 + sweep;
    // An arc between two points can go the short or the long way round. The flag picks the long
    // way for a slice over half the circle, for example 3 out of 4.
    const double large = sweep > std::numbers::pi ? 1 : 0;
    // A point's own fill, or none for a point left unpainted (the hidden half of a gauge).
    const std::string own = i < series.point_fills.size() ? series.point_fills[i] : std::string();
    // An unpainted point gets neither slice nor label, but the angle still moves on so that the
    // slices after it keep their places.
    if (own == "none") {
      a0 = a1;
      continue;
    }
    out.push_back(chart_path_node(
        f.prefix + "-slice-" + std::to_string(i),
        path_data("M {} {} L {} {} A {} {} 0 {} 1 {} {} Z", {cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0), r, r,
                                                             large, cx + r * std::cos(a1), cy + r * std::sin(a1)}),
        solid_paint(own.empty() ? chart_part_palette(i) : own), chart_stroke("#FFFFFF", 0.5), "chart-slice"));
    if (model.data_labels || model.series.front().data_labels) {
      const double mid = (a0 + a1) * 0.5;
      // The label sits at the slice's middle angle. For a doughnut it moves out to 0.88 of the
      // radius, about the middle of the ring when the hole has its default 75 percent.
      const double lr = model.kind == ChartPartKind::Doughnut ? r * 0.88 : r * 0.65;
      out.push_back(chart_text_node(f.prefix + "-data-label-0-" + std::to_string(i),
                                    value_label(*values[i], false, model.series.front().format_code),
                                    cx + lr * std::cos(mid), cy + lr * std::sin(mid) + 2.5, TextAnchor::Middle,
                                    f.label_size, "chart-data-label"));
    }
    a0 = a1;
  }
  // The hole is a white disc over full slices, not a cut-out, so it has to come after all of them.
  // It is drawn as two half arcs because an arc that ends where it starts draws nothing.
  if (model.kind == ChartPartKind::Doughnut) {
    const double percent = model.inner_percent ? *model.inner_percent : 75;
    const double h = r * percent / 100;
    out.push_back(chart_path_node(f.prefix + "-doughnut-hole",
                                  path_data("M {} {} A {} {} 0 1 0 {} {} A {} {} 0 1 0 {} {} Z",
                                            {cx - h, cy, h, h, cx + h, cy, h, h, cx - h, cy}),
                                  solid_paint("#FFFFFF"), unpainted_stroke(), "chart-doughnut-hole"));
  }
}

// The data label of one point, beside it.
void add_data_label(const Frame& f, std::string suffix, double v, bool percent, double x, double y, TextAnchor anchor,
                    std::vector<Node>& out, std::string_view code = {}) {
  // The suffix carries the series and point numbers and makes the id unique within the prefix.
  out.push_back(chart_text_node(f.prefix + "-data-label-" + suffix, value_label(v, percent, code), x, y, anchor,
                                f.label_size, "chart-data-label"));
}

// The chart-wide flag turns labels on for all series; a series can add its own but cannot opt out.
bool wants_labels(const ChartPartModel& model, std::size_t s) { return model.data_labels || model.series[s].data_labels; }

// A marker's outline centred on (x, y): the symbol's shape, or one picked by series for
// "auto" and the symbols it does not draw.
std::string marker_path(std::string_view symbol, std::size_t series, double x, double y) {
  static constexpr std::array<std::string_view, 4> kAuto = {"diamond", "square", "triangle", "circle"};
  // An empty symbol, "auto" and shapes not drawn here all get a shape by series number, so series
  // 5 becomes a square. "none" has to be filtered out beforehand, which wants_markers does.
  if (symbol != "square" && symbol != "diamond" && symbol != "triangle" && symbol != "circle") {
    symbol = kAuto[series % kAuto.size()];
  }
  // Half the width of the square, diamond and triangle. The circle below uses a radius of 2
  // instead.
  const double r = 2.5;
  if (symbol == "square") return chart_rect_path(x - r, y - r, 2 * r, 2 * r);
  if (symbol == "diamond") return path_data("M {} {} L {} {} L {} {} L {} {} Z", {x, y - r, x + r, y, x, y + r, x - r, y});
  if (symbol == "triangle") return path_data("M {} {} L {} {} L {} {} Z", {x, y - r, x + r, y + r, x - r, y + r});
  // Two half circles, because a single arc cannot describe a full turn.
  return path_data("M {} {} A {} {} 0 1 0 {} {} A {} {} 0 1 0 {} {} Z", {x - 2, y, 2, 2, x + 2, y, 2, 2, x - 2, y});
}

// Whether a series draws markers: its own symbol decides, else the chart group's setting.
bool wants_markers(const ChartPartModel& model, std::size_t s, bool by_default) {
  // Any symbol other than "none" switches markers on, even where the group's setting has them off.
  const std::string& symbol = model.series[s].marker;
  if (!symbol.empty()) return symbol != "none";
  return by_default;
}

// Used as a divisor wherever values become positions, so it is held above zero.
double scale_span(const AxisScale& a) { return std::max(a.high - a.low, 1e-9); }

// The ticks of a scale from its low end, at most 50.
std::vector<double> scale_ticks(const AxisScale& a) {
  std::vector<double> ticks;
  for (int k = 0; k <= 50; ++k) {
    // Multiplied out from the low end each time rather than summed up, so rounding error does not
    // build up along the axis.
    const double v = a.low + a.step * k;
    // The tolerance keeps the top tick when rounding puts it slightly above the high end.
    if (v > a.high + a.step * 1e-6) break;
    // A tick that should be zero can come out as a residue: -0.6 plus three steps of 0.2 leaves
    // about 1e-16. It is set to an exact zero.
    ticks.push_back(std::fabs(v) < a.step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

// Draws value labels, gridlines, axis lines and tick marks, plus a numeric x axis for scatter and
// bubble charts. It runs before the series are drawn, so the gridlines lie beneath the data.
void draw_axes(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  std::string d;
  const AxisScale& v = f.value;
  const double span = scale_span(v);
  const bool horizontal = model.horizontal && model.kind == ChartPartKind::Bar;
  const bool percent = model.grouping == ChartGrouping::PercentStacked;
  // With negative values a horizontal chart keeps its base line at the bottom and gets an upright
  // line at zero, where the bars begin.
  if (v.low < 0 && horizontal) {
    const double zx = f.L + (0 - v.low) / span * f.W;
    d = path_data("M {} {} H {} M {} {} V {}", {f.L, f.B, f.R, zx, f.T, f.B});
  } else if (v.low < 0 && v.high > 0) {
    const double zy = f.B - (0 - v.low) / span * f.H;
    d = path_data("M {} {} V {} M {} {} H {}", {f.L, f.T, f.B, f.L, zy, f.R});
  } else {
    d = path_data("M {} {} V {} H {}", {f.L, f.T, f.B, f.R});
  }
  std::string grid;
  std::string ticks;
  std::size_t k = 0;
  // Tick marks and gridlines are gathered into one path each, while every label is its own node.
  // In percent stacking the ticks are shares, and value_label turns 0.2 into 20%.
  for (double t : scale_ticks(v)) {
    const auto id = f.prefix + "-value-label-" + std::to_string(k++);
    if (horizontal) {
      const double x = f.L + (t - v.low) / span * f.W;
      ticks += path_data("M {} {} V {} ", {x, f.B, f.B + 3});
      if (model.value_gridlines) grid += path_data("M {} {} V {} ", {x, f.T, f.B});
      out.push_back(chart_text_node(id, value_label(t, percent, model.value_axis_format), x, f.B + 3 + f.value_size,
                                    TextAnchor::Middle, f.value_size, "chart-value-label"));
    } else {
      const double y = f.B - (t - v.low) / span * f.H;
      ticks += path_data("M {} {} H {} ", {f.L - 3, y, f.L});
      if (model.value_gridlines) grid += path_data("M {} {} H {} ", {f.L, y, f.R});
      out.push_back(chart_text_node(id, value_label(t, percent, model.value_axis_format), f.L - 5,
                                    y + f.value_size * 2.5 / 7, TextAnchor::End, f.value_size, "chart-value-label"));
    }
  }
  // Only these two kinds have numbers along x; for the others draw_category_labels writes the text
  // below the plot.
  if (model.kind == ChartPartKind::Scatter || model.kind == ChartPartKind::Bubble) {
    const AxisScale& x = f.x_value;
    const double xs = scale_span(x);
    k = 0;
    for (double t : scale_ticks(x)) {
      const double px = f.L + (t - x.low) / xs * f.W;
      ticks += path_data("M {} {} V {} ", {px, f.B, f.B + 3});
      out.push_back(chart_text_node(f.prefix + "-x-label-" + std::to_string(k++), value_label(t, false), px,
                                    f.B + 3 + f.value_size, TextAnchor::Middle, f.value_size, "chart-value-label"));
    }
  }
  // The gridline and tick paths are added only when they contain something, so a chart without
  // gridlines has no empty node for them.
  if (!grid.empty()) {
    out.push_back(chart_path_node(f.prefix + "-gridlines", std::move(grid), PaintNone{}, chart_stroke("#D9D9D9", 0.5),
                                  "chart-gridline"));
  }
  out.push_back(
      chart_path_node(f.prefix + "-axes", std::move(d), PaintNone{}, chart_stroke("#666666", 0.75), "chart-axis"));
  if (!ticks.empty()) {
    out.push_back(chart_path_node(f.prefix + "-ticks", std::move(ticks), PaintNone{}, chart_stroke("#666666", 0.75),
                                  "chart-axis-tick"));
  }
}

// Draws clustered, stacked and percent-stacked bars in either direction. Positions along the
// category axis come from band_of, lengths from the value scale, and each bar may bring one label.
void draw_bars(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  const std::size_t series_count = model.series.size();
  const std::size_t n = longest_values(model);
  if (series_count == 0 || n == 0) return;
  // Any grouping other than Standard stacks, so percent is a case of stacked and takes both sets
  // of branches.
  const bool stacked = model.grouping != ChartGrouping::Standard;
  const bool percent = model.grouping == ChartGrouping::PercentStacked;
  const bool horizontal = model.horizontal;
  const double band = (horizontal ? f.H : f.W) / static_cast<double>(n);
  const double value_axis = horizontal ? f.W : f.H;
  // The bars share the middle three quarters of a band, with an eighth free on each side. A band
  // of 80 with three series gives slots of 20 and bars 18 thick, starting 10 in; when stacked
  // there is one bar 54 thick.
  const double slot = 0.75 * band / static_cast<double>(series_count);
  const double thickness = 0.9 * (stacked ? 0.75 * band : slot);
  const double lead = 0.125 * band;
  const double low = f.value.low;
  const double span = scale_span(f.value);
  // Without percent stacking the totals stay empty, so they may be looked up only under the
  // percent flag.
  const SignTotals totals = percent ? SignTotals(model, n) : SignTotals(model, 0);
  // Running ends of the two stacks at each category. The negative one holds signed sums here,
  // unlike the magnitudes in SignTotals.
  std::vector<double> positive(n, 0.0);
  std::vector<double> negative(n, 0.0);
  for (std::size_t s = 0; s < series_count; ++s) {
    const auto& values = model.series[s].values;
    const std::string color = series_fill(model, s);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!values[i]) continue;
      double v = *values[i];
      if (percent) {
        const double total = totals.same_sign(i, v);
        // A zero total occurs when the values of that sign are all zero, and the bar then gets no
        // length instead of a division by zero.
        v = total > 0 ? v / total : 0;
      }
      const double base = stacked ? (v >= 0 ? positive[i] : negative[i]) : 0;
      double p = static_cast<double>(band_of(model, i, n)) * band + lead;
      // Series run from the origin too: the first at the bottom of a horizontal band.
      const bool series_up = horizontal && !model.categories_reversed;
      // Clustered bars step one slot for each series. In a horizontal chart that is not reversed
      // the order is turned over, so the first series ends up lowest in the band.
      if (!stacked) p += static_cast<double>(series_up ? series_count - 1 - s : s) * slot;
      const double length = std::fabs(v) * value_axis / span;
      std::string d;
      const std::string suffix = std::to_string(s) + "-" + std::to_string(i);
      if (horizontal) {
        // A rectangle needs its smaller edge. For a negative value that is the far end of the bar,
        // base + v, and the min picks it for either sign.
        const double bx = f.L + (std::min(base + v, base) - low) / span * f.W;
        d = chart_rect_path(bx, f.T + p, length, thickness);
        if (wants_labels(model, s)) {
          // The label shows the value from the model even when the bar's length is a share of the
          // total, and it sits beyond the bar's far end: right of it for positive values, left for
          // negative ones.
          add_data_label(f, suffix, *values[i], false, v >= 0 ? bx + length + 2 : bx - 2, f.T + p + thickness * 0.5 + 2.5,
                         v >= 0 ? TextAnchor::Start : TextAnchor::End, out, model.series[s].format_code);
        }
      } else {
        // The top edge belongs to the larger value, hence max here where the horizontal branch
        // uses min.
        const double by = f.B - (std::max(base + v, base) - low) / span * f.H;
        d = chart_rect_path(f.L + p, by, thickness, length);
        if (wants_labels(model, s)) {
          add_data_label(f, suffix, *values[i], false, f.L + p + thickness * 0.5, v >= 0 ? by - 2 : by + length + 8,
                         TextAnchor::Middle, out, model.series[s].format_code);
        }
      }
      // The label has already been pushed at this point, so the bar goes in one place before the
      // end to lie beneath it. The condition must match the one that pushed the label; otherwise
      // the bar would land before some unrelated node.
      out.insert(out.end() - (wants_labels(model, s) ? 1 : 0),
                 chart_path_node(f.prefix + "-bar-" + suffix, std::move(d), solid_paint(color), unpainted_stroke(),
                                 "chart-bar"));
      // Done after drawing, so that this bar starts where the previous one ended. In percent mode
      // v is already the share, which keeps the stack within -1 to 1.
      if (stacked) (v >= 0 ? positive[i] : negative[i]) += v;
    }
  }
  draw_category_labels(model, f, n, out);
}

// Draws each series as one path broken at blanks, then its markers and labels over it. Hiding the
// line leaves both of those in place.
void draw_lines(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  if (model.series.empty()) return;
  const std::size_t n = longest_values(model);
  if (n > 0) draw_category_labels(model, f, n, out);
  const double low = f.value.low;
  const double span = scale_span(f.value);
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const auto& values = model.series[s].values;
    const std::size_t m = values.size();
    if (m == 0) continue;
    // The number of gaps between points; a single point uses 1 to avoid dividing by zero and lands
    // on an end of the axis.
    const double d = m == 1 ? 1.0 : static_cast<double>(m - 1);
    // Beside bars a point is centred in the band it shares with them. Otherwise the series' own
    // points are spread over the full width.
    const auto x_of = [&](std::size_t i) {
      if (f.banded && f.bands > 0) {
        return f.L + (static_cast<double>(band_of(model, i, f.bands)) + 0.5) * f.W / static_cast<double>(f.bands);
      }
      return f.L + static_cast<double>(band_of(model, i, m)) / d * f.W;
    };
    std::string path;
    // A blank lifts the pen, so the next value starts a new subpath. Values 1, blank, 3, 4 give a
    // lone move followed by a move and one line, with nothing bridging the gap.
    bool pen_down = false;
    for (std::size_t i = 0; i < m; ++i) {
      if (!values[i]) {
        pen_down = false;
        continue;
      }
      path += pen_down ? "L " : "M ";
      path += num(x_of(i)) + " " + num(f.B - (*values[i] - low) / span * f.H) + " ";
      pen_down = true;
    }
    // Only a series with no values at all has an empty path here. This has to be tested before the
    // path is moved into its node below.
    if (path.empty()) continue;
    if (!model.series[s].line_hidden) {
      out.push_back(chart_path_node(f.prefix + "-line-" + std::to_string(s), std::move(path), PaintNone{},
                                    chart_stroke(series_line(model, s), 1.5), "chart-line"));
    }
    const bool markers = wants_markers(model, s, model.line_markers);
    for (std::size_t i = 0; i < m; ++i) {
      if (!values[i]) continue;
      const double x = x_of(i);
      const double y = f.B - (*values[i] - low) / span * f.H;
      const std::string suffix = std::to_string(s) + "-" + std::to_string(i);
      if (markers) {
        out.push_back(chart_path_node(f.prefix + "-marker-" + suffix, marker_path(model.series[s].marker, s, x, y),
                                      solid_paint(series_fill(model, s)), unpainted_stroke(), "chart-marker"));
      }
      if (wants_labels(model, s)) {
        add_data_label(f, suffix, *values[i], false, x, y - 4, TextAnchor::Middle, out, model.series[s].format_code);
      }
    }
  }
}

// Draws each series as filled polygons between its stacking base and its values, one polygon for
// every unbroken run of values, all in a single path.
void draw_areas(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  const std::size_t n = longest_values(model);
  if (model.series.empty() || n == 0) return;
  const bool percent = model.grouping == ChartGrouping::PercentStacked;
  const bool stacked = model.grouping != ChartGrouping::Standard;
  const double low = f.value.low;
  const double span = scale_span(f.value);
  // Spacing follows the longest series, so a shorter one ends part of the way across instead of
  // being stretched.
  const double d = n == 1 ? 1.0 : static_cast<double>(n - 1);
  const SignTotals totals = percent ? SignTotals(model, n) : SignTotals(model, 0);
  // Turns a value into its share of the same-signed total in percent mode and passes it through
  // otherwise. Both edges and the stacking update use it, which keeps them in the same units.
  auto scaled = [&](std::size_t i, double v) {
    if (!percent) return v;
    const double total = totals.same_sign(i, v);
    return total > 0 ? v / total : v;
  };
  // The stacking base of each index: the positive values of the series drawn so far.
  std::vector<double> base(n, 0.0);
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const auto& values = model.series[s].values;
    std::string path;
    std::size_t i = 0;
    while (i < values.size()) {
      if (!values[i]) {
        ++i;
        continue;
      }
      // Finds one run of given values, a to b inclusive, and leaves i at the first blank after it
      // or at the end.
      const std::size_t a = i;
      while (i < values.size() && values[i]) ++i;
      const std::size_t b = i - 1;
      // Walks the upper edge from left to right. The max puts the base itself on top when the
      // value is negative, so such an area hangs below its base.
      for (std::size_t k = a; k <= b; ++k) {
        const double v = scaled(k, *values[k]);
        path += k == a ? "M " : "L ";
        path += num(f.L + static_cast<double>(k) / d * f.W) + " " +
                num(f.B - (std::max(base[k] + v, base[k]) - low) / span * f.H) + " ";
      }
      // Comes back along the lower edge from b to a. The test reads k before lowering it, so the
      // loop visits a and stops even when a is 0, without wrapping the unsigned index.
      for (std::size_t k = b + 1; k-- > a;) {
        const double v = scaled(k, *values[k]);
        path += "L " + num(f.L + static_cast<double>(k) / d * f.W) + " " +
                num(f.B - (std::min(base[k] + v, base[k]) - low) / span * f.H) + " ";
      }
      path += "Z ";
    }
    // The base rises only after both edges are drawn, since each of them reads the old one. In
    // standard grouping it stays zero, so the areas overlap, and the partly transparent fill lets
    // those behind show through.
    if (stacked) {
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k] && *values[k] > 0) base[k] += scaled(k, *values[k]);
      }
    }
    if (path.empty()) continue;
    out.push_back(chart_path_node(f.prefix + "-area-" + std::to_string(s), std::move(path),
                                  solid_paint(series_fill(model, s), 0.28), chart_stroke(series_line(model, s), 1.25),
                                  "chart-area"));
  }
  draw_category_labels(model, f, n, out);
}

// The points of a scatter series: its x values, or 1, 2, 3... when it has none.
std::vector<std::pair<double, double>> scatter_points(const ChartPartSeries& series) {
  std::vector<std::pair<double, double>> pts;
  // One given x is enough for the series to count as having x values.
  const bool has_x = std::any_of(series.x_values.begin(), series.x_values.end(), [](const auto& v) { return v.has_value(); });
  for (std::size_t i = 0; i < series.values.size(); ++i) {
    if (!series.values[i]) continue;
    if (has_x) {
      // When x values exist, a point without its own is dropped rather than given a number.
      if (i >= series.x_values.size() || !series.x_values[i]) continue;
      pts.emplace_back(*series.x_values[i], *series.values[i]);
    } else {
      // The number is the row's position, so blanks still use one up: values in rows one and three
      // get x of 1 and 3.
      pts.emplace_back(static_cast<double>(i + 1), *series.values[i]);
    }
  }
  return pts;
}

// Joins each series' points in their given order, without sorting by x, and then adds markers and
// labels. Both axes are numeric and use the two scales in the Frame.
void draw_scatter(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  const double xs = scale_span(f.x_value);
  const double ys = scale_span(f.value);
  auto px = [&](double x) { return f.L + f.W * (x - f.x_value.low) / xs; };
  auto py = [&](double y) { return f.B - (y - f.value.low) / ys * f.H; };
  const auto style = model.scatter_style;
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const auto pts = scatter_points(model.series[s]);
    if (pts.empty()) continue;
    // A line needs at least two points, the group's style must not be markers only, and the series
    // must not hide it.
    if (style != ScatterStyle::Marker && !model.series[s].line_hidden && pts.size() >= 2) {
      std::string d;
      for (std::size_t j = 0; j < pts.size(); ++j) {
        if (j > 0) d += " ";
        d += (j == 0 ? "M " : "L ") + num(px(pts[j].first)) + " " + num(py(pts[j].second));
      }
      out.push_back(chart_path_node(f.prefix + "-scatter-line-" + std::to_string(s), std::move(d), PaintNone{},
                                    chart_stroke(series_line(model, s), 1.25), "chart-scatter-line"));
    }
    // Serves only as the fallback for a series without its own symbol: the Line and Smooth styles
    // go without markers, the others have them.
    const bool markers = wants_markers(model, s, style != ScatterStyle::Line && style != ScatterStyle::Smooth);
    for (std::size_t j = 0; j < pts.size(); ++j) {
      const double x = px(pts[j].first);
      const double y = py(pts[j].second);
      const std::string suffix = std::to_string(s) + "-" + std::to_string(j);
      if (markers) {
        const std::string& symbol = model.series[s].marker;
        // With no symbol given the points are circles for every series. Passing the empty string
        // on would instead pick a shape by series number.
        out.push_back(chart_path_node(f.prefix + "-scatter-point-" + suffix,
                                      symbol.empty() ? marker_path("circle", s, x, y) : marker_path(symbol, s, x, y),
                                      solid_paint(series_fill(model, s)), unpainted_stroke(), "chart-scatter-point"));
      }
      if (wants_labels(model, s)) {
        add_data_label(f, suffix, pts[j].second, false, x, y - 4, TextAnchor::Middle, out, model.series[s].format_code);
      }
    }
  }
}

// Widens a data range as a spreadsheet does before rounding it: a positive range that is
// not a narrow band far from zero starts at zero (and a negative one ends there).
AxisScale data_scale(double low, double high, bool include_zero) {
  // Charts that ask for zero get it whatever the spread; the one-sixth test applies only to the
  // rest. Values from 50 to 100 spread over half of the top value, so the axis starts at 0, while
  // 90 to 100 spread over a tenth and the axis stays at 90 to 100.
  if (include_zero) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  } else if (low > 0 && (high - low) / high > 1.0 / 6) {
    low = 0;
  } else if (high < 0 && (high - low) / -low > 1.0 / 6) {
    high = 0;
  }
  return nice_scale(low, high);
}

// The value scale of the chart (and the x scale of a scatter chart).
void set_scales(const ChartPartModel& model, Frame& f) {
  const std::size_t n = longest_values(model);
  if (model.kind == ChartPartKind::Bar || model.kind == ChartPartKind::Area) {
    const ValueRange range = chart_value_range(model, n);
    // Percent axes are fixed rather than rounded: -1 or 0 up to 1 in steps of 0.2, labelled as
    // steps of 20%.
    f.value = model.grouping == ChartGrouping::PercentStacked ? AxisScale{range.low, 1.0, 0.2}
                                                               : data_scale(range.low, range.high, true);
    return;
  }
  // Starting from reversed infinities lets the first value set both ends. If there are none, low
  // stays above high, which the check after the loops detects.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  double x_low = low;
  double x_high = high;
  const bool xy = model.kind == ChartPartKind::Scatter || model.kind == ChartPartKind::Bubble;
  for (const auto& s : model.series) {
    if (xy) {
      // Takes the same points that draw_scatter plots, so a y whose x is missing does not stretch
      // the axis.
      for (const auto& [x, y] : scatter_points(s)) {
        x_low = std::min(x_low, x);
        x_high = std::max(x_high, x);
        low = std::min(low, y);
        high = std::max(high, y);
      }
    } else {
      for (const auto& v : s.values) {
        if (!v) continue;
        low = std::min(low, *v);
        high = std::max(high, *v);
      }
    }
  }
  // No values were found, or none that compare. Both ends become 0, and nice_scale makes that 0 to
  // 1.
  if (!(low <= high)) low = high = 0;
  if (!(x_low <= x_high)) x_low = x_high = 0;
  // Lines and radars are made to include zero; scatter, bubble and stock charts may start higher
  // when their values lie in a narrow band.
  f.value = data_scale(low, high, model.kind == ChartPartKind::Line || model.kind == ChartPartKind::Radar);
  if (xy) f.x_value = data_scale(x_low, x_high, false);
}

// A radar: one spoke a category from the centre, rings at the value ticks, each series a
// closed polygon over the spokes (filled, or a line with markers).
void draw_radar(const ChartPartModel& model, const Frame& f, bool filled, std::vector<Node>& out) {
  const std::size_t n = longest_values(model);
  // Fewer than three spokes cannot enclose an area, so nothing is drawn.
  if (model.series.empty() || n < 3) return;
  const double cx = f.L + f.W * 0.5;
  const double cy = f.T + f.H * 0.5;
  const double r = 0.4 * std::min(f.W, f.H);
  const double span = scale_span(f.value);
  // Spokes start at the top and go clockwise. With four categories the second one points right.
  const auto angle = [&](std::size_t i) {
    return -std::numbers::pi / 2 + 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
  };
  const auto point = [&](std::size_t i, double v) {
    // Distance from the centre follows the value scale, with the low end at the centre. The clamp
    // keeps anything outside the scale between the centre and the rim.
    const double k = std::clamp((v - f.value.low) / span, 0.0, 1.0) * r;
    return std::pair<double, double>{cx + k * std::cos(angle(i)), cy + k * std::sin(angle(i))};
  };
  std::string web;
  for (std::size_t i = 0; i < n; ++i)
    web += path_data("M {} {} L {} {} ", {cx, cy, point(i, f.value.high).first, point(i, f.value.high).second});
  std::size_t k = 0;
  for (double t : scale_ticks(f.value)) {
    // Runs one past the last spoke and wraps to the first, which closes the ring: five categories
    // visit 0, 1, 2, 3, 4 and 0 again.
    for (std::size_t i = 0; i <= n; ++i) {
      const auto [px, py] = point(i % n, t);
      web += (i == 0 ? "M " : "L ") + num(px) + " " + num(py) + " ";
    }
    const auto [lx, ly] = point(0, t);
    out.push_back(chart_text_node(f.prefix + "-value-label-" + std::to_string(k++),
                                  value_label(t, false, model.value_axis_format), lx - 3, ly + f.value_size * 2.5 / 7,
                                  TextAnchor::End, f.value_size, "chart-value-label"));
  }
  // Exactly k labels were pushed in the loop above, one for each ring. The web goes in before them
  // so that they are painted over it.
  out.insert(out.end() - static_cast<std::ptrdiff_t>(k),
             chart_path_node(f.prefix + "-radar-web", std::move(web), PaintNone{}, chart_stroke("#D9D9D9", 0.5),
                             "chart-gridline"));
  const ChartPartSeries* named = nullptr;
  for (const auto& s : model.series) {
    if (std::any_of(s.categories.begin(), s.categories.end(), [](const auto& c) { return c.has_value(); })) {
      named = &s;
      break;
    }
  }
  for (std::size_t i = 0; named && i < n && i < named->categories.size(); ++i) {
    if (!named->categories[i] || is_blank(*named->categories[i])) continue;
    const double a = angle(i);
    const double c = std::cos(a);
    // Labels right of centre start at the spoke and those left of it end there, so the text grows
    // away from the rim. Near the vertical they are centred.
    const TextAnchor anchor = c > 0.2 ? TextAnchor::Start : c < -0.2 ? TextAnchor::End : TextAnchor::Middle;
    out.push_back(chart_text_node(f.prefix + "-category-" + std::to_string(i), *named->categories[i], cx + (r + 4) * c,
                                  cy + (r + 4) * std::sin(a) + f.category_size * (std::sin(a) < -0.5 ? -0.2 : 0.36),
                                  anchor, f.category_size, "chart-category-label"));
  }
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const auto& values = model.series[s].values;
    std::string d;
    for (std::size_t i = 0; i < n; ++i) {
      // A blank, or a position past the end of the series, is drawn at the low end, which is the
      // centre, so the polygon stays closed with one corner for every spoke.
      const auto [px, py] = point(i, i < values.size() && values[i] ? *values[i] : f.value.low);
      d += (i == 0 ? "M " : "L ") + num(px) + " " + num(py) + " ";
    }
    d += "Z";
    out.push_back(chart_path_node(f.prefix + "-radar-" + std::to_string(s), std::move(d),
                                  filled ? Paint(solid_paint(series_fill(model, s), 0.5)) : Paint(PaintNone{}),
                                  chart_stroke(series_line(model, s), filled ? 0.75 : 1.5), "chart-radar"));
    // Filled radars have no markers. The others have them unless the series says "none", and the
    // loop below marks only values that are really given.
    if (filled || !wants_markers(model, s, true)) continue;
    for (std::size_t i = 0; i < n && i < values.size(); ++i) {
      if (!values[i]) continue;
      const auto [px, py] = point(i, *values[i]);
      out.push_back(chart_path_node(f.prefix + "-marker-" + std::to_string(s) + "-" + std::to_string(i),
                                    marker_path(model.series[s].marker, s, px, py), solid_paint(series_fill(model, s)),
                                    unpainted_stroke(), "chart-marker"));
    }
  }
}

// A stock chart: at each category a line from the lowest to the highest of its series'
// values (high, low, close; or open, high, low, close), the close a tick to the right and
// the open, when given, one to the left.
void draw_stock(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  const std::size_t n = longest_values(model);
  if (model.series.empty() || n == 0) return;
  const double span = scale_span(f.value);
  const double band = f.W / static_cast<double>(n);
  // The open and close ticks are a fifth of a band long, held between 1.5 and 6 so that they stay
  // visible in dense charts and modest in sparse ones.
  const double tick = std::clamp(band * 0.2, 1.5, 6.0);
  const auto y_of = [&](double v) { return f.B - (v - f.value.low) / span * f.H; };
  std::string lines;
  std::string closes;
  for (std::size_t i = 0; i < n; ++i) {
    // Both are set by the first value found, so testing lo alone is enough to skip a category with
    // no values.
    std::optional<double> lo, hi;
    for (const auto& s : model.series) {
      const auto v = value_at(s, i);
      if (!v) continue;
      lo = lo ? std::min(*lo, *v) : *v;
      hi = hi ? std::max(*hi, *v) : *v;
    }
    if (!lo) continue;
    const double x = f.L + (static_cast<double>(band_of(model, i, n)) + 0.5) * band;
    lines += path_data("M {} {} V {} ", {x, y_of(*hi), y_of(*lo)});
    // Roles go by position: the last series is the close. The first counts as the open only when
    // there are at least four series, because with three it is the high.
    if (const auto close = value_at(model.series.back(), i))
      closes += path_data("M {} {} H {} ", {x, y_of(*close), x + tick});
    if (model.series.size() >= 4) {
      if (const auto open = value_at(model.series.front(), i))
        closes += path_data("M {} {} H {} ", {x - tick, y_of(*open), x});
    }
  }
  out.push_back(chart_path_node(f.prefix + "-stock-high-low", std::move(lines), PaintNone{}, chart_stroke("#000000", 1),
                                "chart-stock"));
  if (!closes.empty()) {
    out.push_back(chart_path_node(f.prefix + "-stock-close", std::move(closes), PaintNone{},
                                  chart_stroke(series_line(model, model.series.size() - 1), 1.5), "chart-stock"));
  }
  draw_category_labels(model, f, n, out);
}

// Bubbles: a circle at each point's x and y whose area follows its size, the largest a
// quarter of the plot's shorter side across.
void draw_bubbles(const ChartPartModel& model, const Frame& f, std::vector<Node>& out) {
  // Taken over all series, so bubbles of different series can be compared with one another.
  double largest = 0;
  for (const auto& s : model.series) {
    for (const auto& v : s.sizes) {
      if (v) largest = std::max(largest, std::fabs(*v));
    }
  }
  const double r_max = 0.125 * std::min(f.W, f.H);
  const double xs = scale_span(f.x_value);
  const double ys = scale_span(f.value);
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    const ChartPartSeries& series = model.series[s];
    const bool has_x =
        std::any_of(series.x_values.begin(), series.x_values.end(), [](const auto& v) { return v.has_value(); });
    for (std::size_t i = 0; i < series.values.size(); ++i) {
      if (!series.values[i]) continue;
      // A missing x becomes NaN, which the finite check below filters out. The loop keeps the
      // original index, because the sizes are matched to the values by position.
      const double xv = has_x ? (i < series.x_values.size() && series.x_values[i] ? *series.x_values[i] : NAN)
                              : static_cast<double>(i + 1);
      // Only the magnitude of the size counts. A point without a size gets 0 and is not drawn.
      const double size = i < series.sizes.size() && series.sizes[i] ? std::fabs(*series.sizes[i]) : 0;
      if (!std::isfinite(xv) || !(largest > 0) || size <= 0) continue;
      // The square root makes the area, not the width, proportional to the size: a quarter of the
      // largest size gives half the largest radius.
      const double r = r_max * std::sqrt(size / largest);
      const double cx = f.L + f.W * (xv - f.x_value.low) / xs;
      const double cy = f.B - (*series.values[i] - f.value.low) / ys * f.H;
      out.push_back(chart_path_node(f.prefix + "-bubble-" + std::to_string(s) + "-" + std::to_string(i),
                                    path_data("M {} {} A {} {} 0 1 0 {} {} A {} {} 0 1 0 {} {} Z",
                                              {cx - r, cy, r, r, cx + r, cy, r, r, cx - r, cy}),
                                    solid_paint(series_fill(model, s), 0.75), chart_stroke("#FFFFFF", 0.5),
                                    "chart-bubble"));
      if (wants_labels(model, s)) {
        add_data_label(f, std::to_string(s) + "-" + std::to_string(i), *series.values[i], false, cx, cy + 2.5,
                       TextAnchor::Middle, out, series.format_code);
      }
    }
  }
}

// One kind's drawing over a frame whose scales are set.
void draw_kind(const ChartPartModel& model, const Frame& f, std::vector<Node>& out, bool filled) {
  // Only the radar drawing uses the filled flag. Kinds without a case here, the combination among
  // them, draw nothing.
  switch (model.kind) {
    case ChartPartKind::Pie:
    case ChartPartKind::Doughnut: draw_pie(model, f, out); break;
    case ChartPartKind::Bar: draw_bars(model, f, out); break;
    case ChartPartKind::Line: draw_lines(model, f, out); break;
    case ChartPartKind::Area: draw_areas(model, f, out); break;
    case ChartPartKind::Scatter: draw_scatter(model, f, out); break;
    case ChartPartKind::Bubble: draw_bubbles(model, f, out); break;
    case ChartPartKind::Stock: draw_stock(model, f, out); break;
    case ChartPartKind::Radar: draw_radar(model, f, filled, out); break;
    default: break;
  }
}

// The part of a combination one group draws: its series (keeping the colours they have
// as the whole chart's series) under the group's kind and settings.
ChartPartModel group_model(const ChartPartModel& model, std::size_t g) {
  ChartPartModel sub;
  const ChartPartGroup& group = model.groups[g];
  sub.kind = group.kind;
  sub.grouping = group.grouping;
  sub.horizontal = group.horizontal;
  sub.inner_percent = model.inner_percent;
  sub.data_labels = model.data_labels;
  sub.line_markers = model.line_markers;
  sub.value_axis_format = model.value_axis_format;
  sub.categories_reversed = model.categories_reversed;
  const bool pie = group.kind == ChartPartKind::Pie || group.kind == ChartPartKind::Doughnut;
  for (std::size_t s = 0; s < model.series.size(); ++s) {
    if (model.series[s].group != g) continue;
    // Works on a copy, so the colour set below does not reach the caller's model.
    ChartPartSeries& series = sub.series.emplace_back(model.series[s]);
    // Fixes the palette colour by the series' place in the whole chart, because its index starts
    // again from 0 in the sub-model. The chart's third series stays #A5A5A5 even as the first of
    // its group, which matches the legend. Pies are left out since their slices are coloured by
    // point.
    if (!pie && !series.fill_color && !series.line_color) series.fill_color = chart_part_palette(s);
  }
  return sub;
}

// The value scale of the groups on one axis (primary or secondary): the union of theirs.
std::optional<AxisScale> union_scale(const std::vector<ChartPartModel>& parts, const ChartPartModel& model,
                                     bool secondary, Frame f) {
  // The Frame comes in by value and serves as scratch space for set_scales, so the caller's scales
  // are untouched. The result stays empty when no drawn group with series uses the axis.
  std::optional<AxisScale> out;
  for (std::size_t g = 0, k = 0; g < model.groups.size(); ++g) {
    if (!model.groups[g].drawn) continue;
    // The parts hold only the drawn groups, in order, so k moves on for each drawn group, before
    // the test that may skip it. Moving it later would pair groups with the wrong parts.
    const ChartPartModel& part = parts[k++];
    if (model.groups[g].secondary != secondary || part.series.empty()) continue;
    set_scales(part, f);
    if (!out) {
      out = f.value;
    } else {
      // The joined ends are rounded again because the two scales may have different steps: 0 to
      // 100 joined with 0 to 350 needs a raw step of 70 and becomes 0 to 400 in steps of 100.
      out = nice_scale(std::min(out->low, f.value.low), std::max(out->high, f.value.high));
    }
  }
  return out;
}

// A combination on one plot area: bars and lines (and areas) over the shared categories,
// on the first value axis or, for the groups that name another, a second one at the
// right; pies inside a doughnut's hole.
void draw_combination(const ChartPartModel& model, Frame& f, std::vector<Node>& out) {
  std::vector<ChartPartModel> parts;
  std::size_t bands = 0;
  bool bars = false;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    if (!model.groups[g].drawn) continue;
    parts.push_back(group_model(model, g));
    // The longest group sets the number of bands for the lines that share the plot with bars.
    bands = std::max(bands, longest_values(parts.back()));
    bars = bars || model.groups[g].kind == ChartPartKind::Bar;
  }
  // This branch also takes a combination with no drawn group, so past it the list of parts has at
  // least one entry.
  if (pie_like(model)) {
    // The groups one over the other in their order, each at the plot's full size, as the
    // office suites draw them: a pie after a doughnut covers its ring where it is painted
    // (a gauge's needle), and shows it where its points are left unpainted.
    for (std::size_t g = 0, k = 0; g < model.groups.size(); ++g) {
      if (!model.groups[g].drawn) continue;
      const ChartPartModel& part = parts[k];
      Frame pf = f;
      pf.prefix += "-group-" + std::to_string(k++);
      // Each group keeps its own starting angle, so a pie can be turned against the doughnut
      // around it.
      pf.first_slice_angle = model.groups[g].first_slice_angle;
      draw_pie(part, pf, out);
    }
    return;
  }
  const std::optional<AxisScale> primary = union_scale(parts, model, false, f);
  const std::optional<AxisScale> secondary = union_scale(parts, model, true, f);
  if (secondary) {
    const double title = model.right_axis_title.empty() ? 0 : f.axis_title_size + 4;
    // Gives up 30 at the right for the second axis's labels, plus its title's line if there is
    // one. At a title size of 8, a width of 200 becomes 158. R is set again straight after to stay
    // equal to L + W.
    f.W = std::max(f.W - 30 - title, 12.0);
    f.R = f.L + f.W;
    if (title > 0) {
      // Upright along the right of the second axis's labels, turned a quarter right.
      Node node = chart_text_node(f.prefix + "-axis-title-2", model.right_axis_title, 0, 0, TextAnchor::Middle,
                                  f.axis_title_size, "chart-axis-title");
      // The text is laid at the origin and the transform turns it and then moves it into place;
      // coordinates of its own would be turned along with it.
      std::get<TextNode>(node.v).transform = {0, 1, -1, 0, f.R + 30 + 2, f.T + f.H * 0.5};
      out.push_back(std::move(node));
    }
  }
  // When every group names the second axis, the left axis shows that scale too. With no values at
  // all it falls back to 0 to 1.
  f.value = primary.value_or(secondary.value_or(AxisScale{}));
  f.banded = bars;
  f.bands = bands;
  // A copy, because the kind and direction are changed for drawing the axes only; the parts
  // themselves still reach draw_kind with their own settings.
  ChartPartModel axes = parts.front();
  axes.kind = bars ? ChartPartKind::Bar : parts.front().kind;
  axes.horizontal = false;
  draw_axes(axes, f, out);
  if (secondary) {
    // The second axis has labels and a line but no gridlines, as its ticks need not fall at the
    // same heights as those of the first.
    const double span = scale_span(*secondary);
    std::size_t k = 0;
    for (double t : scale_ticks(*secondary)) {
      const double y = f.B - (t - secondary->low) / span * f.H;
      out.push_back(chart_text_node(f.prefix + "-secondary-value-label-" + std::to_string(k++), value_label(t, false),
                                    f.R + 5, y + f.value_size * 2.5 / 7, TextAnchor::Start, f.value_size,
                                    "chart-value-label"));
    }
    out.push_back(chart_path_node(f.prefix + "-secondary-axis", path_data("M {} {} V {}", {f.R, f.T, f.B}), PaintNone{},
                                  chart_stroke("#666666", 0.75), "chart-axis"));
  }
  bool labelled = false;
  for (std::size_t g = 0, k = 0; g < model.groups.size(); ++g) {
    if (!model.groups[g].drawn) continue;
    const ChartPartModel& part = parts[k++];
    Frame pf = f;
    // Series are numbered from 0 again in every group, so the group number in the prefix keeps
    // node ids from colliding.
    pf.prefix += "-group-" + std::to_string(g);
    if (model.groups[g].secondary && secondary) pf.value = *secondary;
    if (part.kind == ChartPartKind::Bar) pf.bands = bands;
    // The first drawn group that has series gets to write the category labels. Later groups are
    // told not to, as the same text would be painted twice.
    pf.category_labels = !labelled;
    draw_kind(part, pf, out, model.groups[g].filled);
    labelled = labelled || !part.series.empty();
  }
}

}  // namespace

namespace {

// The frame's plot area inside the chart's box, room kept for the title, the axis titles,
// the labels and the legend.
void lay_out_frame(const ChartPartModel& model, Frame& f, double x, double y, double width, double height,
                   double top_inset, std::vector<Node>& out) {
  // The legend takes 28 percent of the width within limits: 84 of a width of 300, and no more than
  // 100 however wide the chart.
  f.legend_width = model.legend ? std::clamp(0.28 * width, 48.0, 100.0) : 0;
  // Pies and radars have no straight axes, so no room is set aside for axis titles and none are
  // drawn.
  const bool pie = pie_like(model) || model.kind == ChartPartKind::Radar;
  // Room for the axis titles: a line below the category labels, a column left of the ticks.
  const double below = !pie && !model.horizontal_axis_title.empty() ? f.axis_title_size + 4 : 0;
  const double beside = !pie && !model.vertical_axis_title.empty() ? f.axis_title_size + 4 : 0;
  // The column for value labels grows with their size: the default 7 gives the minimum of 36, and
  // size 10 gives 50.
  const double left = std::max(36.0, f.value_size * 5);
  const double bottom = 20 + std::max(f.category_size, f.value_size);
  f.L = x + left + beside;
  f.T = y + top_inset;
  // The minimum of 12 keeps the plot's width positive in a box too small for its margins, and the
  // height has the same floor. With default sizes, no titles and no legend, a box of 400 by 300
  // leaves a plot of 352 by 264.
  f.W = std::max(width - left - 12 - beside - f.legend_width, 12.0);
  f.H = std::max(height - top_inset - bottom - below, 12.0);
  // The far edges come from the sizes after the minimum is applied, so they can lie outside a very
  // small box.
  f.B = f.T + f.H;
  f.R = f.L + f.W;
  if (below > 0) {
    out.push_back(chart_text_node(f.prefix + "-axis-title-0", model.horizontal_axis_title, f.L + f.W * 0.5,
                                  f.B + bottom + f.axis_title_size - 13, TextAnchor::Middle, f.axis_title_size,
                                  "chart-axis-title"));
  }
  if (beside > 0) {
    // Upright along the left edge: drawn at the origin, turned a quarter left and moved there.
    Node title = chart_text_node(f.prefix + "-axis-title-1", model.vertical_axis_title, 0, 0, TextAnchor::Middle,
                                 f.axis_title_size, "chart-axis-title");
    // The matrix turns the text a quarter to the left, so that it reads upwards, and moves its
    // middle to half the plot's height.
    std::get<TextNode>(title.v).transform = {0, -1, 1, 0, x + 1 + f.axis_title_size, f.T + f.H * 0.5};
    out.push_back(std::move(title));
  }
}

}  // namespace

// The box is given in the caller's coordinates and the nodes come out in the same ones. The prefix
// starts each node's id, so two charts on one page need different prefixes.
std::vector<Node> render_chart_part(const ChartPartModel& model, std::string_view id_prefix, double x, double y,
                                    double width, double height) {
  std::vector<Node> out;
  Frame f;
  f.prefix = std::string(id_prefix);
  // Has to come before the layout, whose margins are worked out from these sizes.
  resolve_text_sizes(model, f);
  // Pushed first so that it lies beneath everything else; without a background colour no node is
  // made.
  if (model.background) {
    out.push_back(chart_path_node(f.prefix + "-background", chart_rect_path(x, y, width, height),
                                  solid_paint(*model.background), unpainted_stroke(), "chart-background"));
  }
  // The space above the plot: 8 without a title, otherwise twice the title size, which is 24 at
  // the default 12.
  double top_inset = 8;
  if (!model.title.empty()) {
    out.push_back(chart_text_node(f.prefix + "-title", model.title, x + width * 0.5, y + 4 + f.title_size,
                                  TextAnchor::Middle, f.title_size, "chart-title"));
    top_inset = 2 * f.title_size;
  }
  // Returns before layout, so an unknown kind yields at most the background, the title and the
  // notice.
  if (model.kind == ChartPartKind::Unsupported) {
    // Only kinds the preview does not know; the callers warn, naming them.
    out.push_back(chart_text_node(f.prefix + "-unsupported", "This chart type is not supported", x + width * 0.5,
                                  y + height * 0.5, TextAnchor::Middle, 10, "chart-unsupported"));
    return out;
  }
  lay_out_frame(model, f, x, y, width, height, top_inset, out);
  if (model.kind == ChartPartKind::Combo) {
    // Does its own scales and axes, since each group may use a different value axis.
    draw_combination(model, f, out);
  } else {
    // Pies pass through here as well, although their drawing reads no scale.
    set_scales(model, f);
    const bool axes = !pie_like(model) && model.kind != ChartPartKind::Radar;
    if (axes) draw_axes(model, f, out);
    // A chart of a single kind takes its fill flag and starting angle from its first group, when
    // it has one.
    const bool filled = !model.groups.empty() && model.groups.front().filled;
    if (!model.groups.empty()) f.first_slice_angle = model.groups.front().first_slice_angle;
    draw_kind(model, f, out, filled);
  }
  if (model.legend) draw_chart_legend(model, f, out);
  return out;
}

}  // namespace lq
