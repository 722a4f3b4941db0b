#include "cad/gcode/gcode_reader.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "cad/cad_lines.hpp"
#include "core/conversion_budget.hpp"
#include "core/page.hpp"
#include "svg/svg_numbers.hpp"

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

struct MachineState {
  double x = 0, y = 0, z = 0;
  int motion_mode = 0;
  bool relative = false;
  double unit_scale = 1.0;
  double feed = 1000.0;
  std::vector<ToolMove> moves;
  // The toolpath page's memory: each move is charged as it is recorded, as a record and as
  // the node it will draw (an arc's path data is longer).
  ConversionBudget page_budget;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;

  void extend(double px, double py) {
    if (std::isfinite(px)) min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    if (std::isfinite(py)) min_y = std::min(min_y, py), max_y = std::max(max_y, py);
  }
};

// The line without "(...)" comments and without everything after ';'.
std::string strip_gcode_comments(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool in_comment = false;
  for (const char c : line) {
    if (c == ';') break;
    if (c == '(') {
      in_comment = true;
    } else if (c == ')') {
      in_comment = false;
    } else if (!in_comment) {
      out += c;
    }
  }
  return out;
}

int round_g_number(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

struct LineWords {
  std::optional<double> x, y, z, i, j, r;
  bool position_setting = false;
};

void read_gcode_line(std::string_view text, MachineState& state, LineWords& words) {
  std::size_t at = 0;
  const std::size_t n = text.size();
  std::string value;
  while (at < n) {
    if (!is_ascii_letter(text[at])) {
      ++at;
      continue;
    }
    const char letter = ascii_upper(text[at++]);
    value.clear();
    while (at < n) {
      const char c = text[at];
      if (is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        value += c;
      } else if (!(c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ')) {
        break;
      }
      ++at;
    }
    const std::optional<double> v = parse_cad_number(value);
    if (!v) continue;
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
      case 'I': words.i = *v * state.unit_scale; break;
      case 'J': words.j = *v * state.unit_scale; break;
      case 'R': words.r = *v * state.unit_scale; break;
      case 'X': words.x = *v * state.unit_scale; break;
      case 'Y': words.y = *v * state.unit_scale; break;
      case 'Z': words.z = *v * state.unit_scale; break;
      default: break;
    }
  }
}

Status record_move(MachineState& state, const ToolMove& move) {
  const std::uint64_t bytes = sizeof(ToolMove) + sizeof(Node) + (move.kind == ToolMoveKind::Arc ? 96 : 48);
  if (!charge_page_model(state.page_budget, bytes)) {
    return ConvertError::limit("G-code toolpath holds more than " + std::to_string(kMaxPageModelBytes) +
                               " bytes of moves and drawn nodes");
  }
  state.moves.push_back(move);
  return ok_status();
}

Status apply_gcode_line(MachineState& state, const LineWords& w) {
  if (w.position_setting) {
    if (w.x) state.x = *w.x;
    if (w.y) state.y = *w.y;
    if (w.z) state.z = *w.z;
    return ok_status();
  }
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
      move.kind = state.motion_mode == 0 ? ToolMoveKind::Rapid : ToolMoveKind::Cut;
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

Page build_gcode_page(const MachineState& state, Warnings& warnings) {
  double min_x = state.min_x, min_y = state.min_y, max_x = state.max_x, max_y = state.max_y;
  const bool x_extent = max_x > min_x, y_extent = max_y > min_y;
  if (state.moves.empty() || (!x_extent && !y_extent)) {
    add_warning_to_list(warnings, "G-code contains no planar XY tool movements; using default canvas bounds");
    min_x = min_y = 0, max_x = max_y = 100;
  } else {
    // A path that runs along one axis keeps its real range; the flat axis is padded
    // around the value it holds.
    if (!x_extent) min_x -= 0.5, max_x += 0.5;
    if (!y_extent) min_y -= 0.5, max_y += 0.5;
  }
  const double width = std::max(max_x - min_x, 1.0), height = std::max(max_y - min_y, 1.0);
  const double margin = std::max(std::max(width, height) * 0.05, 10.0);
  const double total_w = width + 2 * margin, total_h = height + 2 * margin;
  const double scale = std::clamp(1200.0 / std::max(total_w, total_h), 0.001, 100.0);
  const double page_w = std::max(total_w * scale, 400.0), page_h = std::max(total_h * scale, 400.0);
  Page page = new_page(1, "gcode", page_w, page_h);
  page.title = "CNC Toolpath";
  const auto mx = [&](double px) { return (px - min_x + margin) * scale; };
  const auto my = [&](double py) { return (max_y - py + margin) * scale; };

  PathNode workspace;
  workspace.id = "cam-workspace";
  workspace.meta.semantic_role = "cam:workspace";
  workspace.d = "M 0 0 L " + format_decimal3(page_w) + " 0 L " + format_decimal3(page_w) + " " +
                format_decimal3(page_h) + " L 0 " + format_decimal3(page_h) + " Z";
  workspace.fill = solid_paint("#18181b");
  workspace.stroke = no_stroke();
  page.nodes.emplace_back(std::move(workspace));

  GroupNode rapid;
  rapid.id = "rapid-traverse";
  rapid.meta.semantic_role = "gcode:rapid";
  rapid.opacity = 0.75;
  GroupNode cut;
  cut.id = "cutting-toolpath";
  cut.meta.semantic_role = "gcode:cut";
  for (const ToolMove& m : state.moves) {
    PathNode node;
    std::string& d = node.d;
    d = "M ";
    append_gcode_point(d, mx(m.start.x), my(m.start.y));
    if (m.kind == ToolMoveKind::Rapid) {
      d += " L ";
      append_gcode_point(d, mx(m.end.x), my(m.end.y));
      node.stroke = gcode_stroke("#38bdf8", 1);
      node.stroke.dash_array = {4, 4};
      rapid.nodes.emplace_back(std::move(node));
      continue;
    }
    node.stroke = gcode_stroke("#f97316", 1.75);
    if (m.kind == ToolMoveKind::Cut) {
      d += " L ";
      append_gcode_point(d, mx(m.end.x), my(m.end.y));
    } else {
      const double program_r = std::hypot(m.start.x - m.center.x, m.start.y - m.center.y);
      const double r = scale * program_r;
      const std::string rs = format_decimal3(r);
      // The page shows the program upright (Y up), so an arc keeps its turning sense on
      // screen: G2 (clockwise) is SVG's sweep 1 in its Y-down frame, G3 sweep 0.
      const char* flag = m.clockwise ? "1" : "0";
      const bool closed = std::fabs(m.start.x - m.end.x) <= 1e-5 && std::fabs(m.start.y - m.end.y) <= 1e-5;
      if (closed && r > 1e-5) {
        const double ox = 2 * m.center.x - m.start.x, oy = 2 * m.center.y - m.start.y;
        for (const GcodePoint p : {GcodePoint{ox, oy}, m.start}) {
          d += " A " + rs + " " + rs + " 0 0 " + flag + " ";
          append_gcode_point(d, mx(p.x), my(p.y));
        }
      } else {
        const double a0 = std::atan2(m.start.y - m.center.y, m.start.x - m.center.x);
        const double a1 = std::atan2(m.end.y - m.center.y, m.end.x - m.center.x);
        double swept = m.clockwise ? a0 - a1 : a1 - a0;
        while (swept < 0) swept += 2 * std::numbers::pi;
        while (swept > 2 * std::numbers::pi) swept -= 2 * std::numbers::pi;
        d += " A " + rs + " " + rs + " 0 " + (swept > std::numbers::pi ? "1 " : "0 ") + flag + " ";
        append_gcode_point(d, mx(m.end.x), my(m.end.y));
      }
    }
    cut.nodes.emplace_back(std::move(node));
  }
  if (!rapid.nodes.empty()) page.nodes.emplace_back(std::move(rapid));
  if (!cut.nodes.empty()) page.nodes.emplace_back(std::move(cut));
  return page;
}

}  // namespace

ConvertResult convert_gcode(InputFile file, const ConvertOptions& options, PageSink& sink) {
  MachineState state;
  Warnings warnings;
  {
    InputFile input = std::move(file);
    CadLineReader lines(input, options.max_input_bytes, "G-code input exceeds maximum bytes limit of ");
    std::string raw;
    for (;;) {
      Result<bool> more = lines.next(raw);
      if (!more) return std::move(more).error();
      if (!*more) break;
      const std::string text = strip_gcode_comments(utf8_or_latin1(raw));
      const std::string_view trimmed = trim_unicode_white_space(text);
      if (trimmed.empty()) continue;
      LineWords words;
      read_gcode_line(trimmed, state, words);
      LQ_TRY(apply_gcode_line(state, words));
      if (!words.position_setting && state.moves.size() >= kGcodeMaxMoves) {
        add_warning_to_list(warnings, "G-code moves limit reached; subsequent moves truncated");
        break;
      }
    }
  }
  Page page = build_gcode_page(state, warnings);
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return warnings;
}

}  // namespace lq
