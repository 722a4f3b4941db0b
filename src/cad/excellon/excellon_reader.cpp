#include "cad/excellon/excellon_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "cad/cad_lines.hpp"
#include "core/page.hpp"
#include "core/writer/svg_numbers.hpp"

namespace lq {

namespace {

// A hit, or a slot from (x, y) to (x2, y2) when `slot` is set (a routed cut or a G85); a
// routed arc when `sweep` is not 0: about (cx, cy), `sweep` radians from (x, y) to (x2, y2),
// counter-clockwise when positive (y up).
struct DrillHole {
  double x = 0, y = 0, diameter = 0;
  bool slot = false;
  double x2 = 0, y2 = 0;
  double cx = 0, cy = 0, sweep = 0;
  // A routed cut's route: the moves of one plunge (or of one route mode without plunges)
  // share it; 0 for hits and drilled (G85) slots.
  std::uint32_t route = 0;
};

constexpr double kTurn = 6.283185307179586;

struct DrillState {
  ExcellonNumberForm form;
  std::unordered_map<std::uint64_t, double> tools;
  std::uint64_t current_tool = 1;
  double x = 0, y = 0;
  // No unit line yet: tool diameters wait in `pending_tools` (as written) until the units
  // are known, from a unit line or, at the first hit, from the diameters themselves.
  bool units_known = false;
  std::vector<std::pair<std::uint64_t, double>> pending_tools;
  bool incremental = false;
  // Route mode (G00 until G05). Moves cut while the tool is down: always in a file without
  // M15/M16, otherwise from a plunge (M15) until it retracts (M16, M17). `motion` is the
  // modal move of route mode: 0 travel, 1 straight, 2 clockwise, 3 counter-clockwise.
  bool routing = false, tool_down = false, plunges_given = false;
  int motion = 0;
  std::uint32_t route = 0;  // the route the cuts being made belong to
  std::vector<DrillHole> holes;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  Warnings warnings;
};

// A decimal unsigned number with one optional leading '+'; an empty text is 0.
std::optional<std::uint64_t> tool_number(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view strip_trailing_stars(std::string_view text) {
  while (!text.empty() && text.back() == '*') text.remove_suffix(1);
  return text;
}

// "INCH,LZ", "METRIC,TZ,000.000", "INCH,00.0000": units, zero form and digit format.
void read_unit_header(std::string_view line, ExcellonNumberForm& form) {
  std::size_t at = line.find(',');
  while (at != std::string_view::npos) {
    const std::size_t next = line.find(',', at + 1);
    const std::string_view field = trim_ascii_white_space(
        line.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    if (field == "LZ") {
      form.leading_zeros_kept = true;
    } else if (field == "TZ") {
      form.leading_zeros_kept = false;
    } else if (const std::size_t dot = field.find('.');
               dot != std::string_view::npos &&
               std::all_of(field.begin(), field.end(), [](char c) { return c == '0' || c == '.'; })) {
      form.integer_digits = static_cast<unsigned>(dot);
      form.decimal_digits = static_cast<unsigned>(field.size() - dot - 1);
    }
    at = next;
  }
}

void define_tool(std::string_view line, DrillState& state) {
  std::size_t end = 1;
  while (end < line.size() && (is_ascii_digit(line[end]) || (end == 1 && line[end] == '+'))) ++end;
  const std::optional<std::uint64_t> number = tool_number(line.substr(1, end - 1));
  // The diameter may follow other tool parameters (feed F, speed S, ...).
  const std::size_t c = line.find('C', end);
  if (!number || c == std::string_view::npos) return;
  std::string_view text = trim_ascii_white_space(strip_trailing_stars(line.substr(c + 1)));
  std::size_t run = 0;
  while (run < text.size() && (is_ascii_digit(text[run]) || text[run] == '+' || text[run] == '-' || text[run] == '.')) {
    ++run;
  }
  std::optional<double> diameter = parse_cad_number(text.substr(0, run));
  if (!diameter) return;
  if (!state.units_known) {
    state.pending_tools.emplace_back(*number, *diameter);
    return;
  }
  if (!state.form.metric) *diameter *= 25.4;
  state.tools[*number] = *diameter;
}

// The units are known from here on; tools defined before are taken in them.
void settle_units(DrillState& state) {
  if (state.units_known) return;
  state.units_known = true;
  for (auto [number, diameter] : state.pending_tools)
    state.tools[number] = state.form.metric ? diameter : diameter * 25.4;
  state.pending_tools.clear();
}

// A file that names no unit before its first hit: Excellon's own default is inches, and
// a tool table whose drills are all under 0.3 (7.6 mm as inches, a rare micro-via as
// millimetres) is read so; a table with a larger drill, or none, stays in millimetres.
void guess_units(DrillState& state) {
  if (state.units_known) return;
  const bool inch = !state.pending_tools.empty() && std::all_of(state.pending_tools.begin(), state.pending_tools.end(),
                                                                [](const auto& tool) { return tool.second < 0.3; });
  state.form.metric = !inch;
  settle_units(state);
}

void select_tool(std::string_view line, DrillState& state) {
  while (!line.empty() && line.front() == 'T') line.remove_prefix(1);
  line = strip_trailing_stars(line);
  if (const std::optional<std::uint64_t> number = tool_number(line)) state.current_tool = *number;
}

std::string_view field_after(std::string_view line, char letter, std::string_view stops) {
  const std::size_t at = line.find(letter);
  if (at == std::string_view::npos) return {};
  const std::size_t end = line.find_first_of(stops, at + 1);
  return line.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
}

// The points of a routed arc's centre line, from its start to its end, at most 5 degrees
// apart.
std::vector<std::pair<double, double>> arc_points(const DrillHole& hole) {
  const double r = std::hypot(hole.x - hole.cx, hole.y - hole.cy);
  const double a0 = std::atan2(hole.y - hole.cy, hole.x - hole.cx);
  const int pieces = std::clamp(static_cast<int>(std::ceil(std::fabs(hole.sweep) / (kTurn / 72))), 2, 72);
  std::vector<std::pair<double, double>> out;
  out.reserve(static_cast<std::size_t>(pieces) + 1);
  for (int i = 0; i <= pieces; ++i) {
    const double a = a0 + hole.sweep * i / pieces;
    out.emplace_back(hole.cx + r * std::cos(a), hole.cy + r * std::sin(a));
  }
  out.back() = {hole.x2, hole.y2};
  return out;
}

void add_hole(DrillState& state, DrillHole hole) {
  const auto tool = state.tools.find(state.current_tool);
  hole.diameter = tool == state.tools.end() ? 0.8 : tool->second;
  const double r = hole.diameter / 2;
  state.min_x = std::fmin(state.min_x, std::fmin(hole.x, hole.slot ? hole.x2 : hole.x) - r);
  state.min_y = std::fmin(state.min_y, std::fmin(hole.y, hole.slot ? hole.y2 : hole.y) - r);
  state.max_x = std::fmax(state.max_x, std::fmax(hole.x, hole.slot ? hole.x2 : hole.x) + r);
  state.max_y = std::fmax(state.max_y, std::fmax(hole.y, hole.slot ? hole.y2 : hole.y) + r);
  if (hole.sweep != 0) {
    for (const auto& [x, y] : arc_points(hole)) {
      state.min_x = std::fmin(state.min_x, x - r), state.min_y = std::fmin(state.min_y, y - r);
      state.max_x = std::fmax(state.max_x, x + r), state.max_y = std::fmax(state.max_y, y + r);
    }
  }
  state.holes.push_back(hole);
}

// The X and Y of one coordinate group move the position (added to it in incremental mode).
void read_position(std::string_view group, DrillState& state) {
  if (group.find('X') != std::string_view::npos) {
    if (const auto v = decode_excellon_coordinate(field_after(group, 'X', "GMYIJA"), state.form)) {
      state.x = state.incremental ? state.x + *v : *v;
    }
  }
  if (group.find('Y') != std::string_view::npos) {
    if (const auto v = decode_excellon_coordinate(field_after(group, 'Y', "GMXIJA"), state.form)) {
      state.y = state.incremental ? state.y + *v : *v;
    }
  }
}

// The move code a route line starts with (G00 to G03), or nothing.
std::optional<int> route_motion(std::string_view line) {
  if (line.size() < 2 || line[0] != 'G' || !is_ascii_digit(line[1])) return std::nullopt;
  std::size_t end = 1;
  int code = 0;
  while (end < line.size() && end < 4 && is_ascii_digit(line[end])) code = code * 10 + (line[end++] - '0');
  if (code > 3) return std::nullopt;
  return code;
}

// The centre of a routed arc from (x0, y0) to the position: from I and J (the centre's
// offset from the start) or from the radius A, taking the shorter way round; nothing when
// the line gives neither.
std::optional<std::pair<double, double>> arc_centre(std::string_view line, double x0, double y0, bool clockwise,
                                                    const DrillState& state) {
  const auto field = [&](char letter) -> std::optional<double> {
    if (line.find(letter) == std::string_view::npos) return std::nullopt;
    return decode_excellon_coordinate(field_after(line, letter, "GMXYIJA"), state.form);
  };
  const std::optional<double> i = field('I'), j = field('J');
  if (i || j) return std::pair<double, double>(x0 + i.value_or(0), y0 + j.value_or(0));
  const std::optional<double> a = field('A');
  if (!a || !(*a > 0) || !std::isfinite(*a)) return std::nullopt;
  const double dx = state.x - x0, dy = state.y - y0, chord = std::hypot(dx, dy);
  if (!(chord > 0)) return std::nullopt;
  const double half = chord / 2, radius = std::max(*a, half);
  const double off = std::sqrt(std::max(radius * radius - half * half, 0.0));
  // The shorter way round keeps the centre to the left of the move counter-clockwise, to
  // the right clockwise.
  const double side = clockwise ? -1 : 1;
  return std::pair<double, double>(x0 + dx / 2 - side * dy / chord * off, y0 + dy / 2 + side * dx / chord * off);
}

// One move in route mode from (x0, y0) to the position: travel for G00 or with the tool
// up, else a straight slot (G01) or an arc (G02 clockwise, G03 counter-clockwise) of the
// tool's width; coordinates without a move code repeat the last one.
void route_move(std::string_view line, double x0, double y0, DrillState& state) {
  if (const std::optional<int> motion = route_motion(line)) state.motion = *motion;
  if (state.motion == 0 || (state.plunges_given && !state.tool_down)) return;
  if (state.route == 0) state.route = 1;
  DrillHole cut{x0, y0, 0, true, state.x, state.y};
  cut.route = state.route;
  if (state.motion == 1) {
    add_hole(state, cut);
    return;
  }
  const bool clockwise = state.motion == 2;
  const std::optional<std::pair<double, double>> centre = arc_centre(line, x0, y0, clockwise, state);
  if (!centre) {
    add_hole(state, cut);
    return;
  }
  const auto [cx, cy] = *centre;
  const double a0 = std::atan2(y0 - cy, x0 - cx), a1 = std::atan2(state.y - cy, state.x - cx);
  const double r = std::hypot(x0 - cx, y0 - cy);
  if (!(r > 0) || !std::isfinite(r)) {
    add_hole(state, cut);
    return;
  }
  // Coincident ends make a whole circle.
  double turn = clockwise ? a0 - a1 : a1 - a0;
  turn = std::fmod(turn, kTurn);
  if (turn < 0) turn += kTurn;
  if (turn < 1e-9) turn = kTurn;
  cut.cx = cx, cut.cy = cy, cut.sweep = clockwise ? -turn : turn;
  add_hole(state, cut);
}

void drill_hit(std::string_view line, DrillState& state) {
  line = strip_trailing_stars(line);
  guess_units(state);
  const double from_x = state.x, from_y = state.y;
  // X1Y2G85X3Y4: a slot drilled from the first position to the second.
  if (const std::size_t g85 = line.find("G85"); g85 != std::string_view::npos) {
    read_position(line.substr(0, g85), state);
    const double x1 = state.x, y1 = state.y;
    read_position(line.substr(g85 + 3), state);
    add_hole(state, {x1, y1, 0, true, state.x, state.y});
    return;
  }
  read_position(line, state);
  if (!state.routing) {
    add_hole(state, {state.x, state.y});
    return;
  }
  route_move(line, from_x, from_y, state);
}

// False when reading stops.
bool read_drill_line(std::string_view line, DrillState& state) {
  if (line.empty() || line.front() == ';') return true;
  if ((line.size() >= 4 && line.starts_with("INCH")) || line.find("M72") != std::string_view::npos) {
    state.form.metric = false;
    if (line.starts_with("INCH")) read_unit_header(line, state.form);
    settle_units(state);
    return true;
  }
  if ((line.size() >= 6 && line.starts_with("METRIC")) || line.find("M71") != std::string_view::npos) {
    state.form.metric = true;
    if (line.starts_with("METRIC")) read_unit_header(line, state.form);
    settle_units(state);
    return true;
  }
  if (line == "M30" || line == "M00") return false;
  if (line.front() == 'T') {
    std::size_t end = 1;
    while (end < line.size() && (is_ascii_digit(line[end]) || line[end] == '+')) ++end;
    if (line.find('C', end) != std::string_view::npos) {
      define_tool(line, state);
    } else {
      select_tool(line, state);
    }
    return true;
  }
  // A zero set (G93X0Y0) moves the origin; it drills nothing.
  if (line.starts_with("G93")) return true;
  if (line.starts_with("ICI")) {
    state.incremental = line.find("ON") != std::string_view::npos;
    return true;
  }
  if (line.starts_with("G90") || line.starts_with("G91")) state.incremental = line.starts_with("G91");
  if (line.starts_with("G05") || line.starts_with("G81")) state.routing = state.tool_down = false;
  if (line.starts_with("G00") && !state.routing) {
    state.routing = true;
    if (!state.plunges_given) ++state.route;
  }
  if (line.starts_with("M15")) {
    state.tool_down = state.plunges_given = true;
    ++state.route;  // each plunge cuts a route of its own
    return true;
  }
  if (line.starts_with("M16") || line.starts_with("M17")) {
    state.tool_down = false;
    state.plunges_given = true;
    return true;
  }
  if (line.find('X') != std::string_view::npos || line.find('Y') != std::string_view::npos) {
    drill_hit(line, state);
    if (state.holes.size() >= kExcellonMaxHoles) {
      add_warning_to_list(state.warnings, "Excellon holes limit reached; subsequent holes truncated");
      return false;
    }
  }
  return true;
}

// The outline of a cut of half-width r along a polyline (a routed arc's centre line): the
// left side forward, a half circle round the end, the right side back and a half circle
// round the start, each point placed on the page by `to_page`.
template <class ToPage>
std::string excellon_arc_slot_path(const std::vector<std::pair<double, double>>& line, double r, ToPage to_page) {
  std::vector<std::pair<double, double>> outline;
  const std::size_t n = line.size();
  const auto normal = [&](std::size_t k) {
    const std::size_t a = k == 0 ? 0 : k - 1, b = k + 1 < n ? k + 1 : n - 1;
    const double dx = line[b].first - line[a].first, dy = line[b].second - line[a].second;
    const double len = std::hypot(dx, dy);
    return len > 0 ? std::pair<double, double>(-dy / len, dx / len) : std::pair<double, double>(0, 1);
  };
  const auto cap = [&](std::size_t k, double from_angle) {
    for (int i = 1; i < 12; ++i) {
      const double a = from_angle - kTurn / 2 * i / 12;
      outline.emplace_back(line[k].first + r * std::cos(a), line[k].second + r * std::sin(a));
    }
  };
  for (std::size_t k = 0; k < n; ++k) {
    const auto [nx, ny] = normal(k);
    outline.emplace_back(line[k].first + r * nx, line[k].second + r * ny);
  }
  const auto [ex, ey] = normal(n - 1);
  cap(n - 1, std::atan2(ey, ex));
  for (std::size_t k = n; k-- > 0;) {
    const auto [nx, ny] = normal(k);
    outline.emplace_back(line[k].first - r * nx, line[k].second - r * ny);
  }
  const auto [sx, sy] = normal(0);
  cap(0, std::atan2(-sy, -sx));
  std::string d;
  for (std::size_t k = 0; k < outline.size(); ++k) {
    const auto [x, y] = to_page(outline[k].first, outline[k].second);
    d += k == 0 ? "M " : " L ";
    d += format_decimal3(x) + " " + format_decimal3(y);
  }
  d += " Z";
  return d;
}

// A route the tool cuts: one stroke of the tool's width along the moves' centre line, with
// round ends and joints, so that the cut is one shape, not a ring round each move.
template <class ToPage>
class RoutedCut {
 public:
  RoutedCut(ToPage to_page, double scale) : to_page_(to_page), scale_(scale) {}

  void add(const DrillHole& hole, GroupNode& group) {
    if (!d_.empty() && (hole.route != route_ || hole.diameter != diameter_)) flush(group);
    route_ = hole.route, diameter_ = hole.diameter;
    const bool joined = !d_.empty() && std::fabs(hole.x - last_x_) < 1e-9 && std::fabs(hole.y - last_y_) < 1e-9;
    if (!joined) point(d_.empty() ? "M " : " M ", hole.x, hole.y);
    if (hole.sweep != 0) {
      const std::vector<std::pair<double, double>> line = arc_points(hole);
      for (std::size_t k = 1; k < line.size(); ++k) point(" L ", line[k].first, line[k].second);
    } else {
      point(" L ", hole.x2, hole.y2);
    }
    last_x_ = hole.x2, last_y_ = hole.y2;
  }

  // The cut in the bore's colour over a copper edge as wide as a hole's ring, as a hole is
  // drawn: two strokes of one centre line, so nothing is drawn inside the cut.
  void flush(GroupNode& group) {
    if (d_.empty()) return;
    const double width = std::max(diameter_ * scale_, 0.5);
    group.nodes.emplace_back(stroke(d_, "#e8be38", 1.5 * width, "pcb:route-ring"));
    group.nodes.emplace_back(stroke(std::move(d_), "#0c2014", width, "pcb:route"));
    d_.clear();
  }

 private:
  static PathNode stroke(std::string d, const char* colour, double width, const char* role) {
    PathNode line;
    line.d = std::move(d);
    line.meta.semantic_role = role;
    line.stroke.paint = solid_paint(colour);
    line.stroke.width = width;
    line.stroke.line_cap = LineCap::Round;
    line.stroke.line_join = LineJoin::Round;
    line.stroke.miter_limit = 4;
    return line;
  }

  void point(const char* op, double x, double y) {
    const auto [px, py] = to_page_(x, y);
    d_ += op;
    d_ += format_decimal3(px) + " " + format_decimal3(py);
  }

  ToPage to_page_;
  double scale_;
  std::string d_;
  std::uint32_t route_ = 0;
  double diameter_ = 0, last_x_ = 0, last_y_ = 0;
};

PathNode drill_disc(std::string d, const char* colour) {
  PathNode node;
  node.d = std::move(d);
  node.fill = solid_paint(colour);
  node.stroke = no_stroke();
  return node;
}

Page build_drill_page(DrillState& state) {
  double min_x = state.min_x, min_y = state.min_y, max_x = state.max_x, max_y = state.max_y;
  if (!(max_x > min_x && max_y > min_y)) {
    add_warning_to_list(state.warnings,
                        "Excellon file contains no valid drill coordinates; using default canvas bounds");
    min_x = min_y = 0, max_x = max_y = 50;
  }
  const double w = std::max(max_x - min_x, 1.0), h = std::max(max_y - min_y, 1.0);
  const double m = std::max(0.1 * std::max(w, h), 5.0);
  const double cw = w + 2 * m, ch = h + 2 * m;
  const double s = std::clamp(1200.0 / std::max(cw, ch), 0.01, 100.0);
  const double page_w = std::max(cw * s, 400.0), page_h = std::max(ch * s, 400.0);
  Page page = new_page(1, "excellon", page_w, page_h);
  page.title = "PCB Drill Holes";
  PathNode substrate = drill_disc("M 0 0 L " + format_decimal3(page_w) + " 0 L " + format_decimal3(page_w) + " " +
                                      format_decimal3(page_h) + " L 0 " + format_decimal3(page_h) + " Z",
                                  "#143d22");
  substrate.id = "pcb-substrate";
  substrate.meta.semantic_role = "pcb:substrate";
  page.nodes.emplace_back(std::move(substrate));
  if (state.holes.empty()) return page;
  GroupNode group;
  group.id = "drill-holes";
  group.meta.semantic_role = "pcb:drill-holes";
  group.nodes.reserve(state.holes.size() * 2);
  const auto to_page = [&](double x, double y) {
    return std::pair<double, double>((x - min_x + m) * s, (max_y - y + m) * s);
  };
  RoutedCut route(to_page, s);
  for (const DrillHole& hole : state.holes) {
    if (hole.route != 0) {
      route.add(hole, group);
      continue;
    }
    route.flush(group);
    const double px = (hole.x - min_x + m) * s, py = (max_y - hole.y + m) * s, r = s * hole.diameter / 2;
    const double qx = (hole.x2 - min_x + m) * s, qy = (max_y - hole.y2 + m) * s;
    const auto outline = [&](double radius) {
      if (hole.sweep != 0) {
        return excellon_arc_slot_path(arc_points(hole), radius / s, [&](double x, double y) {
          return std::pair<double, double>((x - min_x + m) * s, (max_y - y + m) * s);
        });
      }
      return hole.slot ? excellon_slot_path(px, py, qx, qy, radius) : excellon_circle_path(px, py, radius);
    };
    group.nodes.emplace_back(drill_disc(outline(1.5 * r), "#e8be38"));
    PathNode bore = drill_disc(outline(r), "#0c2014");
    bore.stroke.paint = solid_paint("#000000");
    bore.stroke.width = 0.5;
    bore.stroke.line_cap = LineCap::Round;
    bore.stroke.line_join = LineJoin::Round;
    bore.stroke.miter_limit = 4;
    group.nodes.emplace_back(std::move(bore));
  }
  route.flush(group);
  page.nodes.emplace_back(std::move(group));
  return page;
}

}  // namespace

std::optional<double> decode_excellon_coordinate(std::string_view text, const ExcellonNumberForm& form) {
  text = trim_unicode_white_space(text);
  const double unit = form.metric ? 1.0 : 25.4;
  if (text.find('.') != std::string_view::npos) {
    const std::optional<double> v = parse_cad_number(text);
    if (!v) return std::nullopt;
    return *v * unit;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const unsigned decimals = form.decimal_digits.value_or(form.metric ? 3 : 4);
  std::string digits(text);
  bool negative = false;
  if (!digits.empty() && digits.front() == '-') negative = true, digits.erase(0, 1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return std::nullopt;
  if (form.leading_zeros_kept) {
    const unsigned integer = form.integer_digits.value_or(form.metric ? 3 : 2);
    if (digits.size() < integer + decimals) digits.append(integer + decimals - digits.size(), '0');
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  value /= std::pow(10.0, decimals);
  return (negative ? -value : value) * unit;
}

std::string excellon_slot_path(double x1, double y1, double x2, double y2, double r) {
  const double length = std::hypot(x2 - x1, y2 - y1);
  if (!(length > 0)) return excellon_circle_path(x1, y1, r);
  // The normal of the slot's line, r long: the two sides, joined by half circles at the ends.
  const double nx = -(y2 - y1) / length * r, ny = (x2 - x1) / length * r;
  const std::string rs = format_decimal3(r);
  return "M " + format_decimal3(x1 + nx) + " " + format_decimal3(y1 + ny) + " L " + format_decimal3(x2 + nx) + " " +
         format_decimal3(y2 + ny) + " A " + rs + " " + rs + " 0 0 0 " + format_decimal3(x2 - nx) + " " +
         format_decimal3(y2 - ny) + " L " + format_decimal3(x1 - nx) + " " + format_decimal3(y1 - ny) + " A " + rs +
         " " + rs + " 0 0 0 " + format_decimal3(x1 + nx) + " " + format_decimal3(y1 + ny) + " Z";
}

std::string excellon_circle_path(double cx, double cy, double r) {
  const std::string rs = format_decimal3(r);
  return "M " + format_decimal3(cx - r) + " " + format_decimal3(cy) + " A " + rs + " " + rs + " 0 1 0 " +
         format_decimal3(cx + r) + " " + format_decimal3(cy) + " A " + rs + " " + rs + " 0 1 0 " +
         format_decimal3(cx - r) + " " + format_decimal3(cy) + " Z";
}

ConvertResult convert_excellon(InputFile file, const ConvertOptions& options, PageSink& sink) {
  DrillState state;
  {
    InputFile input = std::move(file);
    CadLineReader lines(input, options.max_input_bytes, "Excellon drill input exceeds maximum bytes limit of ");
    std::string raw;
    for (;;) {
      Result<bool> more = lines.next(raw);
      if (!more) return std::move(more).error();
      if (!*more) break;
      const std::string text = utf8_or_latin1(raw);
      if (!read_drill_line(trim_unicode_white_space(text), state)) break;
    }
  }
  Page page = build_drill_page(state);
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return std::move(state.warnings);
}

}  // namespace lq
