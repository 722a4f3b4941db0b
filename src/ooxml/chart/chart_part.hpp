// The chart part of an office package: a streaming reader into a small model, and a preview
// renderer of that model into scene nodes. Callers find the part through their own
// relationships and place the returned nodes on their page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

enum class ChartPartKind : std::uint8_t {
  Bar = 0,
  Line = 1,
  Pie = 2,
  Doughnut = 3,
  Area = 4,
  Scatter = 5,
  Bubble = 6,
  Unsupported = 7,
  Radar = 8,
  Stock = 9,
  // Several chart groups on one plot area (bars and lines, a pie inside a doughnut).
  Combo = 10
};
enum class ChartGrouping : std::uint8_t { Standard = 0, Stacked = 1, PercentStacked = 2 };
enum class ScatterStyle : std::uint8_t { Marker = 0, Line = 1, Other = 2, Smooth = 3, SmoothMarker = 4 };

struct ChartPartSeries {
  std::string name;
  std::vector<std::optional<std::string>> categories;
  std::vector<std::optional<double>> x_values;
  std::vector<std::optional<double>> values;
  // The cell references (c:f) of the name, categories, x values and values, as written
  // ("Sheet1!$B$2:$B$5"); a workbook fills the lists from them when the part caches nothing.
  std::string name_ref;
  std::string category_ref;
  std::string x_ref;
  std::string value_ref;
  // The series' own colours (#RRGGBB): its fill, and its line (lines and scatter series).
  std::optional<std::string> fill_color;
  std::optional<std::string> line_color;
  // The marker symbol ("circle", "square", "diamond", "triangle", "none", ...), if given.
  std::string marker;
  // Values written beside the points.
  bool data_labels = false;
  // The series' line is switched off (a:ln/a:noFill): markers only.
  bool line_hidden = false;
  // The number format of the values as the part caches it (c:numCache/c:formatCode).
  std::string format_code;
  // The points' own fills (c:dPt): "#RRGGBB", or "none" for a point left unpainted; by
  // point index, empty where the point has none.
  std::vector<std::string> point_fills;
  // Bubble sizes (c:bubbleSize), by point.
  std::vector<std::optional<double>> sizes;
  // The chart group (ChartPartModel::groups) the series belongs to.
  std::size_t group = 0;
};

// One chart group of the plot area (c:barChart, c:lineChart, ...) that the preview draws.
struct ChartPartGroup {
  ChartPartKind kind = ChartPartKind::Bar;
  ChartGrouping grouping = ChartGrouping::Standard;
  bool horizontal = false;
  // Plotted against the second value axis (its axis ids are not the first group's).
  bool secondary = false;
  // A radar drawn as filled areas (c:radarStyle val="filled").
  bool filled = false;
  // The angle of a pie's or doughnut's first slice, degrees clockwise from the top.
  double first_slice_angle = 0;
  std::vector<std::uint32_t> axis_ids;
  // The group is drawn (its kind is one the preview knows).
  bool drawn = true;
};

// Text sizes in points the part gives (c:txPr and run properties, a:defRPr/a:rPr sz), by
// what they set: the whole chart's default, the title, the axes' labels, the legend and
// the data labels. Nothing where the part gives none.
struct ChartTextSizes {
  std::optional<double> base, title, axis_title, category, value, legend, labels;
};

struct ChartPartModel {
  std::string title;
  std::vector<ChartPartSeries> series;
  std::optional<std::uint8_t> inner_percent;
  bool horizontal = false;
  bool legend = false;
  ChartGrouping grouping = ChartGrouping::Standard;
  ScatterStyle scatter_style = ScatterStyle::Other;
  ChartPartKind kind = ChartPartKind::Bar;
  // Chart-group settings: values written beside every series' points, markers on lines,
  // gridlines at the value-axis ticks.
  bool data_labels = false;
  bool line_markers = false;
  bool value_gridlines = false;
  // Axis titles, by where the axis lies: below the plot, or beside it.
  std::string horizontal_axis_title;
  std::string vertical_axis_title;
  // The title of a value axis at the right of the plot (the second axis of a combination).
  std::string right_axis_title;
  // The value axis's number format (its own, or the values' when it is source-linked).
  std::string value_axis_format;
  // The chart area's fill (c:chartSpace/c:spPr): white unless the part gives a colour, or
  // none when it says noFill.
  std::optional<std::string> background = std::string("#FFFFFF");
  // The chart groups in the order the plot area gives them; series name theirs by index.
  std::vector<ChartPartGroup> groups;
  // The element names of the groups the preview does not draw ("surfaceChart").
  std::vector<std::string> left_out;
  ChartTextSizes text_sizes;
  // The category axis runs from its far end (c:orientation val="maxMin"); by default the
  // first category lies at the origin: left, or at the bottom of horizontal bars.
  bool categories_reversed = false;
};

// The most list slots one chart part may grow, over all its series and caches.
inline constexpr std::uint64_t kChartCacheSlotLimit = 1000000;

std::optional<ChartPartKind> chart_kind_of_element(std::string_view local_name);

// Reads one chart part in a single pass; `max_events` bounds the XML events read and every
// point index or count.
Result<ChartPartModel> parse_chart_part(std::string_view bytes, std::uint64_t max_events);

// A chart part whose parse passed one of its limits (points, events, cache slots) fails
// that chart alone: the callers leave it out with this warning, "chart part {part} was not
// drawn: {message}", and draw the rest. Other errors of the parse stay the caller's error.
bool chart_fails_alone(const ConvertError& error);
// The warning for the chart groups a part's preview leaves out: "chart part {part} was
// drawn without its surfaceChart" (every kind named); nothing when all are drawn.
std::optional<std::string> chart_left_out_warning(std::string_view part, const ChartPartModel& model);
std::string chart_not_drawn_warning(std::string_view part, const ConvertError& error);

// Draws the model into the frame (points, y downwards). Every node id starts with `id_prefix`.
std::vector<Node> render_chart_part(const ChartPartModel& model, std::string_view id_prefix, double x, double y,
                                    double width, double height);

}  // namespace lq
