// Mermaid pie charts: "pie", an optional "showData" and "title", then one
// `"label" : value` line per slice. Slices go clockwise from twelve o'clock in the order
// written, each as large as its share of the total, with a legend of labels (and values
// with showData) beside the pie.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::trim;

// Turns the text of a pie into a finished page in three passes. The first reads lines into slices
// that have no position yet, and fails when there are too many. The second scales the values and
// adds them up, because an angle needs the total. The last measures legend and title to size the
// page, then walks the slices as written, with a running fraction of the turn that makes the end
// of one wedge the start of the next. Wedges, percentages and legend rows become path and text
// nodes.
constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";
// Slices beyond this many are refused: a pie of thousands of slices shows nothing.
constexpr std::size_t kMaxPieSlices = 1000;
// Together with the margin and title room below, this puts the centre of the pie at (144, 144)
// without a title and at (144, 180) with one.
constexpr double kRadius = 120;
constexpr double kMargin = 24;
constexpr double kTitleRoom = 36;
constexpr double kLegendRow = 20;
// Reused from the start when they run out, so the thirteenth slice has the colour of the first.
constexpr std::string_view kSliceColors[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948",
                                             "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac", "#1f77b4", "#2ca02c"};

struct Slice {
  std::string label;
  // First the number as read, later that number divided by the largest one.
  double value = 0;
  // The value as written, kept for the legend because scaling overwrites the number.
  std::string value_text;
};

// Rounds to two decimals, so 12.346 is written as 12.35.
std::string number(double v) { return format_ooxml_number(std::round(v * 100) / 100); }

// A slice from `from` to `to` (fractions of the whole turn, clockwise from the top).
std::string slice_path(double cx, double cy, double from, double to) {
  // Since y grows downwards, sine goes to x and minus cosine to y to turn clockwise from the top.
  // With the centre at (144, 144), f = 0.25 gives (264, 144), the rightmost point.
  auto at = [&](double f) {
    const double a = 2 * std::numbers::pi * f;
    return number(cx + kRadius * std::sin(a)) + " " + number(cy - kRadius * std::cos(a));
  };
  // An arc whose two ends coincide draws nothing, so a full turn cannot be a single arc. The
  // tolerance catches a share that rounding left just below 1.
  if (to - from >= 1 - 1e-9) {
    // The whole pie: two half circles.
    return "M " + at(0) + " A " + number(kRadius) + " " + number(kRadius) + " 0 1 1 " + at(0.5) + " A " +
           number(kRadius) + " " + number(kRadius) + " 0 1 1 " + at(0) + " Z";
  }
  // The large-arc flag picks the longer way round: a share of 0.75 needs it, while 0.25 would
  // bulge the wrong way with it.
  const bool large = to - from > 0.5;
  return "M " + number(cx) + " " + number(cy) + " L " + at(from) + " A " + number(kRadius) + " " + number(kRadius) +
         " 0 " + (large ? "1" : "0") + " 1 " + at(to) + " Z";
}

}  // namespace

// Lines that fit no form are passed over; too many slices is the one error returned. The offset
// must not lie past the end of the text, or substr throws.
Result<Page> render_mermaid_pie(std::string_view text, std::size_t body_offset) {
  std::string title;
  bool show_data = false;
  std::vector<Slice> slices;
  TextLines lines(text.substr(body_offset));
  bool head = true;
  while (const std::optional<std::string_view> raw = lines.next()) {
    std::string_view line = trim(*raw);
    if (line.empty() || starts_with(line, "%%")) continue;
    // The first line that is neither blank nor a comment counts as the head. Its first three
    // characters are dropped unchecked, so the caller must have recognised the kind word.
    if (head) {
      head = false;
      line = trim(line.substr(3));  // "pie"
      if (starts_with(line, "showData")) {
        show_data = true;
        line = trim(line.substr(8));
      }
      if (starts_with(line, "title")) title = std::string(trim(line.substr(5)));
      continue;
    }
    if (line == "showData") {
      show_data = true;
      continue;
    }
    if (starts_with(line, "title ") || line == "title") {
      title = std::string(trim(line.substr(5)));
      continue;
    }
    // The last colon divides label from value, so a label may hold colons itself: "10:30" : 5
    // gives the label 10:30 and the value 5.
    const std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) continue;
    std::string_view label = trim(line.substr(0, colon));
    if (label.size() >= 2 && label.front() == '"' && label.back() == '"') label = label.substr(1, label.size() - 2);
    const std::string_view value_text = trim(line.substr(colon + 1));
    const std::optional<double> value = parse_f64_text(std::string(value_text));
    // An unreadable, negative or infinite value drops the line. An infinite one would turn the
    // scaling below into NaN.
    if (!value || !std::isfinite(*value) || *value < 0) continue;
    if (slices.size() >= kMaxPieSlices) {
      return ConvertError::limit("Mermaid pie exceeds maximum slices (" + std::to_string(kMaxPieSlices) + ")");
    }
    slices.push_back({std::string(label), *value, std::string(value_text)});
  }
  // Values over the largest, so that a sum of huge values stays finite.
  double largest = 0;
  for (const Slice& s : slices) largest = std::max(largest, s.value);
  double total = 0;
  for (Slice& s : slices) {
    // Values 30 and 10 become 1 and 0.333, which makes the total 1.333 and the shares 0.75 and
    // 0.25. When the largest is 0 the guard avoids 0/0 and the total stays 0.
    s.value = largest > 0 ? s.value / largest : 0;
    total += s.value;
  }

  const double top = kMargin + (title.empty() ? 0 : kTitleRoom);
  const double cx = kMargin + kRadius;
  const double cy = top + kRadius;
  double legend_width = 0;
  for (const Slice& s : slices) {
    const std::string entry = show_data ? s.label + " [" + s.value_text + "]" : s.label;
    legend_width = std::max(legend_width, diagram::label_width(entry, 12));
  }
  const double legend_x = cx + kRadius + 32;
  // The title is centred on the page, so a long one widens it beyond what pie and legend need.
  const double width = std::max(legend_x + 22 + legend_width + kMargin,
                                title.empty() ? 0.0 : 2 * kMargin + diagram::label_width(title, 16));
  const double legend_height = static_cast<double>(slices.size()) * kLegendRow;
  // Twelve legend rows are as tall as the pie; from the thirteenth on the legend sets the height.
  const double height = std::max(cy + kRadius, top + legend_height) + kMargin;

  Page page = new_page(1, "diagram", width, height);
  page.embedded_source = std::string(text);
  if (!title.empty()) {
    page.title = title;
    page.nodes.emplace_back(
        diagram::text_node(width / 2, kMargin + 18, TextAnchor::Middle, title, kFont, 16, true, "#0f172a"));
  }
  const Stroke edge = diagram::solid_stroke("#ffffff", 1.5, LineCap::Round, LineJoin::Round);
  double from = 0;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& s = slices[i];
    const std::string_view color = kSliceColors[i % std::size(kSliceColors)];
    // A zero value gets no wedge but keeps its legend row and its place in the colour order.
    if (total > 0 && s.value > 0) {
      const double to = from + s.value / total;
      PathNode slice = diagram::path_node(slice_path(cx, cy, from, to), solid_paint(std::string(color)), edge);
      slice.meta.kind = "pie-slice";
      slice.meta.alt_text = s.label;
      page.nodes.emplace_back(std::move(slice));
      // The share in the middle of the slice, where it is wide enough to hold it.
      const double share = s.value / total;
      if (share >= 0.04) {
        const double mid = 2 * std::numbers::pi * (from + to) / 2;
        // Rounding in thousandths keeps one decimal: a share of 1/3 is shown as 33.3%.
        const std::string percent = format_ooxml_number(std::round(share * 1000) / 10) + "%";
        page.nodes.emplace_back(diagram::text_node(cx + 0.65 * kRadius * std::sin(mid),
                                                   cy - 0.65 * kRadius * std::cos(mid) + 4, TextAnchor::Middle, percent,
                                                   kFont, 11, true, "#ffffff"));
      }
      from = to;
    }
    const double y = top + static_cast<double>(i) * kLegendRow;
    page.nodes.emplace_back(diagram::path_node("M " + number(legend_x) + " " + number(y) + " H " +
                                                   number(legend_x + 14) + " V " + number(y + 14) + " H " +
                                                   number(legend_x) + " Z",
                                               solid_paint(std::string(color)), Stroke{}));
    const std::string entry = show_data ? s.label + " [" + s.value_text + "]" : s.label;
    page.nodes.emplace_back(
        diagram::text_node(legend_x + 22, y + 11, TextAnchor::Start, entry, kFont, 12, false, "#1e293b"));
  }
  return page;
}

}  // namespace lq
