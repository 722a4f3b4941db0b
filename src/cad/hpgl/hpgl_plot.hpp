// The HP-GL plot as the commands build it: pen paths, circles, fills, wedges and labels in
// plotter units, with the plotter state (pen, scaling, line type, window, turn and paper)
// that places them; and the page drawn from a finished plot.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/converter.hpp"
#include "core/page.hpp"

namespace lq::hpgl {

constexpr std::size_t kHpglPens = 9;

struct HpglPoint {
  double x = 0, y = 0;
};

// A line type of LT: its pattern number (0 for solid) and pattern length in percent of the
// plot's diagonal.
struct HpglLineType {
  int pattern = 0;
  double length_percent = 4;
  // The pattern UL defined for this number when LT chose it: an index into the plot's
  // defined patterns, or -1 for the built-in one.
  int defined = -1;
  // LT0: no line at all, a dot at each point the pen reaches (LT without a number is solid).
  bool dots = false;
};

// IW's window in plotter units.
struct HpglWindow {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct PenPath {
  std::vector<HpglPoint> points;
  double width = 0.35;
  HpglLineType line_type;
};

struct HpglCircle {
  double center_x = 0, center_y = 0, radius = 0;
  std::size_t pen = 1;
  double width = 0.35;
  HpglLineType line_type;
};

// A filled wedge (WG), as its outline polygon.
struct HpglPolygon {
  std::vector<HpglPoint> points;
  std::size_t pen = 1;
};

struct HpglFill {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::size_t pen = 1;
};

// A label's character height in plotter units when SI set one (0: the default 12 points on
// the page) and its direction in radians counter-clockwise from +X (DI).
struct HpglLabel {
  std::string text;
  double x = 0, y = 0;
  std::size_t pen = 1;
  double height = 0;
  double angle = 0;
};

struct HpglBounds {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;

  void add(double x, double y) {
    if (std::isfinite(x)) min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    if (std::isfinite(y)) min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  bool valid() const {
    return std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y) &&
           max_x >= min_x && max_y >= min_y;
  }
};

// The scaling points P1 and P2 (IP) and the user units of SC over them. Without IP they
// are the corners of the sheet: an A0 sheet, portrait, at 40 plotter units a millimetre, or
// the paper PS gave, as the turn in force sees it.
struct HpglScaling {
  static constexpr double kSheetWidth = 33600, kSheetHeight = 47520;
  HpglPoint sheet{kSheetWidth, kSheetHeight};
  HpglPoint p1{0, 0}, p2{kSheetWidth, kSheetHeight};
  // The last SC's numbers (xmin, xmax or x factor, ymin, ymax or y factor, type, left,
  // bottom), kept so that an IP after it maps the same user units onto the new points.
  std::optional<std::array<double, 7>> user;
  // Plotter = offset + user * factor, on each axis; the identity while SC is off.
  double factor_x = 1, factor_y = 1, offset_x = 0, offset_y = 0;

  HpglPoint plotter(double ux, double uy) const { return {offset_x + ux * factor_x, offset_y + uy * factor_y}; }
  // A length along X in user units (a radius) as plotter units.
  double length(double u) const { return u * std::fabs(factor_x); }
};

struct PlotterState {
  double x = 0, y = 0;
  HpglScaling scaling;
  std::size_t pen = 1;
  double pen_width = 0.35;
  bool relative = false;
  bool pen_down = false;
  std::vector<HpglPoint> open_polyline;
  std::array<std::vector<PenPath>, kHpglPens> pen_paths;
  std::vector<HpglCircle> circles;
  std::vector<HpglFill> fills;
  std::vector<HpglPolygon> polygons;
  std::vector<HpglLabel> labels;
  double label_height = 0;  // SI, plotter units; 0 is the default size
  double label_width = 0;   // SI, plotter units
  double label_angle = 0;   // DI, radians
  HpglLineType line_type;
  // UL: the on/off percentages of each defined pattern, in the order defined, and per line
  // type number 1 to 8 the one in force (-1 for the built-in one).
  std::vector<std::vector<double>> defined_patterns;
  std::array<int, 8> pattern_in_force{-1, -1, -1, -1, -1, -1, -1, -1};
  // IW: the window what follows is clipped to; `clipped` once anything was.
  std::optional<HpglWindow> window;
  bool clipped = false;
  // RO: the turn in force, and the turn of the plot, the one in force when it first drew.
  int rotation = 0;
  int plot_rotation = 0;
  // PS: the paper, its longer side along X as the plot sees it without a turn; it is the
  // page, and a turned plot is cut to it.
  std::optional<HpglPoint> paper;
  // Commands met that the plot does not draw, once each in the order met (at most 32).
  std::vector<std::string> skipped;
  HpglBounds bounds;
  std::uint64_t statement_count = 0;

  void close_polyline() {
    if (open_polyline.empty()) return;
    pen_paths[pen].push_back({std::move(open_polyline), pen_width, line_type});
    open_polyline.clear();
  }
  void start_polyline_here() {
    if (!open_polyline.empty()) return;
    open_polyline.push_back({x, y});
    bounds.add(x, y);
  }
};

// The page of a finished plot: the plot's box with a margin, fitted to about 1200 points,
// Y turned upright; pen paths grouped by pen, then circles, fills, wedges and labels. The
// labels' texts are moved out of the state. Notes the commands that were skipped.
Page build_hpgl_page(PlotterState& state, Warnings& warnings);

}  // namespace lq::hpgl
