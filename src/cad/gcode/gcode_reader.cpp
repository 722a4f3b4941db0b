#include "cad/gcode/gcode_reader.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "cad/cad_lines.hpp"
#include "cad/gcode/gcode_expr.hpp"
#include "cad/gcode/gcode_program.hpp"
#include "core/conversion_budget.hpp"
#include "core/page.hpp"
#include "core/writer/svg_numbers.hpp"

namespace lq {

namespace {

struct GcodePoint {
  double x = 0, y = 0;
};

enum class ToolMoveKind { Rapid, Cut, Arc };

struct ToolMove {
  ToolMoveKind kind = ToolMoveKind::Rapid;
  bool clockwise = false;
  double z = 0, feed = 0;
  GcodePoint start, end, center;
};

class ToolpathDrawing;

struct MachineState {
  double x = 0, y = 0, z = 0;
  int motion_mode = 0;
  bool relative = false;
  double unit_scale = 1.0;
  double feed = 1000.0;
  // The moves recorded, of each kind. The first run of the program only counts them and
  // finds the path's extent; the second, with the page's scale known, draws each move into
  // `drawing` as it is made, so no list of the moves is ever held.
  std::uint64_t moves = 0, rapids = 0, cuts = 0, arcs = 0;
  ToolpathDrawing* drawing = nullptr;
  // The toolpath page's model: each move is charged as it is recorded, as a record and as
  // the path node it stands for in the page (an arc's path data is longer), whether the
  // drawing holds it as that node or as one item of a set.
  ConversionBudget page_budget;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  // A printer's program (one with E words): a linear move whose E does not grow lays no
  // material down. It is a travel, drawn as the rapids are, and the page is fitted to the
  // moves that print (`printed`), not to where the head parks or starts from.
  bool extrusion_program = false;
  bool relative_e = false;  // M83; M82 (the default) counts E from where G92 set it
  double last_e = 0;
  struct Extent {
    bool any = false;
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    void take(double px, double py) {
      if (!std::isfinite(px) || !std::isfinite(py)) return;
      if (!any) min_x = max_x = px, min_y = max_y = py;
      any = true;
      min_x = std::min(min_x, px), max_x = std::max(max_x, px);
      min_y = std::min(min_y, py), max_y = std::max(max_y, py);
    }
  } printed;

  void extend(double px, double py) {
    if (std::isfinite(px)) min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    if (std::isfinite(py)) min_y = std::min(min_y, py), max_y = std::max(max_y, py);
  }
};

// Whether a normalised program line holds an E word: "e" after no letter, before a value.
bool has_e_word(std::string_view line) {
  for (std::size_t at = 0; at + 1 < line.size(); ++at) {
    if (line[at] != 'e' || (at > 0 && is_ascii_letter(line[at - 1]))) continue;
    const char next = line[at + 1];
    if (is_ascii_digit(next) || next == '.' || next == '-' || next == '+' || next == '#' || next == '[') return true;
  }
  return false;
}

int round_g_number(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

struct LineWords {
  std::optional<double> x, y, z, i, j, r, e;
  bool position_setting = false;
  bool axis_words = false;   // the line names an axis or arc word
  bool unevaluated = false;  // a word's value could not be evaluated
};

// True when a known function name and its bracket start at `at` (a word value may be one).
bool function_at(std::string_view text, std::size_t at) {
  for (const std::string_view name :
       {"atan", "abs", "acos", "asin", "cos", "sin", "tan", "exp", "fix", "fup", "round", "ln", "sqrt", "exists"}) {
    if (text.substr(at).starts_with(name) && at + name.size() < text.size() && text[at + name.size()] == '[') {
      return true;
    }
  }
  return false;
}

// One normalised line: its words with their values (numbers, parameters or expressions),
// and its parameter settings, which take effect after the whole line is read.
void read_gcode_line(std::string_view text, MachineState& state, LineWords& words, gcode::GcodeParameters& params) {
  struct Setting {
    std::optional<std::int64_t> index;
    std::string name;
    double value;
  };
  std::vector<Setting> settings;
  std::size_t at = 0;
  const std::size_t n = text.size();
  while (at < n) {
    const char c = text[at];
    if (c == '#') {
      // A parameter setting: #index=value or #<name>=value.
      ++at;
      Setting setting{std::nullopt, {}, 0};
      if (at < n && text[at] == '<') {
        std::optional<std::string> name = gcode::read_gcode_name(text, at);
        if (!name) break;
        setting.name = std::move(*name);
      } else {
        const std::optional<double> index = gcode::read_gcode_real(text, at, params);
        if (!index || !(std::fabs(*index) < 1e9)) {
          words.unevaluated = true;
          break;
        }
        setting.index = std::llround(*index);
      }
      if (at >= n || text[at] != '=') break;
      ++at;
      const std::optional<double> value = gcode::read_gcode_real(text, at, params);
      if (!value) {
        words.unevaluated = true;
        break;
      }
      setting.value = *value;
      settings.push_back(std::move(setting));
      continue;
    }
    if (!is_ascii_letter(c)) {
      ++at;
      continue;
    }
    const char letter = ascii_upper(c);
    ++at;
    if (at >= n || (is_ascii_letter(text[at]) && !function_at(text, at))) continue;  // a word without a value
    const bool axis =
        letter == 'X' || letter == 'Y' || letter == 'Z' || letter == 'I' || letter == 'J' || letter == 'R';
    if (axis) words.axis_words = true;
    const std::size_t value_at = at;
    const std::optional<double> v = gcode::read_gcode_real(text, at, params);
    if (!v || !std::isfinite(*v)) {
      if (text[value_at] == '#' || text[value_at] == '[' || is_ascii_letter(text[value_at]) ||
          ((text[value_at] == '-' || text[value_at] == '+') && value_at + 1 < n &&
           (text[value_at + 1] == '#' || text[value_at + 1] == '['))) {
        words.unevaluated = true;
        break;
      }
      if (at == value_at) ++at;
      continue;
    }
    switch (letter) {
      case 'F': state.feed = *v * state.unit_scale; break;
      case 'G': {
        const int g = round_g_number(*v);
        if (g >= 0 && g <= 3) {
          state.motion_mode = g;
        } else if (g == 20) {
          state.unit_scale = 25.4;
        } else if (g == 21) {
          state.unit_scale = 1.0;
        } else if (g == 90) {
          state.relative = false;
        } else if (g == 91) {
          state.relative = true;
        } else if (g == 92) {
          words.position_setting = true;
        }
        break;
      }
      case 'E': words.e = *v; break;
      case 'M': {
        const int m = round_g_number(*v);
        if (m == 82) state.relative_e = false;
        if (m == 83) state.relative_e = true;
        break;
      }
      case 'I': words.i = *v * state.unit_scale; break;
      case 'J': words.j = *v * state.unit_scale; break;
      case 'R': words.r = *v * state.unit_scale; break;
      case 'X': words.x = *v * state.unit_scale; break;
      case 'Y': words.y = *v * state.unit_scale; break;
      case 'Z': words.z = *v * state.unit_scale; break;
      default: break;
    }
  }
  for (const Setting& setting : settings) {
    if (setting.index) {
      params.set_numbered(*setting.index, setting.value);
    } else {
      params.set_named(setting.name, setting.value);
    }
  }
}

void draw_move(ToolpathDrawing& drawing, const ToolMove& m);

Status record_move(MachineState& state, const ToolMove& move) {
  const std::uint64_t bytes = sizeof(ToolMove) + sizeof(Node) + (move.kind == ToolMoveKind::Arc ? 96 : 48);
  if (!charge_page_model(state.page_budget, bytes)) {
    return ConvertError::limit("G-code toolpath holds more than " + std::to_string(kMaxPageModelBytes) +
                               " bytes of moves and drawn nodes");
  }
  ++state.moves;
  ++(move.kind == ToolMoveKind::Rapid ? state.rapids : move.kind == ToolMoveKind::Cut ? state.cuts : state.arcs);
  if (state.drawing != nullptr) draw_move(*state.drawing, move);
  return ok_status();
}

// Whether a linear feed move lays material down; it moves E on, as absolute or relative.
bool extrudes(MachineState& state, const LineWords& w) {
  if (!w.e) return false;
  const bool grows = state.relative_e ? *w.e > 0 : *w.e > state.last_e;
  if (!state.relative_e) state.last_e = *w.e;
  return grows;
}

Status apply_gcode_line(MachineState& state, const LineWords& w) {
  if (w.position_setting) {
    if (w.x) state.x = *w.x;
    if (w.y) state.y = *w.y;
    if (w.z) state.z = *w.z;
    if (w.e) state.last_e = *w.e;
    return ok_status();
  }
  const bool printing = state.extrusion_program && state.motion_mode == 1 && extrudes(state, w);
  const double tx = w.x ? (state.relative ? state.x + *w.x : *w.x) : state.x;
  const double ty = w.y ? (state.relative ? state.y + *w.y : *w.y) : state.y;
  const double tz = w.z ? (state.relative ? state.z + *w.z : *w.z) : state.z;
  const bool arc_mode = state.motion_mode == 2 || state.motion_mode == 3;
  if (arc_mode && (w.i || w.j || w.r)) {
    GcodePoint centre;
    if (!w.r) {
      centre = {state.x + w.i.value_or(0), state.y + w.j.value_or(0)};
    } else {
      const double r = *w.r;
      const double dx = tx - state.x, dy = ty - state.y;
      const double chord = std::sqrt(dx * dx + dy * dy);
      const double mx = (state.x + tx) / 2, my = (state.y + ty) / 2;
      const double h = std::sqrt(std::max(r * r - chord * chord / 4, 0.0));
      const bool g2 = state.motion_mode == 2;
      const double s = (g2 && r > 0) || (!g2 && r < 0) ? -1.0 : 1.0;
      const double len = std::max(chord, 1e-9);
      centre = {mx + s * h * (-dy) / len, my + s * h * dx / len};
    }
    ToolMove move;
    move.kind = ToolMoveKind::Arc;
    move.clockwise = state.motion_mode == 2;
    move.start = {state.x, state.y};
    move.end = {tx, ty};
    move.center = centre;
    move.z = tz;
    LQ_TRY(record_move(state, move));
    const double radius = std::hypot(state.x - centre.x, state.y - centre.y);
    state.extend(centre.x - radius, centre.y - radius);
    state.extend(centre.x + radius, centre.y + radius);
  } else if (std::fabs(tx - state.x) > 1e-7 || std::fabs(ty - state.y) > 1e-7) {
    state.extend(tx, ty);
    if (state.motion_mode == 0 || state.motion_mode == 1) {
      ToolMove move;
      const bool travel = state.motion_mode == 0 || (state.extrusion_program && !printing);
      move.kind = travel ? ToolMoveKind::Rapid : ToolMoveKind::Cut;
      if (printing) state.printed.take(state.x, state.y), state.printed.take(tx, ty);
      move.start = {state.x, state.y};
      move.end = {tx, ty};
      move.z = tz;
      move.feed = state.feed;
      LQ_TRY(record_move(state, move));
    }
  }
  state.x = tx, state.y = ty, state.z = tz;
  return ok_status();
}

void append_gcode_point(std::string& d, double x, double y) {
  d += format_decimal3(x);
  d += ' ';
  d += format_decimal3(y);
}

Stroke gcode_stroke(const char* colour, double width) {
  Stroke s;
  s.paint = solid_paint(colour);
  s.width = width;
  s.line_cap = LineCap::Round;
  s.line_join = LineJoin::Round;
  s.miter_limit = 4;
  return s;
}

// Why a program drew no tool movements: a file of subroutines that it never calls at its
// top level runs nothing (calls inside the bodies run only when a body does), which says
// more than that it moves nowhere.
std::string no_movement_notice(const std::vector<std::string>& program) {
  const gcode::GcodeSubroutineCounts subs = gcode::count_gcode_subroutines(program);
  if (subs.defined > 0 && subs.top_level_calls == 0) {
    return "G-code defines " + std::to_string(subs.defined) + (subs.defined == 1 ? " subroutine" : " subroutines") +
           " and calls none, so no tool movements run; using default canvas bounds";
  }
  return "G-code contains no planar XY tool movements; using default canvas bounds";
}

// Where the page puts the program's points: the path's extent with its margin, scaled to
// the page.
struct ToolpathFrame {
  double min_x = 0, max_y = 0, margin = 0, scale = 1, page_w = 400, page_h = 400;
  double mx(double px) const { return (px - min_x + margin) * scale; }
  double my(double py) const { return (max_y - py + margin) * scale; }
};

ToolpathFrame toolpath_frame(const MachineState& state, Warnings& warnings, bool moves_unevaluated,
                             const std::vector<std::string>& program) {
  double min_x = state.min_x, min_y = state.min_y, max_x = state.max_x, max_y = state.max_y;
  if (state.extrusion_program && state.printed.any) {
    min_x = state.printed.min_x, min_y = state.printed.min_y;
    max_x = state.printed.max_x, max_y = state.printed.max_y;
  }
  const bool x_extent = max_x > min_x, y_extent = max_y > min_y;
  if (state.moves == 0 || (!x_extent && !y_extent)) {
    // Moves that could not be evaluated are already counted in their own notice.
    if (!moves_unevaluated) {
      add_warning_to_list(warnings, no_movement_notice(program));
    }
    min_x = min_y = 0, max_x = max_y = 100;
  } else {
    // A path that runs along one axis keeps its real range; the flat axis is padded
    // around the value it holds.
    if (!x_extent) min_x -= 0.5, max_x += 0.5;
    if (!y_extent) min_y -= 0.5, max_y += 0.5;
  }
  const double width = std::max(max_x - min_x, 1.0), height = std::max(max_y - min_y, 1.0);
  ToolpathFrame f;
  f.min_x = min_x;
  f.max_y = max_y;
  f.margin = std::max(std::max(width, height) * 0.05, 10.0);
  const double total_w = width + 2 * f.margin, total_h = height + 2 * f.margin;
  f.scale = std::clamp(1200.0 / std::max(total_w, total_h), 0.001, 100.0);
  f.page_w = std::max(total_w * f.scale, 400.0);
  f.page_h = std::max(total_h * f.scale, 400.0);
  return f;
}

// The two groups of the toolpath, each one record of every move it draws: the rapid
// traverses dashed, the cuts and arcs solid.
class ToolpathDrawing {
 public:
  ToolpathDrawing(const ToolpathFrame& frame, const MachineState& counted) : frame_(frame) {
    rapid_.id = "rapid-traverse";
    rapid_.meta.semantic_role = "gcode:rapid";
    rapid_.opacity = 0.75;
    PathNode rapid_path;
    rapid_path.stroke = gcode_stroke("#38bdf8", 1);
    rapid_path.stroke.dash_array = {4, 4};
    rapid_.item_path = std::make_shared<const PathNode>(std::move(rapid_path));
    cut_.id = "cutting-toolpath";
    cut_.meta.semantic_role = "gcode:cut";
    PathNode cut_path;
    cut_path.stroke = gcode_stroke("#f97316", 1.75);
    cut_.item_path = std::make_shared<const PathNode>(std::move(cut_path));
    // Room for every outline up front, so the texts never grow by copying: every point and
    // radius lies on the page, so no number has more whole digits than its largest side.
    const std::uint64_t number = std::to_string(std::llround(std::max(frame.page_w, frame.page_h))).size() + 4;
    rapid_.items.reserve(counted.rapids);
    rapid_.d_text.reserve(counted.rapids * (4 * number + 7));
    cut_.items.reserve(counted.cuts + counted.arcs);
    cut_.d_text.reserve(counted.cuts * (4 * number + 7) + counted.arcs * (10 * number + 40));
  }

  void add(const ToolMove& m);
  Page finish(Page page) &&;

 private:
  void point(std::string& d, double x, double y) const { append_gcode_point(d, frame_.mx(x), frame_.my(y)); }
  void arc(std::string& d, const ToolMove& m) const;

  ToolpathFrame frame_;
  PathSetNode rapid_;
  PathSetNode cut_;
};

void ToolpathDrawing::add(const ToolMove& m) {
  PathSetNode& set = m.kind == ToolMoveKind::Rapid ? rapid_ : cut_;
  std::string& d = set.d_text;
  d += "M ";
  point(d, m.start.x, m.start.y);
  if (m.kind == ToolMoveKind::Arc) {
    arc(d, m);
  } else {
    d += " L ";
    point(d, m.end.x, m.end.y);
  }
  set.items.push_back(PathSetItem{d.size(), 0, false});
}

void ToolpathDrawing::arc(std::string& d, const ToolMove& m) const {
  const double program_r = std::hypot(m.start.x - m.center.x, m.start.y - m.center.y);
  const double r = frame_.scale * program_r;
  const std::string rs = format_decimal3(r);
  // The page shows the program upright (Y up), so an arc keeps its turning sense on
  // screen: G2 (clockwise) is SVG's sweep 1 in its Y-down frame, G3 sweep 0.
  const char* flag = m.clockwise ? "1" : "0";
  const bool closed = std::fabs(m.start.x - m.end.x) <= 1e-5 && std::fabs(m.start.y - m.end.y) <= 1e-5;
  if (closed && r > 1e-5) {
    const double ox = 2 * m.center.x - m.start.x, oy = 2 * m.center.y - m.start.y;
    for (const GcodePoint p : {GcodePoint{ox, oy}, m.start}) {
      d += " A " + rs + " " + rs + " 0 0 " + flag + " ";
      point(d, p.x, p.y);
    }
    return;
  }
  const double a0 = std::atan2(m.start.y - m.center.y, m.start.x - m.center.x);
  const double a1 = std::atan2(m.end.y - m.center.y, m.end.x - m.center.x);
  double swept = m.clockwise ? a0 - a1 : a1 - a0;
  while (swept < 0) swept += 2 * std::numbers::pi;
  while (swept > 2 * std::numbers::pi) swept -= 2 * std::numbers::pi;
  d += " A " + rs + " " + rs + " 0 " + (swept > std::numbers::pi ? "1 " : "0 ") + flag + " ";
  point(d, m.end.x, m.end.y);
}

Page ToolpathDrawing::finish(Page page) && {
  if (!rapid_.items.empty()) page.nodes.emplace_back(std::move(rapid_));
  if (!cut_.items.empty()) page.nodes.emplace_back(std::move(cut_));
  return page;
}

void draw_move(ToolpathDrawing& drawing, const ToolMove& m) { drawing.add(m); }

Page new_gcode_page(const ToolpathFrame& f) {
  Page page = new_page(1, "gcode", f.page_w, f.page_h);
  page.title = "CNC Toolpath";
  PathNode workspace;
  workspace.id = "cam-workspace";
  workspace.meta.semantic_role = "cam:workspace";
  workspace.d = "M 0 0 L " + format_decimal3(f.page_w) + " 0 L " + format_decimal3(f.page_w) + " " +
                format_decimal3(f.page_h) + " L 0 " + format_decimal3(f.page_h) + " Z";
  workspace.fill = solid_paint("#18181b");
  workspace.stroke = no_stroke();
  page.nodes.emplace_back(std::move(workspace));
  return page;
}

// What one run of the program gives besides its moves: why it stopped and what it skipped.
struct ToolpathRun {
  gcode::GcodeRunStats stats;
  std::uint64_t unevaluated_moves = 0;
  bool moves_limit = false;
};

// Runs the program once over a fresh machine: the moves are counted, and drawn when the
// state has a drawing. A move past the page budget ends the toolpath there, as the move cap
// does. Both runs take the same steps, so they stop at the same move.
Result<ToolpathRun> run_toolpath(const std::vector<std::string>& program, MachineState& state) {
  gcode::GcodeParameters params;
  ToolpathRun out;
  Status recorded = ok_status();
  out.stats = gcode::run_gcode_program(program, params, [&](std::string_view text, gcode::GcodeParameters& p) {
    LineWords words;
    read_gcode_line(text, state, words, p);
    if (words.unevaluated) {
      if (words.axis_words) ++out.unevaluated_moves;
      return true;
    }
    recorded = apply_gcode_line(state, words);
    if (!recorded.ok()) {
      if (recorded.error().kind == ErrorKind::LimitExceeded) {
        recorded = ok_status();
        out.moves_limit = true;
      }
      return false;
    }
    if (!words.position_setting && state.moves >= kGcodeMaxMoves) {
      out.moves_limit = true;
      return false;
    }
    return true;
  });
  LQ_TRY(recorded);
  return out;
}

}  // namespace

ConvertResult convert_gcode(InputFile file, const ConvertOptions& options, PageSink& sink) {
  Warnings warnings;
  // The program is held as normalised lines: O-word loops and calls jump backwards.
  std::vector<std::string> program;
  {
    InputFile input = std::move(file);
    CadLineReader lines(input, options.max_input_bytes, "G-code input exceeds maximum bytes limit of ");
    std::string raw;
    for (;;) {
      Result<bool> more = lines.next(raw);
      if (!more) return std::move(more).error();
      if (!*more) break;
      std::string text = gcode::normalise_gcode_line(utf8_or_latin1(raw));
      if (!text.empty()) program.push_back(std::move(text));
    }
  }
  const bool extrusion_program = std::any_of(program.begin(), program.end(), has_e_word);
  MachineState counted;
  counted.extrusion_program = extrusion_program;
  LQ_ASSIGN_OR_RETURN(const ToolpathRun run, run_toolpath(program, counted));
  const bool moves_limit = run.moves_limit;
  const std::uint64_t unevaluated_moves = run.unevaluated_moves;
  if (moves_limit) add_warning_to_list(warnings, "G-code moves limit reached; subsequent moves truncated");
  if (run.stats.budget_exhausted) {
    add_warning_to_list(warnings, "G-code program flow exceeded " + std::to_string(gcode::kGcodeMaxSteps) +
                                      " repeated steps (loops and subroutine calls); the rest of the program was "
                                      "not evaluated");
  }
  if (run.stats.unmatched > 0) {
    add_warning_to_list(warnings,
                        std::to_string(run.stats.unmatched) + " G-code O-words without a matching block were skipped");
  }
  if (run.stats.unevaluated > 0) {
    add_warning_to_list(warnings, std::to_string(run.stats.unevaluated) +
                                      " G-code O-word conditions or calls could not be evaluated and were skipped");
  }
  if (unevaluated_moves > 0) {
    add_warning_to_list(
        warnings, std::to_string(unevaluated_moves) + " moves use parameters or expressions that were not evaluated");
  }
  const ToolpathFrame frame = toolpath_frame(counted, warnings, unevaluated_moves > 0, program);
  ToolpathDrawing drawing(frame, counted);
  {
    MachineState drawn;
    drawn.drawing = &drawing;
    drawn.extrusion_program = extrusion_program;
    LQ_TRY(run_toolpath(program, drawn));
  }
  program = {};
  Page page = std::move(drawing).finish(new_gcode_page(frame));
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return warnings;
}

}  // namespace lq
