// Value-stream mapping symbols: outside sources, the inventory triangle, the data box, the
// push arrow, the physical pull, the manufacturing process, the FIFO lane and the two
// timelines whose steps come from style values.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// The time bar reads at most this many durations from its text.
constexpr std::size_t kMaxTimeBarSegments = 256;

// The height of a title band: one and a half times the font size, at most the height.
double title_band(const DrawioStyle& style, double fallback_size, double h) {
  // At size 8 the band is 12 units high; in a box 10 units high it stops at 10.
  return std::min(1.5 * style_number_or(style, "fontsize", fallback_size), h);
}

// A factory outline with a saw-tooth roof: each of three teeth slopes up to the right and then
// drops straight down, the last one along the right edge to the bottom.
Outline paint_outside_sources(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double low = f.y + 0.3 * f.h, high = f.y + 0.02 * f.h;
  return shape_outline(polygon_path({{f.x, f.B},
                                     {f.x, low},
                                     {f.x + 0.33 * f.w, high},
                                     {f.x + 0.33 * f.w, low},
                                     {f.x + 0.67 * f.w, high},
                                     {f.x + 0.67 * f.w, low},
                                     {f.R, high},
                                     {f.R, f.B}}));
}

Outline paint_inventory_box(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double left = f.x + 0.4 * f.w, right = f.x + 0.6 * f.w, top = f.y + 0.45 * f.h, bottom = f.y + 0.85 * f.h;
  return shape_outline(
      polygon_path({{f.x, f.B}, {f.cx, f.y}, {f.R, f.B}}),
      {line_path(left, top, right, top), line_path(f.cx, top, f.cx, bottom), line_path(left, bottom, right, bottom)});
}

Outline paint_data_box(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  std::vector<std::string> details;
  // Four rules split the box into five equal rows; a height of 50 puts them at 10, 20, 30 and 40.
  for (int k = 1; k <= 4; ++k) {
    const double row = f.y + k * f.h / 5;
    details.push_back(line_path(f.x, row, f.R, row));
  }
  // An open polyline, not a polygon, so no line is drawn along the bottom edge.
  return shape_outline(polyline_path({{f.x, f.B}, {f.x, f.y}, {f.R, f.y}, {f.R, f.B}}), std::move(details));
}

Outline paint_push_arrow(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double neck = f.x + 0.75 * f.w, top = f.y + 0.17 * f.h, bottom = f.y + 0.83 * f.h;
  std::vector<std::string> details;
  // Three bars start at 0, 0.24 and 0.48 of the width. The last ends at 0.6, short of the arrow's
  // neck at 0.75.
  for (int k = 0; k < 3; ++k) details.push_back(box_path(f.x + 0.24 * k * f.w, top, 0.12 * f.w, 0.66 * f.h));
  return shape_outline(
      polygon_path({{f.x, top}, {neck, top}, {neck, f.y}, {f.R, f.cy}, {neck, f.B}, {neck, bottom}, {f.x, bottom}}),
      std::move(details));
}

// The arrowhead is the outline and the shaft a detail: an arc taking the long way round,
// counter-clockwise, and ending inside the head. Radii scale with width and height, so the curve
// stretches with the box.
Outline paint_physical_pull(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(
      polygon_path({{f.x + 0.9071 * f.w, f.y + 0.6191 * f.h},
                    {f.x + 0.9794 * f.w, f.y + 0.4951 * f.h},
                    {f.R, f.y + 0.6438 * f.h}}),
      {path_template("M {} {} A {} {} 0 1 0 {} {}", {f.x + 0.732 * f.w, f.y + 0.0736 * f.h, 0.4827 * f.w, 0.4959 * f.h,
                                                     f.x + 0.9553 * f.w, f.y + 0.6191 * f.h})});
}

Outline paint_manufacturing_process(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // In a box lower than the title band the rule falls on the bottom edge.
  const double yl = f.y + title_band(style, 8, f.h);
  return shape_outline(drawio_rect_path(r), {line_path(f.x, yl, f.R, yl)});
}

Outline paint_fifo_lane(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double hl = title_band(style, 8, f.h);
  // The symbols keep 4 units away from the title rule and from the bottom. The max stops the box
  // and ellipse from getting a negative height: with h = 15 and a band of 12, gt is y + 16 and B -
  // 4 is y + 11, so their height becomes 0.
  const double gt = f.y + hl + 4, gb = std::max(gt, f.B - 4);
  return shape_outline(
      joined_paths({box_path(f.x + 0.02 * f.w, gt, 0.26 * f.w, gb - gt),
                    ellipse_box_path(f.x + 0.35 * f.w, gt, 0.26 * f.w, gb - gt),
                    polygon_path({{f.x + 0.69 * f.w, gt}, {f.x + 0.98 * f.w, gt}, {f.x + 0.835 * f.w, f.B - 4}})}),
      {line_path(f.x, f.y + hl, f.R, f.y + hl), line_path(f.x, f.B, f.R, f.B)});
}

// Draws a step line that switches between the top and bottom edges at up to five stations. Levels
// come from "dy1" to "dy6", and the stations are offsets from the left edge.
Outline paint_lean_timeline(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  // The leading entries are placeholders that let the index equal the number in the key; level is
  // called with 1 to 6 and station with 2 to 6.
  static constexpr std::array<std::string_view, 7> kLevelKeys = {"", "dy1", "dy2", "dy3", "dy4", "dy5", "dy6"};
  static constexpr std::array<std::string_view, 6> kStationKeys = {"", "", "dx2", "dx3", "dx4", "dx5"};
  auto level = [&](int i) {
    const auto text = style_value(style, kLevelKeys[i]);
    const auto value = text ? style_number_text(*text) : std::nullopt;
    // A level is a switch, not a distance: above 0.5 means the bottom edge, anything else or a
    // missing value the top.
    return value && *value > 0.5 ? f.B : f.y;
  };
  // Station 6 is the right edge and must be tested before the lookup, because the key table ends
  // at index 5.
  auto station = [&](int i) { return i == 6 ? f.R : f.x + style_number_or(style, kStationKeys[i], 0); };
  std::vector<Point> points{{f.x, level(1)}};
  double previous = level(1);
  for (int i = 2; i <= 6; ++i) {
    const double xi = station(i), li = level(i);
    // First run level to the station, then step if the level changes. With "dx2" at 40, "dy1" at 0
    // and "dy2" at 1, the line goes along the top to x + 40 and drops there to the bottom.
    points.push_back({xi, previous});
    if (li != previous) points.push_back({xi, li});
    previous = li;
  }
  return shape_outline({}, {polyline_path(points)}, false);
}

// The durations of a time bar: the numbers at the odd positions (first, third, ...) of its
// comma-separated text; parts that are not positive finite numbers are skipped.
std::vector<double> time_bar_durations(std::string_view text) {
  std::vector<double> out;
  std::size_t position = 0;
  // The position counts every part, also the skipped ones, so a bad duration does not shift the
  // parity: "20,a,x,b,30" gives 20 and 30. The cap applies to accepted durations only.
  for (std::size_t start = 0; out.size() < kMaxTimeBarSegments; ++position) {
    const std::size_t comma = text.find(',', start);
    if (position % 2 == 0) {
      const auto value = parse_float_text(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
      if (value && std::isfinite(*value) && *value > 0) out.push_back(*value);
    }
    if (comma == std::string_view::npos) break;
    // After a trailing comma, start equals the text's length, which substr still accepts and
    // returns as an empty part.
    start = comma + 1;
  }
  return out;
}

Outline paint_lean_time_bar(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const std::vector<double> durations =
      time_bar_durations(style_string_or(style, "maintext", "20,Time 1,50,Time 2,30,Time 3"));
  // Leaving here keeps the division below sound: from this point there is at least one duration,
  // each is positive, and so is the total.
  if (durations.empty()) return shape_outline({});
  double total = 0;
  for (double d : durations) total += d;
  const double high = f.y + 1.5 * style_number_or(style, "fontsize", 12);
  std::vector<Point> points{{f.x, f.B}};
  points.reserve(1 + 2 * durations.size());
  double sum = 0;
  for (std::size_t i = 0; i < durations.size(); ++i) {
    sum += durations[i];
    // Ends are computed from the running sum, so segment widths are proportional and the last ends
    // at the right edge. The default 20, 50, 30 in a width of 200 gives ends at 40, 140 and 200.
    const double end = f.x + f.w * sum / total;
    // Segments alternate between the bottom edge and the high line, starting at the bottom. Each
    // adds its end at its own level and then the step to the other, so the last one also closes
    // with a vertical line.
    const bool low = i % 2 == 0;
    points.push_back({end, low ? f.B : high});
    points.push_back({end, low ? high : f.B});
  }
  return shape_outline({}, {polyline_path(points)}, false);
}

// Each name here has its own painter, which is why the painters leave their name parameter
// unnamed.
constexpr std::array<NamedPainterRow, 9> kLeanMappingShapesRows = {{
    {"outsideSources", paint_outside_sources},
    {"inventoryBox", paint_inventory_box},
    {"dataBox", paint_data_box},
    {"pushArrow", paint_push_arrow},
    {"physicalPull", paint_physical_pull},
    {"manufacturingProcess", paint_manufacturing_process},
    {"leanTimeline", paint_lean_timeline},
    {"leanTimeBar", paint_lean_time_bar},
    {"fifoLane", paint_fifo_lane},
}};

}  // namespace

// The span refers to a table with static storage, so callers may keep it for the life of the
// program.
std::span<const NamedPainterRow> lean_mapping_rows() { return kLeanMappingShapesRows; }

}  // namespace lq::drawio
