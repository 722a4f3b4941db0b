#include "cad/hpgl/hpgl_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "cad/cad_path_data.hpp"
#include "core/page.hpp"

namespace lq {

namespace {

constexpr std::size_t kHpglPens = 9;
constexpr std::array<const char*, kHpglPens> kHpglPenPalette = {
    "#000000", "#000000", "#e02020", "#20a020", "#e0d020", "#2040e0", "#d020d0", "#20c0d0", "#e08020",
};
constexpr char kEtx = '\x03';
constexpr char kEscape = '\x1b';
// Millimetres to points.
constexpr double kPointsPerMillimetre = 72.0 / 25.4;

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
// are the corners of an A0 sheet, portrait, at 40 plotter units a millimetre.
struct HpglScaling {
  static constexpr double kSheetWidth = 33600, kSheetHeight = 47520;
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

// The plot without its printer escape sequences: ESC E is dropped, ESC % runs to the next
// ASCII letter, any other escape only loses the escape character.
std::string strip_printer_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != kEscape) {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const char next = text[i + 1];
    if (next == 'E') {
      i += 2;
    } else if (next == '%') {
      std::size_t j = i + 2;
      while (j < text.size() && !is_ascii_letter(text[j])) ++j;
      if (j >= text.size()) break;
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// The numbers of a parameter text: pieces between commas and white space that parse.
std::vector<double> hpgl_numbers(std::string_view params) {
  std::vector<double> numbers;
  std::size_t i = 0;
  while (i < params.size()) {
    while (i < params.size() && (params[i] == ',' || is_c_white_space(params[i]))) ++i;
    std::size_t j = i;
    while (j < params.size() && params[j] != ',' && !is_c_white_space(params[j])) ++j;
    if (j > i) {
      if (const std::optional<double> v = parse_cad_number(params.substr(i, j - i))) numbers.push_back(*v);
    }
    i = j;
  }
  return numbers;
}

// The shared move step of PA, PR, PU and PD.
void hpgl_move_pen(const std::vector<double>& numbers, bool relative, PlotterState& state, bool pen_down) {
  if (numbers.size() < 2) return;
  for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) {
    const double nx = relative ? state.x + numbers[k] : numbers[k];
    const double ny = relative ? state.y + numbers[k + 1] : numbers[k + 1];
    state.x = nx, state.y = ny;
    state.bounds.add(nx, ny);
    if (pen_down) {
      state.open_polyline.push_back({nx, ny});
    } else {
      state.close_polyline();
    }
  }
}

// AA and AR, in user units (an arc in anisotropic units is drawn as the plotter draws it,
// a part of an ellipse).
void hpgl_arc(const std::vector<double>& numbers, bool relative_centre, PlotterState& state) {
  if (numbers.size() < 3) return;
  const HpglScaling& sc = state.scaling;
  const double ux = (state.x - sc.offset_x) / sc.factor_x, uy = (state.y - sc.offset_y) / sc.factor_y;
  const double cx = relative_centre ? ux + numbers[0] : numbers[0];
  const double cy = relative_centre ? uy + numbers[1] : numbers[1];
  const double sweep = numbers[2];
  if (std::isnan(sweep)) return;
  const double start = std::atan2(uy - cy, ux - cx);
  const double radius = std::hypot(ux - cx, uy - cy);
  const double wanted = std::ceil(std::fabs(sweep) / 5.0);
  const int segments = static_cast<int>(std::clamp(std::isfinite(wanted) ? wanted : 72.0, 8.0, 72.0));
  if (state.pen_down) state.start_polyline_here();
  for (int i = 1; i <= segments; ++i) {
    const double angle = start + (static_cast<double>(i) / segments) * sweep * std::numbers::pi / 180.0;
    const HpglPoint p = sc.plotter(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    state.bounds.add(p.x, p.y);
    if (state.pen_down) state.open_polyline.push_back(p);
    state.x = p.x, state.y = p.y;
  }
}

// The pen number of SP: truncated toward zero, negative and NaN values give 0.
std::size_t hpgl_pen_number(double value) {
  if (!(value > 0)) return 0;
  if (value >= 1e18) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(value);
}

// A label's text as a page text: line breaks become spaces, other control characters go.
std::string label_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (const char c : raw) {
    if (c == '\r' || c == '\n' || c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
    }
  }
  return out;
}

// BZ and BR: cubic Bezier curves from the pen position, three points each (the end point
// last), followed as 16 straight pieces; the pen moves whether it is up or down.
void hpgl_bezier(const std::vector<double>& n, bool relative, PlotterState& state) {
  constexpr int kPieces = 16;
  if (state.pen_down) state.start_polyline_here();
  for (std::size_t k = 0; k + 5 < n.size(); k += 6) {
    const double x0 = state.x, y0 = state.y;
    const double ox = relative ? x0 : 0, oy = relative ? y0 : 0;
    const double x1 = ox + n[k], y1 = oy + n[k + 1], x2 = ox + n[k + 2], y2 = oy + n[k + 3];
    const double x3 = ox + n[k + 4], y3 = oy + n[k + 5];
    for (int i = 1; i <= kPieces; ++i) {
      const double t = static_cast<double>(i) / kPieces, u = 1 - t;
      const double px = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
      const double py = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
      state.bounds.add(px, py);
      if (state.pen_down) state.open_polyline.push_back({px, py});
    }
    state.x = x3, state.y = y3;
  }
}

// EW and WG: a wedge of a circle about the pen position, radius, start angle and sweep in
// degrees (counter-clockwise from +x); its outline runs from the centre along the arc and
// back. The pen does not move.
std::vector<HpglPoint> hpgl_wedge(const std::vector<double>& n, PlotterState& state) {
  if (n.size() < 3 || !std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) return {};
  const double r = n[0];
  const double sweep = std::clamp(n[2], -360.0, 360.0);
  const int segments = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / 5.0)));
  std::vector<HpglPoint> pts;
  pts.reserve(static_cast<std::size_t>(segments) + 3);
  pts.push_back({state.x, state.y});
  for (int i = 0; i <= segments; ++i) {
    const double a = (n[1] + sweep * i / segments) * std::numbers::pi / 180.0;
    pts.push_back({state.x + r * std::cos(a), state.y + r * std::sin(a)});
  }
  pts.push_back({state.x, state.y});
  for (const HpglPoint& p : pts) state.bounds.add(p.x, p.y);
  return pts;
}

// Commands that set up the plotter or query it and change nothing on paper.
bool is_quiet_command(std::string_view name) {
  static constexpr std::string_view kQuiet[] = {"BP", "CO", "DF", "EC", "FS", "NP", "PG", "PS", "QL", "VS"};
  for (const std::string_view q : kQuiet) {
    if (name == q) return true;
  }
  return name.size() == 2 && name[0] == 'O';  // output (query) instructions
}

void note_skipped(std::string_view name, PlotterState& state) {
  if (is_quiet_command(name) || state.skipped.size() >= 32) return;
  if (std::find(state.skipped.begin(), state.skipped.end(), name) == state.skipped.end()) {
    state.skipped.emplace_back(name);
  }
}

// Derives the mapping of user units from SC's numbers and the scaling points: type 0 maps
// (xmin, ymin) to P1 and (xmax, ymax) to P2; type 1 does so with one factor for both axes,
// the smaller, and places the user window in the spare room by its left and bottom
// percentages (50 each by default); type 2 puts (xmin, ymin) at P1 with the factors given.
void derive_scaling(HpglScaling& sc) {
  sc.factor_x = sc.factor_y = 1, sc.offset_x = sc.offset_y = 0;
  if (!sc.user) return;
  const auto& [xmin, xmax, ymin, ymax, type, left, bottom] = *sc.user;
  const double dx = sc.p2.x - sc.p1.x, dy = sc.p2.y - sc.p1.y;
  double fx = 0, fy = 0, spare_x = 0, spare_y = 0;
  if (type == 2) {
    fx = xmax, fy = ymax;
  } else {
    if (xmax == xmin || ymax == ymin) return;
    fx = dx / (xmax - xmin), fy = dy / (ymax - ymin);
    if (type == 1) {
      const double f = std::min(std::fabs(fx), std::fabs(fy));
      fx = std::copysign(f, fx), fy = std::copysign(f, fy);
      spare_x = (std::fabs(dx) - std::fabs(xmax - xmin) * f) * (left / 100) * (dx < 0 ? -1 : 1);
      spare_y = (std::fabs(dy) - std::fabs(ymax - ymin) * f) * (bottom / 100) * (dy < 0 ? -1 : 1);
    }
  }
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx == 0 || fy == 0) return;
  sc.factor_x = fx, sc.factor_y = fy;
  sc.offset_x = sc.p1.x + spare_x - xmin * fx, sc.offset_y = sc.p1.y + spare_y - ymin * fy;
}

// IP: both scaling points, or P1 alone with P2 keeping its offset; none restores the sheet.
void set_scaling_points(const std::vector<double>& n, HpglScaling& sc) {
  if (!std::all_of(n.begin(), n.end(), [](double v) { return std::isfinite(v); })) return;
  if (n.size() >= 4) {
    sc.p1 = {n[0], n[1]}, sc.p2 = {n[2], n[3]};
  } else if (n.size() >= 2) {
    sc.p2 = {sc.p2.x + n[0] - sc.p1.x, sc.p2.y + n[1] - sc.p1.y}, sc.p1 = {n[0], n[1]};
  } else if (n.empty()) {
    sc.p1 = {0, 0}, sc.p2 = {HpglScaling::kSheetWidth, HpglScaling::kSheetHeight};
  } else {
    return;
  }
  derive_scaling(sc);
}

// SC: user units over the scaling points; no numbers turn scaling off.
void set_user_units(const std::vector<double>& n, HpglScaling& sc) {
  if (n.empty()) {
    sc.user.reset();
  } else if (n.size() >= 4 && std::all_of(n.begin(), n.end(), [](double v) { return std::isfinite(v); })) {
    const double type = n.size() >= 5 ? n[4] : 0;
    if (type != 0 && type != 1 && type != 2) return;
    const bool placed = type == 1 && n.size() >= 7 && n[5] >= 0 && n[5] <= 100 && n[6] >= 0 && n[6] <= 100;
    sc.user = {n[0], n[1], n[2], n[3], type, placed ? n[5] : 50, placed ? n[6] : 50};
  } else {
    return;
  }
  derive_scaling(sc);
}

// Pairs of user units as plotter units: positions, or moves when `relative`.
std::vector<double> to_plotter(std::vector<double> n, bool relative, const HpglScaling& sc,
                               std::size_t pairs = std::numeric_limits<std::size_t>::max()) {
  for (std::size_t k = 0; k + 1 < n.size() && k / 2 < pairs; k += 2) {
    if (relative) {
      n[k] *= sc.factor_x, n[k + 1] *= sc.factor_y;
    } else {
      const HpglPoint p = sc.plotter(n[k], n[k + 1]);
      n[k] = p.x, n[k + 1] = p.y;
    }
  }
  return n;
}

void apply_command(std::string_view name, std::string_view params, PlotterState& state) {
  const HpglScaling& sc = state.scaling;
  // The numbers with their first `pairs` pairs taken from user units.
  const auto user = [&](bool relative, std::size_t pairs = std::numeric_limits<std::size_t>::max()) {
    return to_plotter(hpgl_numbers(params), relative, sc, pairs);
  };
  const auto numbers = [&] { return hpgl_numbers(params); };
  if (name == "IP" || name == "SC") {
    if (name == "IP") {
      set_scaling_points(numbers(), state.scaling);
    } else {
      set_user_units(numbers(), state.scaling);
    }
    return;
  }
  if (name == "BZ" || name == "BR") {
    hpgl_bezier(user(name == "BR"), name == "BR", state);
    return;
  }
  const auto wedge_numbers = [&] {
    std::vector<double> n = numbers();
    if (!n.empty()) n[0] = sc.length(n[0]);
    return n;
  };
  if (name == "EW") {
    std::vector<HpglPoint> pts = hpgl_wedge(wedge_numbers(), state);
    if (!pts.empty()) state.pen_paths[state.pen].push_back({std::move(pts), state.pen_width, state.line_type});
    return;
  }
  if (name == "WG") {
    std::vector<HpglPoint> pts = hpgl_wedge(wedge_numbers(), state);
    if (!pts.empty()) state.polygons.push_back({std::move(pts), state.pen});
    return;
  }
  if (name == "LT") {
    // LT alone is solid; LT type[,length[,mode]] a pattern (negative types are the
    // adaptive forms of the same patterns).
    state.close_polyline();
    if (state.pen_down) state.start_polyline_here();
    const std::vector<double> n = numbers();
    state.line_type = {};
    if (!n.empty() && std::isfinite(n[0])) {
      state.line_type.pattern = static_cast<int>(std::clamp(std::trunc(std::fabs(n[0])), 0.0, 8.0));
      if (n[0] == 0) state.line_type.pattern = 0;
      if (n.size() > 1 && n[1] > 0 && n[1] <= 100) state.line_type.length_percent = n[1];
      if (state.line_type.pattern == 0 && n[0] != 0) state.line_type.pattern = 1;
      if (state.line_type.pattern > 0) state.line_type.defined = state.pattern_in_force[state.line_type.pattern - 1];
    }
    return;
  }
  if (name == "IN") {
    state.x = 0, state.y = 0, state.pen = 1, state.relative = false, state.pen_down = false;
    state.scaling = {};
    state.label_height = 0, state.label_angle = 0;
  } else if (name == "SI") {
    // Absolute character size: width and cap height in centimetres (400 plotter units a
    // centimetre); without parameters the default size again.
    const std::vector<double> n = numbers();
    state.label_height = 0, state.label_width = 0;
    if (n.size() >= 2 && std::isfinite(n[0]) && std::isfinite(n[1]) && n[1] > 0 && n[1] <= 1000 &&
        std::fabs(n[0]) <= 1000) {
      state.label_height = n[1] * 400, state.label_width = std::fabs(n[0]) * 400;
    }
  } else if (name == "DI") {
    // Absolute direction of labels: run and rise; without parameters along +X.
    const std::vector<double> n = numbers();
    state.label_angle = 0;
    if (n.size() >= 2 && std::isfinite(n[0]) && std::isfinite(n[1]) && (n[0] != 0 || n[1] != 0)) {
      state.label_angle = std::atan2(n[1], n[0]);
    }
  } else if (name == "SP") {
    const std::vector<double> n = numbers();
    const std::size_t pen = n.empty() ? 0 : hpgl_pen_number(n[0]);
    if (pen < kHpglPens) state.pen = pen;
  } else if (name == "PW") {
    const std::vector<double> n = numbers();
    if (!n.empty() && n[0] > 0 && std::isfinite(n[0])) state.pen_width = n[0];
  } else if (name == "PA") {
    hpgl_move_pen(user(false), false, state, state.pen_down);
    state.relative = false;
  } else if (name == "PR") {
    hpgl_move_pen(user(true), true, state, state.pen_down);
    state.relative = true;
  } else if (name == "PU") {
    state.close_polyline();
    hpgl_move_pen(user(state.relative), state.relative, state, false);
    state.pen_down = false;
  } else if (name == "PD") {
    state.start_polyline_here();
    hpgl_move_pen(user(state.relative), state.relative, state, true);
    state.pen_down = true;
  } else if (name == "CI") {
    const std::vector<double> n = numbers();
    if (!n.empty() && n[0] > 0 && std::isfinite(n[0])) {
      if (std::fabs(sc.factor_x) != std::fabs(sc.factor_y)) {
        // In anisotropic user units the circle is an ellipse, drawn in 5-degree chords.
        PenPath ellipse{{}, state.pen_width, state.line_type};
        for (int i = 0; i <= 72; ++i) {
          const double a = i * std::numbers::pi / 36;
          const HpglPoint p{state.x + n[0] * sc.factor_x * std::cos(a), state.y + n[0] * sc.factor_y * std::sin(a)};
          state.bounds.add(p.x, p.y);
          ellipse.points.push_back(p);
        }
        state.pen_paths[state.pen].push_back(std::move(ellipse));
        return;
      }
      const double r = sc.length(n[0]);
      state.bounds.add(state.x - r, state.y - r);
      state.bounds.add(state.x + r, state.y + r);
      state.circles.push_back({state.x, state.y, r, state.pen, state.pen_width, state.line_type});
    }
  } else if (name == "AA" || name == "AR") {
    hpgl_arc(numbers(), name == "AR", state);
  } else if (name == "EA" || name == "ER") {
    const std::vector<double> n = user(name == "ER", 1);
    if (n.size() < 2) return;
    const double cx = name == "ER" ? state.x + n[0] : n[0];
    const double cy = name == "ER" ? state.y + n[1] : n[1];
    state.pen_paths[state.pen].push_back(
        {{{state.x, state.y}, {cx, state.y}, {cx, cy}, {state.x, cy}, {state.x, state.y}},
         state.pen_width,
         state.line_type});
    state.bounds.add(state.x, state.y);
    state.bounds.add(cx, cy);
  } else if (name == "RA" || name == "RR") {
    const std::vector<double> n = user(name == "RR", 1);
    if (n.size() < 2) return;
    const double cx = name == "RR" ? state.x + n[0] : n[0];
    const double cy = name == "RR" ? state.y + n[1] : n[1];
    // std::fmin/fmax pick the other side when one side is NaN.
    HpglFill fill{std::fmin(state.x, cx), std::fmin(state.y, cy), std::fmax(state.x, cx), std::fmax(state.y, cy),
                  state.pen};
    state.bounds.add(fill.min_x, fill.min_y);
    state.bounds.add(fill.max_x, fill.max_y);
    state.fills.push_back(fill);
  } else if (name != "LB" && name != "DT" && name != "SM" && name != "PE") {
    note_skipped(name, state);
  }
}

// UL index[,gap,...]: the on/off lengths of line type `index` (1 to 8; a negative index
// is its adaptive form, the same pattern) in percent of the pattern, scaled to sum to 100;
// UL alone restores every built-in pattern.
void define_line_pattern(const std::vector<double>& n, PlotterState& state) {
  if (n.empty()) {
    state.pattern_in_force.fill(-1);
    return;
  }
  if (!std::isfinite(n[0])) return;
  const double index = std::fabs(std::trunc(n[0]));
  if (index < 1 || index > 8) return;
  const auto slot = static_cast<std::size_t>(index) - 1;
  if (n.size() == 1) {
    state.pattern_in_force[slot] = -1;
    return;
  }
  double total = 0;
  for (std::size_t k = 1; k < n.size() && k <= 20; ++k) {
    if (!std::isfinite(n[k]) || n[k] < 0 || n[k] > 1e6) return;
    total += n[k];
  }
  if (!(total > 0) || state.defined_patterns.size() >= 1024) return;
  std::vector<double> pattern;
  for (std::size_t k = 1; k < n.size() && k <= 20; ++k) pattern.push_back(n[k] / total * 100);
  state.pattern_in_force[slot] = static_cast<int>(state.defined_patterns.size());
  state.defined_patterns.push_back(std::move(pattern));
}

// True once the plot has drawn anything.
bool has_drawn(const PlotterState& state) {
  return state.open_polyline.size() > 1 || !state.circles.empty() || !state.fills.empty() || !state.polygons.empty() ||
         !state.labels.empty() ||
         std::any_of(state.pen_paths.begin(), state.pen_paths.end(), [](const auto& paths) { return !paths.empty(); });
}

// RO: 0, 90, 180 or 270 degrees; no number is 0, other numbers change nothing.
void set_rotation(const std::vector<double>& n, PlotterState& state) {
  const double turn = n.empty() ? 0 : n[0];
  if (turn != 0 && turn != 90 && turn != 180 && turn != 270) return;
  state.rotation = static_cast<int>(turn);
  // The plot turns as a whole, by the turn in force when it starts to draw.
  if (!has_drawn(state)) state.plot_rotation = state.rotation;
}

// The part of the segment a-b inside the window (Liang-Barsky), or nothing.
std::optional<std::pair<HpglPoint, HpglPoint>> clip_segment(HpglPoint a, HpglPoint b, const HpglWindow& w) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - w.min_x, w.max_x - a.x, a.y - w.min_y, w.max_y - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return std::nullopt;
  }
  return std::pair<HpglPoint, HpglPoint>({a.x + t0 * dx, a.y + t0 * dy}, {a.x + t1 * dx, a.y + t1 * dy});
}

// A polyline as its runs inside the window.
void clip_polyline(const PenPath& path, const HpglWindow& w, std::vector<PenPath>& out) {
  PenPath run{{}, path.width, path.line_type};
  for (std::size_t k = 1; k < path.points.size(); ++k) {
    const auto piece = clip_segment(path.points[k - 1], path.points[k], w);
    if (!piece) continue;
    const bool joins =
        !run.points.empty() && run.points.back().x == piece->first.x && run.points.back().y == piece->first.y;
    if (!joins) {
      if (run.points.size() >= 2) out.push_back(run);
      run.points.assign({piece->first});
    }
    run.points.push_back(piece->second);
  }
  if (run.points.size() >= 2) out.push_back(std::move(run));
}

// A polygon cut to the window (Sutherland-Hodgman), edge by edge of the window.
std::vector<HpglPoint> clip_polygon(std::vector<HpglPoint> points, const HpglWindow& w) {
  const auto cut = [&](auto inside, auto cross) {
    std::vector<HpglPoint> out;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const HpglPoint a = points[k], b = points[(k + 1) % points.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) out.push_back(cross(a, b));
    }
    points = std::move(out);
  };
  const auto at_x = [](HpglPoint a, HpglPoint b, double x) {
    return HpglPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
  };
  const auto at_y = [](HpglPoint a, HpglPoint b, double y) {
    return HpglPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
  };
  cut([&](HpglPoint p) { return p.x >= w.min_x; }, [&](HpglPoint a, HpglPoint b) { return at_x(a, b, w.min_x); });
  cut([&](HpglPoint p) { return p.x <= w.max_x; }, [&](HpglPoint a, HpglPoint b) { return at_x(a, b, w.max_x); });
  cut([&](HpglPoint p) { return p.y >= w.min_y; }, [&](HpglPoint a, HpglPoint b) { return at_y(a, b, w.min_y); });
  cut([&](HpglPoint p) { return p.y <= w.max_y; }, [&](HpglPoint a, HpglPoint b) { return at_y(a, b, w.max_y); });
  return points;
}

// How much of each list a command found, so that what it adds can be clipped.
struct HpglItemCounts {
  std::array<std::size_t, kHpglPens> paths{};
  std::size_t circles = 0, fills = 0, polygons = 0, labels = 0;
};

HpglItemCounts count_items(const PlotterState& state) {
  HpglItemCounts c;
  for (std::size_t pen = 0; pen < kHpglPens; ++pen) c.paths[pen] = state.pen_paths[pen].size();
  c.circles = state.circles.size(), c.fills = state.fills.size(), c.polygons = state.polygons.size();
  c.labels = state.labels.size();
  return c;
}

// Clips what was added since `before` to the window in force: lines and outlines to their
// runs inside it, circles that cross it as outlines, fills and wedges to their parts
// inside, labels whose place is outside it dropped.
void clip_new_items(PlotterState& state, const HpglItemCounts& before) {
  if (!state.window) return;
  const HpglWindow& w = *state.window;
  const auto inside = [&](double x, double y) { return x >= w.min_x && x <= w.max_x && y >= w.min_y && y <= w.max_y; };
  bool changed = false;
  for (std::size_t pen = 0; pen < kHpglPens; ++pen) {
    std::vector<PenPath>& paths = state.pen_paths[pen];
    if (paths.size() == before.paths[pen]) continue;
    std::vector<PenPath> fresh(std::make_move_iterator(paths.begin() + static_cast<std::ptrdiff_t>(before.paths[pen])),
                               std::make_move_iterator(paths.end()));
    paths.resize(before.paths[pen]);
    for (const PenPath& path : fresh) clip_polyline(path, w, paths);
    changed = true;
  }
  for (std::size_t k = before.circles; k < state.circles.size();) {
    const HpglCircle c = state.circles[k];
    if (inside(c.center_x - c.radius, c.center_y - c.radius) && inside(c.center_x + c.radius, c.center_y + c.radius)) {
      ++k;
      continue;
    }
    state.circles.erase(state.circles.begin() + static_cast<std::ptrdiff_t>(k));
    PenPath outline{{}, c.width, c.line_type};
    for (int i = 0; i <= 72; ++i) {
      const double a = i * std::numbers::pi / 36;
      outline.points.push_back({c.center_x + c.radius * std::cos(a), c.center_y + c.radius * std::sin(a)});
    }
    clip_polyline(outline, w, state.pen_paths[c.pen]);
    changed = true;
  }
  for (std::size_t k = before.fills; k < state.fills.size(); ++k) {
    HpglFill& f = state.fills[k];
    f.min_x = std::max(f.min_x, w.min_x), f.min_y = std::max(f.min_y, w.min_y);
    f.max_x = std::min(f.max_x, w.max_x), f.max_y = std::min(f.max_y, w.max_y);
    changed = true;
  }
  std::erase_if(state.fills, [](const HpglFill& f) { return !(f.max_x > f.min_x && f.max_y > f.min_y); });
  for (std::size_t k = before.polygons; k < state.polygons.size(); ++k) {
    state.polygons[k].points = clip_polygon(std::move(state.polygons[k].points), w);
    changed = true;
  }
  std::erase_if(state.polygons, [](const HpglPolygon& p) { return p.points.size() < 3; });
  for (std::size_t k = before.labels; k < state.labels.size();) {
    if (inside(state.labels[k].x, state.labels[k].y)) {
      ++k;
    } else {
      state.labels.erase(state.labels.begin() + static_cast<std::ptrdiff_t>(k));
      changed = true;
    }
  }
  state.clipped = state.clipped || changed;
}

// IW x1,y1,x2,y2: clip what follows to the window; IW alone ends clipping. What is drawn
// so far keeps the window it was drawn under.
void set_window(const std::vector<double>& n, PlotterState& state) {
  const HpglItemCounts before = count_items(state);
  const bool down = state.pen_down && !state.open_polyline.empty();
  state.close_polyline();
  clip_new_items(state, before);
  if (n.empty()) {
    state.window.reset();
  } else if (n.size() >= 4 && std::all_of(n.begin(), n.begin() + 4, [](double v) { return std::isfinite(v); })) {
    state.window = HpglWindow{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
  }
  if (down) state.start_polyline_here();
}

// One command, with RO, IW and UL taken here and what the command adds clipped to the
// window in force; the pen's open line is clipped when it closes.
void apply_plot_command(std::string_view name, std::string_view params, PlotterState& state) {
  if (name == "RO") {
    set_rotation(hpgl_numbers(params), state);
    return;
  }
  if (name == "IW") {
    set_window(to_plotter(hpgl_numbers(params), false, state.scaling), state);
    return;
  }
  if (name == "UL") {
    define_line_pattern(hpgl_numbers(params), state);
    return;
  }
  if (name == "SP" && !state.open_polyline.empty()) {
    // A new pen ends the line drawn so far, which keeps its pen; a pen that is down goes
    // on drawing from here in the new one.
    const HpglItemCounts before = count_items(state);
    state.close_polyline();
    clip_new_items(state, before);
    apply_command(name, params, state);
    if (state.pen_down) state.start_polyline_here();
    return;
  }
  if (name == "IN") {
    set_window({}, state);
    state.rotation = 0;
    if (!has_drawn(state)) state.plot_rotation = 0;
    state.pattern_in_force.fill(-1);
  }
  if (!state.window) {
    apply_command(name, params, state);
    return;
  }
  const HpglItemCounts before = count_items(state);
  apply_command(name, params, state);
  clip_new_items(state, before);
}

// The box of what the plot draws, for a plot that was clipped (its pen moves may reach
// far outside its window).
HpglBounds drawn_bounds(const PlotterState& state) {
  HpglBounds b;
  for (const auto& paths : state.pen_paths) {
    for (const PenPath& path : paths) {
      for (const HpglPoint& p : path.points) b.add(p.x, p.y);
    }
  }
  for (const HpglCircle& c : state.circles)
    b.add(c.center_x - c.radius, c.center_y - c.radius), b.add(c.center_x + c.radius, c.center_y + c.radius);
  for (const HpglFill& f : state.fills) b.add(f.min_x, f.min_y), b.add(f.max_x, f.max_y);
  for (const HpglPolygon& polygon : state.polygons) {
    for (const HpglPoint& p : polygon.points) b.add(p.x, p.y);
  }
  for (const HpglLabel& label : state.labels) b.add(label.x, label.y);
  return b;
}

// Turns the whole plot counter-clockwise by its RO turn (a quarter-turn multiple) about
// the origin: every point, the fills' boxes, the labels' directions and the bounds.
void rotate_plot(PlotterState& state) {
  const int quarters = state.plot_rotation / 90;
  if (quarters == 0) return;
  const auto turn = [&](double x, double y) {
    switch (quarters) {
      case 1: return HpglPoint{-y, x};
      case 2: return HpglPoint{-x, -y};
      default: return HpglPoint{y, -x};
    }
  };
  for (auto& paths : state.pen_paths) {
    for (PenPath& path : paths) {
      for (HpglPoint& p : path.points) p = turn(p.x, p.y);
    }
  }
  for (HpglCircle& c : state.circles) {
    const HpglPoint p = turn(c.center_x, c.center_y);
    c.center_x = p.x, c.center_y = p.y;
  }
  for (HpglFill& f : state.fills) {
    const HpglPoint a = turn(f.min_x, f.min_y), b = turn(f.max_x, f.max_y);
    f.min_x = std::min(a.x, b.x), f.min_y = std::min(a.y, b.y), f.max_x = std::max(a.x, b.x),
    f.max_y = std::max(a.y, b.y);
  }
  for (HpglPolygon& polygon : state.polygons) {
    for (HpglPoint& p : polygon.points) p = turn(p.x, p.y);
  }
  for (HpglLabel& label : state.labels) {
    const HpglPoint p = turn(label.x, label.y);
    label.x = p.x, label.y = p.y;
    label.angle += quarters * std::numbers::pi / 2;
  }
  if (state.bounds.valid()) {
    const HpglBounds old = state.bounds;
    state.bounds = {};
    const HpglPoint a = turn(old.min_x, old.min_y), b = turn(old.max_x, old.max_y);
    state.bounds.add(a.x, a.y), state.bounds.add(b.x, b.y);
  }
}

// The dash array of a line type, in page points for a pattern of `length` points: the
// on/off percentages of the HP-GL/2 patterns 1 to 8. A dot is a short stroke that the round
// cap draws as a dot.
std::vector<double> hpgl_dashes(const HpglLineType& type, double length,
                                const std::vector<std::vector<double>>& defined) {
  static constexpr std::array<std::array<double, 8>, 8> kPatterns = {{
      {0, 100},
      {50, 50},
      {70, 30},
      {80, 10, 0, 10},
      {70, 10, 10, 10},
      {50, 10, 10, 10, 10, 10},
      {70, 10, 0, 10, 0, 10},
      {50, 10, 0, 10, 10, 10, 0, 10},
  }};
  if (type.pattern < 1 || type.pattern > 8 || !(length > 0)) return {};
  std::vector<double> out;
  if (type.defined >= 0 && static_cast<std::size_t>(type.defined) < defined.size()) {
    for (const double percent : defined[static_cast<std::size_t>(type.defined)]) {
      out.push_back(std::max(percent / 100 * length, 0.01));
    }
    if (out.size() % 2 == 1) out.push_back(0.01);
    return out;
  }
  const auto& pattern = kPatterns[static_cast<std::size_t>(type.pattern - 1)];
  for (std::size_t k = 0; k < pattern.size(); k += 2) {
    if (pattern[k] == 0 && pattern[k + 1] == 0) break;
    out.push_back(std::max(pattern[k] / 100 * length, 0.01));
    out.push_back(std::max(pattern[k + 1] / 100 * length, 0.01));
  }
  return out;
}

Page build_hpgl_page(PlotterState& state, Warnings& warnings) {
  HpglBounds b = state.bounds;
  if (!b.valid()) {
    b = {0, 0, 1000, 1000};
    add_warning_to_list(warnings, "HP-GL drawing contains no visible paths; using default bounds");
  }
  const double width = std::max(std::max(b.max_x - b.min_x, 0.0), 1.0);
  const double height = std::max(std::max(b.max_y - b.min_y, 0.0), 1.0);
  const double margin = std::max(std::max(width, height) * 0.05, 10.0);
  const double total_w = width + 2 * margin, total_h = height + 2 * margin;
  const double scale = std::clamp(1200.0 / std::max(total_w, total_h), 0.0001, 100.0);
  Page page = new_page(1, "hpgl", std::max(total_w * scale, 400.0), std::max(total_h * scale, 400.0));
  page.title = "HP-GL Plot";
  const auto map_x = [&](double px) { return (px - b.min_x + margin) * scale; };
  const auto map_y = [&](double py) { return (b.max_y - py + margin) * scale; };
  // One percent of the plot's diagonal on the page: the unit of LT pattern lengths.
  const double pattern_unit = std::hypot(total_w, total_h) * scale / 100;
  // Pen widths are millimetres on paper; the plot's own scale does not change them.
  const auto stroke_for = [&](std::size_t pen, double width_mm) {
    Stroke s;
    s.paint = solid_paint(kHpglPenPalette[pen]);
    s.width = std::clamp(width_mm * kPointsPerMillimetre, 0.75, 10.0);
    s.line_cap = LineCap::Round;
    s.line_join = LineJoin::Round;
    s.miter_limit = 4;
    return s;
  };
  for (std::size_t pen = 0; pen < kHpglPens; ++pen) {
    GroupNode group;
    for (const PenPath& path : state.pen_paths[pen]) {
      if (path.points.size() < 2) continue;
      PathNode node;
      std::string& d = node.d;
      d.reserve(path.points.size() * 20);
      for (std::size_t i = 0; i < path.points.size(); ++i) {
        d += i == 0 ? "M " : " L ";
        append_cad_number(d, map_x(path.points[i].x));
        d += ' ';
        append_cad_number(d, map_y(path.points[i].y));
      }
      node.stroke = stroke_for(pen, path.width);
      node.stroke.dash_array =
          hpgl_dashes(path.line_type, pattern_unit * path.line_type.length_percent, state.defined_patterns);
      group.nodes.emplace_back(std::move(node));
    }
    if (group.nodes.empty()) continue;
    group.id = "pen-" + std::to_string(pen);
    group.meta.semantic_role = "hpgl:pen:" + std::to_string(pen);
    page.nodes.emplace_back(std::move(group));
  }
  for (const HpglCircle& c : state.circles) {
    PathNode node;
    node.d = circle_path_data(map_x(c.center_x), map_y(c.center_y), c.radius * scale);
    node.stroke = stroke_for(c.pen, c.width);
    node.stroke.dash_array =
        hpgl_dashes(c.line_type, pattern_unit * c.line_type.length_percent, state.defined_patterns);
    page.nodes.emplace_back(std::move(node));
  }
  for (const HpglFill& f : state.fills) {
    const double x1 = map_x(f.min_x), x2 = map_x(f.max_x), y1 = map_y(f.min_y), y2 = map_y(f.max_y);
    PathNode node;
    std::string& d = node.d;
    d = "M ";
    append_cad_number(d, std::min(x1, x2));
    d += ' ';
    append_cad_number(d, std::min(y1, y2));
    d += " H ";
    append_cad_number(d, std::max(x1, x2));
    d += " V ";
    append_cad_number(d, std::max(y1, y2));
    d += " H ";
    append_cad_number(d, std::min(x1, x2));
    d += " Z";
    node.fill = solid_paint(kHpglPenPalette[f.pen]);
    node.stroke = no_stroke();
    page.nodes.emplace_back(std::move(node));
  }
  for (const HpglPolygon& polygon : state.polygons) {
    PathNode node;
    std::string& d = node.d;
    for (std::size_t i = 0; i < polygon.points.size(); ++i) {
      d += i == 0 ? "M " : " L ";
      append_cad_number(d, map_x(polygon.points[i].x));
      d += ' ';
      append_cad_number(d, map_y(polygon.points[i].y));
    }
    d += " Z";
    node.fill = solid_paint(kHpglPenPalette[polygon.pen]);
    node.stroke = no_stroke();
    page.nodes.emplace_back(std::move(node));
  }
  if (!state.skipped.empty()) {
    std::string names;
    for (const std::string& name : state.skipped) names += (names.empty() ? "" : ", ") + name;
    add_warning_to_list(warnings, "HP-GL command(s) " + names + " are not drawn and were skipped");
  }
  for (HpglLabel& label : state.labels) {
    TextNode node;
    node.x = map_x(label.x);
    node.y = map_y(label.y);
    TextRun run;
    run.text = std::move(label.text);
    run.font_family = "sans-serif";
    // The cap height SI gives, in page points, as a font size (caps are about 0.7 em).
    run.font_size = label.height > 0 ? std::clamp(label.height * scale / 0.7, 0.5, 2000.0) : 12;
    run.fill = solid_paint(kHpglPenPalette[label.pen]);
    node.runs.push_back(std::move(run));
    if (label.angle != 0) {
      // Counter-clockwise on the plotter is clockwise on the page, whose y runs down.
      const double c = std::cos(label.angle), s = std::sin(label.angle);
      node.transform = {c, -s, s, c, node.x - c * node.x - s * node.y, node.y + s * node.x - c * node.y};
    }
    page.nodes.emplace_back(std::move(node));
  }
  return page;
}

}  // namespace

ConvertResult convert_hpgl_text(std::string_view bytes, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(bytes)) {
    return ConvertError::invalid("HP-GL input must be UTF-8: " + *fault);
  }
  const std::string text = strip_printer_escapes(bytes);
  PlotterState state;
  char terminator = kEtx;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // HP-GL/2 separators are optional: a command is its two-letter mnemonic, and its
  // parameters run to the next letter or ';'. Labels run to the label terminator.
  while (i < n) {
    if (!is_ascii_letter(text[i]) || i + 1 >= n || !is_ascii_letter(text[i + 1])) {
      ++i;
      continue;
    }
    if (state.statement_count >= kHpglMaxStatements) {
      return ConvertError::limit("HP-GL commands exceed safety limit of " + std::to_string(kHpglMaxStatements));
    }
    ++state.statement_count;
    const char name_chars[2] = {ascii_upper(text[i]), ascii_upper(text[i + 1])};
    const std::string_view name(name_chars, 2);
    i += 2;
    if (name == "LB") {
      std::size_t end = text.find(terminator, i);
      std::size_t next = end == std::string::npos ? n : end + 1;
      if (end == std::string::npos) {
        // A label that never meets its terminator ends with its line.
        end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = n;
        next = end;
      }
      const std::string_view raw = std::string_view(text).substr(i, end - i);
      std::string label = label_text(raw);
      if (!label.empty()) {
        state.bounds.add(state.x, state.y);
        if (state.label_height > 0) {
          // A sized label bounds its box: characters 1.5 widths apart, along its direction.
          const auto characters = std::count_if(label.begin(), label.end(), [](char ch) {
            return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;  // not a continuation byte
          });
          const double along = 1.5 * state.label_width * static_cast<double>(characters);
          const double c = std::cos(state.label_angle), s = std::sin(state.label_angle);
          state.bounds.add(state.x + along * c, state.y + along * s);
          state.bounds.add(state.x - state.label_height * s, state.y + state.label_height * c);
          state.bounds.add(state.x + along * c - state.label_height * s, state.y + along * s + state.label_height * c);
        }
        state.labels.push_back({std::move(label), state.x, state.y, state.pen, state.label_height, state.label_angle});
        if (state.window) {
          HpglItemCounts before = count_items(state);
          before.labels -= 1;
          clip_new_items(state, before);
        }
      }
      i = next;
      continue;
    }
    if (name == "DT") {
      // DT t[,mode]; a bare DT; restores ETX.
      if (i < n && text[i] != ';') {
        terminator = text[i++];
      } else {
        terminator = kEtx;
      }
      while (i < n && (text[i] == ',' || is_ascii_digit(text[i]) || text[i] == ' ')) ++i;
      continue;
    }
    if (name == "SM") {
      // Symbol mode takes one character, which may be a letter.
      if (i < n && text[i] != ';') ++i;
      continue;
    }
    if (name == "PE") {
      // Encoded polylines use letters as data: skip to the terminating ';'.
      const std::size_t end = text.find(';', i);
      i = end == std::string::npos ? n : end + 1;
      continue;
    }
    std::size_t j = i;
    while (j < n && text[j] != ';' && !is_ascii_letter(text[j])) {
      if (text[j] == '"') {
        const std::size_t close = text.find('"', j + 1);
        j = close == std::string::npos ? n : close + 1;
        continue;
      }
      ++j;
    }
    apply_plot_command(name, trim_ascii_white_space(std::string_view(text).substr(i, j - i)), state);
    i = j;
  }
  {
    const HpglItemCounts before = count_items(state);
    state.close_polyline();
    clip_new_items(state, before);
  }
  if (state.clipped) state.bounds = drawn_bounds(state);
  rotate_plot(state);
  Warnings warnings;
  Page page = build_hpgl_page(state, warnings);
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return warnings;
}

ConvertResult convert_hpgl(InputFile file, std::uint64_t max_input_bytes, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(max_input_bytes, "HP-GL input");
  if (!bytes) return std::move(bytes).error();
  { InputFile closed = std::move(file); }
  return convert_hpgl_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, sink);
}

}  // namespace lq
