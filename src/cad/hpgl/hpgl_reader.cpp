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
#include "cad/hpgl/hpgl_plot.hpp"
#include "core/page.hpp"

namespace lq {

namespace hpgl {
namespace {

constexpr char kEtx = '\x03';
constexpr char kEscape = '\x1b';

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
  static constexpr std::string_view kQuiet[] = {"BP", "CO", "DF", "EC", "FS", "NP", "PG", "QL", "VS"};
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
    sc.p1 = {0, 0}, sc.p2 = sc.sheet;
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

// One command's parameter text and the plotter it acts on, with the command's form (the
// relative one of PR, BR, AR, ER and RR) from its row of the command table.
struct HpglCommand {
  std::string_view params;
  PlotterState& state;
  bool relative;

  std::vector<double> numbers() const { return hpgl_numbers(params); }
  // The numbers with their first `pairs` pairs taken from user units.
  std::vector<double> user(bool relative_moves, std::size_t pairs = std::numeric_limits<std::size_t>::max()) const {
    return to_plotter(hpgl_numbers(params), relative_moves, state.scaling, pairs);
  }
  // The numbers of a wedge, its radius taken from user units.
  std::vector<double> wedge_numbers() const {
    std::vector<double> n = numbers();
    if (!n.empty()) n[0] = state.scaling.length(n[0]);
    return n;
  }
};

void draw_bezier(const HpglCommand& c) { hpgl_bezier(c.user(c.relative), c.relative, c.state); }
void draw_arc(const HpglCommand& c) { hpgl_arc(c.numbers(), c.relative, c.state); }

// EW: a wedge's outline, drawn by the pen.
void draw_edge_wedge(const HpglCommand& c) {
  PlotterState& state = c.state;
  std::vector<HpglPoint> pts = hpgl_wedge(c.wedge_numbers(), state);
  if (!pts.empty()) state.pen_paths[state.pen].push_back({std::move(pts), state.pen_width, state.line_type});
}

// WG: a wedge filled in the pen's colour.
void fill_wedge(const HpglCommand& c) {
  PlotterState& state = c.state;
  std::vector<HpglPoint> pts = hpgl_wedge(c.wedge_numbers(), state);
  if (!pts.empty()) state.polygons.push_back({std::move(pts), state.pen});
}

// LT alone is solid; LT type[,length[,mode]] a pattern (negative types are the adaptive
// forms of the same patterns). The line drawn so far keeps the type it was drawn in.
void select_line_type(const HpglCommand& c) {
  PlotterState& state = c.state;
  state.close_polyline();
  if (state.pen_down) state.start_polyline_here();
  const std::vector<double> n = c.numbers();
  state.line_type = {};
  if (!n.empty() && std::isfinite(n[0])) {
    state.line_type.pattern = static_cast<int>(std::clamp(std::trunc(std::fabs(n[0])), 0.0, 8.0));
    if (n[0] == 0) state.line_type.pattern = 0, state.line_type.dots = true;
    if (n.size() > 1 && n[1] > 0 && n[1] <= 100) state.line_type.length_percent = n[1];
    if (state.line_type.pattern == 0 && n[0] != 0) state.line_type.pattern = 1;
    if (state.line_type.pattern > 0) state.line_type.defined = state.pattern_in_force[state.line_type.pattern - 1];
  }
}

// IN: the pen home, up and absolute, pen 1, the scaling and the label size and direction
// back to their defaults (the scaling points on the paper PS gave).
void initialize_plotter(const HpglCommand& c) {
  PlotterState& state = c.state;
  state.x = 0, state.y = 0, state.pen = 1, state.relative = false, state.pen_down = false;
  state.scaling = {};
  if (state.paper) state.scaling.sheet = state.scaling.p2 = *state.paper;
  state.label_height = 0, state.label_angle = 0;
}

// SI: absolute character size, width and cap height in centimetres (400 plotter units a
// centimetre); without parameters the default size again.
void set_character_size(const HpglCommand& c) {
  PlotterState& state = c.state;
  const std::vector<double> n = c.numbers();
  state.label_height = 0, state.label_width = 0;
  if (n.size() >= 2 && std::isfinite(n[0]) && std::isfinite(n[1]) && n[1] > 0 && n[1] <= 1000 &&
      std::fabs(n[0]) <= 1000) {
    state.label_height = n[1] * 400, state.label_width = std::fabs(n[0]) * 400;
  }
}

// DI: absolute direction of labels, run and rise; without parameters along +X.
void set_label_direction(const HpglCommand& c) {
  const std::vector<double> n = c.numbers();
  c.state.label_angle = 0;
  if (n.size() >= 2 && std::isfinite(n[0]) && std::isfinite(n[1]) && (n[0] != 0 || n[1] != 0)) {
    c.state.label_angle = std::atan2(n[1], n[0]);
  }
}

// SP: a pen of the palette; other numbers keep the pen in hand.
void select_pen(const HpglCommand& c) {
  const std::vector<double> n = c.numbers();
  const std::size_t pen = n.empty() ? 0 : hpgl_pen_number(n[0]);
  if (pen < kHpglPens) c.state.pen = pen;
}

// PW: the pen width in millimetres, when positive.
void set_pen_width(const HpglCommand& c) {
  const std::vector<double> n = c.numbers();
  if (!n.empty() && n[0] > 0 && std::isfinite(n[0])) c.state.pen_width = n[0];
}

// PA and PR: moves with the pen as it is, absolute or relative from then on.
void plot_moves(const HpglCommand& c) {
  hpgl_move_pen(c.user(c.relative), c.relative, c.state, c.state.pen_down);
  c.state.relative = c.relative;
}

// PU: the line drawn so far ends, and the pen moves up.
void pen_up(const HpglCommand& c) {
  PlotterState& state = c.state;
  state.close_polyline();
  hpgl_move_pen(c.user(state.relative), state.relative, state, false);
  state.pen_down = false;
}

// PD: a line starts at the pen, and the pen draws through the points.
void pen_down(const HpglCommand& c) {
  PlotterState& state = c.state;
  state.start_polyline_here();
  hpgl_move_pen(c.user(state.relative), state.relative, state, true);
  state.pen_down = true;
}

// CI: a circle about the pen, its radius in user units.
void draw_circle(const HpglCommand& c) {
  PlotterState& state = c.state;
  const HpglScaling& sc = state.scaling;
  const std::vector<double> n = c.numbers();
  if (n.empty() || !(n[0] > 0) || !std::isfinite(n[0])) return;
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

// EA and ER: a rectangle's edge from the pen to the opposite corner.
void draw_edge_rectangle(const HpglCommand& c) {
  PlotterState& state = c.state;
  const std::vector<double> n = c.user(c.relative, 1);
  if (n.size() < 2) return;
  const double cx = c.relative ? state.x + n[0] : n[0];
  const double cy = c.relative ? state.y + n[1] : n[1];
  state.pen_paths[state.pen].push_back(
      {{{state.x, state.y}, {cx, state.y}, {cx, cy}, {state.x, cy}, {state.x, state.y}},
       state.pen_width,
       state.line_type});
  state.bounds.add(state.x, state.y);
  state.bounds.add(cx, cy);
}

// RA and RR: a rectangle filled from the pen to the opposite corner.
void fill_rectangle(const HpglCommand& c) {
  PlotterState& state = c.state;
  const std::vector<double> n = c.user(c.relative, 1);
  if (n.size() < 2) return;
  const double cx = c.relative ? state.x + n[0] : n[0];
  const double cy = c.relative ? state.y + n[1] : n[1];
  // std::fmin/fmax pick the other side when one side is NaN.
  HpglFill fill{std::fmin(state.x, cx), std::fmin(state.y, cy), std::fmax(state.x, cx), std::fmax(state.y, cy),
                state.pen};
  state.bounds.add(fill.min_x, fill.min_y);
  state.bounds.add(fill.max_x, fill.max_y);
  state.fills.push_back(fill);
}

// The commands the plotter state takes, by mnemonic, with the relative form of each pair.
struct HpglCommandRow {
  std::string_view name;
  void (*apply)(const HpglCommand&);
  bool relative = false;
};

constexpr HpglCommandRow kHpglCommands[] = {
    {"IP", [](const HpglCommand& c) { set_scaling_points(c.numbers(), c.state.scaling); }},
    {"SC", [](const HpglCommand& c) { set_user_units(c.numbers(), c.state.scaling); }},
    {"BZ", draw_bezier},
    {"BR", draw_bezier, true},
    {"EW", draw_edge_wedge},
    {"WG", fill_wedge},
    {"LT", select_line_type},
    {"IN", initialize_plotter},
    {"SI", set_character_size},
    {"DI", set_label_direction},
    {"SP", select_pen},
    {"PW", set_pen_width},
    {"PA", plot_moves},
    {"PR", plot_moves, true},
    {"PU", pen_up},
    {"PD", pen_down},
    {"CI", draw_circle},
    {"AA", draw_arc},
    {"AR", draw_arc, true},
    {"EA", draw_edge_rectangle},
    {"ER", draw_edge_rectangle, true},
    {"RA", fill_rectangle},
    {"RR", fill_rectangle, true},
};

// One command through its row of the table; a command the plot does not draw is noted
// (LB, DT, SM and PE are read by the scanner).
void apply_command(std::string_view name, std::string_view params, PlotterState& state) {
  for (const HpglCommandRow& row : kHpglCommands) {
    if (row.name == name) {
      row.apply(HpglCommand{params, state, row.relative});
      return;
    }
  }
  if (name != "LB" && name != "DT" && name != "SM" && name != "PE") note_skipped(name, state);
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

// The paper as a plot turned by `rotation` degrees sees it: its sides swap at a quarter turn.
HpglPoint paper_frame(HpglPoint paper, int rotation) {
  return rotation % 180 == 0 ? paper : HpglPoint{paper.y, paper.x};
}

// The sheet the scaling points default to once the paper or its turn changed; points still
// at the old sheet's corners follow it.
void follow_sheet(PlotterState& state) {
  if (!state.paper) return;
  HpglScaling& sc = state.scaling;
  const HpglPoint sheet = paper_frame(*state.paper, state.rotation);
  const bool at_sheet = sc.p1.x == 0 && sc.p1.y == 0 && sc.p2.x == sc.sheet.x && sc.p2.y == sc.sheet.y;
  sc.sheet = sheet;
  if (at_sheet) {
    sc.p2 = sheet;
    derive_scaling(sc);
  }
}

// RO: 0, 90, 180 or 270 degrees; no number is 0, other numbers change nothing.
void set_rotation(const std::vector<double>& n, PlotterState& state) {
  const double turn = n.empty() ? 0 : n[0];
  if (turn != 0 && turn != 90 && turn != 180 && turn != 270) return;
  state.rotation = static_cast<int>(turn);
  // The plot turns as a whole, by the turn in force when it starts to draw.
  if (!has_drawn(state)) state.plot_rotation = state.rotation;
  follow_sheet(state);
}

// PS length[,width]: the paper in plotter units (a missing width is the default sheet's
// shorter side); PS alone goes back to no paper. Its longer side runs along X, and the
// scaling points move to its corners.
void set_plot_size(const std::vector<double>& n, PlotterState& state) {
  if (n.empty()) {
    state.paper.reset();
    state.scaling.sheet = {HpglScaling::kSheetWidth, HpglScaling::kSheetHeight};
    return;
  }
  const double length = n[0], width = n.size() >= 2 ? n[1] : HpglScaling::kSheetWidth;
  if (!(length > 0 && width > 0 && std::isfinite(length) && std::isfinite(width))) return;
  state.paper = HpglPoint{std::max(length, width), std::min(length, width)};
  HpglScaling& sc = state.scaling;
  sc.sheet = paper_frame(*state.paper, state.rotation);
  sc.p1 = {0, 0}, sc.p2 = sc.sheet;
  derive_scaling(sc);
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
  if (n.empty() && state.paper) {
    // IW alone opens the window to the hard limits: the paper, as the turn in force sees it.
    const HpglPoint frame = paper_frame(*state.paper, state.rotation);
    state.window = HpglWindow{0, 0, frame.x, frame.y};
  } else if (n.empty()) {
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
  if (name == "PS") {
    set_plot_size(hpgl_numbers(params), state);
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

// Fits the plot to its paper, as the plot's turn sees it. A turned plot (a quarter turn)
// is cut to the paper, which is its page once it reached anywhere, as a plotter turns its
// frame on the sheet. An unturned plot is drawn whole: the paper is its page while the
// drawing stays on it, and the page fits the drawing when it reaches past.
void fit_to_paper(PlotterState& state, Warnings& warnings) {
  const HpglPoint frame = paper_frame(*state.paper, state.plot_rotation);
  const HpglBounds drawn = drawn_bounds(state);
  const bool past =
      drawn.valid() && (drawn.min_x < 0 || drawn.min_y < 0 || drawn.max_x > frame.x || drawn.max_y > frame.y);
  if (state.plot_rotation % 180 == 0) {
    if (past) {
      add_warning_to_list(warnings, "HP-GL plot reaches past its plot size (PS); the page fits the whole plot");
    } else if (state.bounds.valid()) {
      state.bounds = {0, 0, frame.x, frame.y};
    }
    return;
  }
  if (past) add_warning_to_list(warnings, "HP-GL plot reaches past its plot size (PS) and is cut to the paper");
  std::optional<HpglWindow> window = std::move(state.window);
  state.window = HpglWindow{0, 0, frame.x, frame.y};
  clip_new_items(state, HpglItemCounts{});
  state.window = std::move(window);
  if (state.bounds.valid()) state.bounds = {0, 0, frame.x, frame.y};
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

}  // namespace
}  // namespace hpgl

ConvertResult convert_hpgl_text(std::string_view bytes, PageSink& sink) {
  using namespace hpgl;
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
  Warnings warnings;
  if (state.paper) fit_to_paper(state, warnings);
  rotate_plot(state);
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
