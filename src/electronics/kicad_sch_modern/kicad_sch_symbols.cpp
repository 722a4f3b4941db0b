// KiCad schematic symbols from the embedded library: shapes, pins and property texts.
#include "electronics/kicad_sch_modern/kicad_sch_symbols.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

namespace lq::kicad_sch {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kCurvePieces = 16;
constexpr double kMaxCoordinate = 100000000;

// Library coordinates (y up) to the sheet: flip y, rotate by the instance's angle (counter-
// clockwise as seen), mirror, and move to the instance's position.
struct Placement {
  double x = 0, y = 0, cos_a = 1, sin_a = 0;
  bool mirror_x = false, mirror_y = false;

  std::pair<double, double> place(double lx, double ly) const {
    const double sx = lx, sy = -ly;
    double rx = sx * cos_a + sy * sin_a;
    double ry = -sx * sin_a + sy * cos_a;
    if (mirror_x) ry = -ry;
    if (mirror_y) rx = -rx;
    return {x + rx, y + ry};
  }
};

std::optional<std::pair<double, double>> point_of(const SexprTree& tree, SexprIndex node) {
  const std::optional<double> x = sexpr_arg_number(tree, node, 0), y = sexpr_arg_number(tree, node, 1);
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y) || std::fabs(*x) > kMaxCoordinate ||
      std::fabs(*y) > kMaxCoordinate) {
    return std::nullopt;
  }
  return std::pair<double, double>(*x, *y);
}

std::optional<std::pair<double, double>> child_point(const SexprTree& tree, SexprIndex node, std::string_view name) {
  const SexprIndex child = sexpr_find_child(tree, node, name);
  if (child == kSexprNone) return std::nullopt;
  return point_of(tree, child);
}

std::vector<std::pair<double, double>> xy_points(const SexprTree& tree, SexprIndex node) {
  std::vector<std::pair<double, double>> out;
  const SexprIndex pts = sexpr_find_child(tree, node, "pts");
  if (pts == kSexprNone) return out;
  for_each_sexpr_child(tree, pts, [&](SexprIndex c) {
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "xy")) return;
    if (const auto p = point_of(tree, c)) out.push_back(*p);
  });
  return out;
}

// The circle through three points as a polyline from the first through the second to the
// third; a straight line when they are collinear.
std::vector<std::pair<double, double>> arc_points(std::pair<double, double> a, std::pair<double, double> m,
                                                  std::pair<double, double> b) {
  const double d =
      2 * (a.first * (m.second - b.second) + m.first * (b.second - a.second) + b.first * (a.second - m.second));
  if (std::fabs(d) < 1e-12) return {a, b};
  const auto sq = [](std::pair<double, double> p) { return p.first * p.first + p.second * p.second; };
  const double cx = (sq(a) * (m.second - b.second) + sq(m) * (b.second - a.second) + sq(b) * (a.second - m.second)) / d;
  const double cy = (sq(a) * (b.first - m.first) + sq(m) * (a.first - b.first) + sq(b) * (m.first - a.first)) / d;
  const double r = std::hypot(a.first - cx, a.second - cy);
  const double a0 = std::atan2(a.second - cy, a.first - cx);
  double am = std::atan2(m.second - cy, m.first - cx) - a0;
  double a1 = std::atan2(b.second - cy, b.first - cx) - a0;
  const double turn = 2 * std::numbers::pi;
  while (am < 0) am += turn;
  while (a1 < 0) a1 += turn;
  // Going counter-clockwise from a, the middle point must come before b; otherwise turn the
  // other way.
  const double sweep = am <= a1 ? a1 : a1 - turn;
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i <= kCurvePieces; ++i) {
    const double t = a0 + sweep * i / kCurvePieces;
    out.emplace_back(cx + r * std::cos(t), cy + r * std::sin(t));
  }
  return out;
}

bool outline_filled(const SexprTree& tree, SexprIndex node) {
  const SexprIndex fill = sexpr_find_child(tree, node, "fill");
  const std::optional<SexprText> type = fill == kSexprNone ? std::nullopt : sexpr_child_value(tree, fill, "type");
  return type && *type == "outline";
}

// One graphic item of a library (sub)symbol, in library coordinates, as a shape.
std::optional<SymbolShape> library_shape(const SexprTree& tree, SexprIndex item, std::string_view kind) {
  SymbolShape shape;
  shape.filled = outline_filled(tree, item);
  if (kind == "rectangle") {
    const auto a = child_point(tree, item, "start"), b = child_point(tree, item, "end");
    if (!a || !b) return std::nullopt;
    shape.points = {*a, {b->first, a->second}, *b, {a->first, b->second}};
    shape.closed = true;
  } else if (kind == "polyline") {
    shape.points = xy_points(tree, item);
    if (shape.points.size() < 2) return std::nullopt;
  } else if (kind == "bezier") {
    const auto p = xy_points(tree, item);
    if (p.size() != 4) return std::nullopt;
    for (int i = 0; i <= kCurvePieces; ++i) {
      const double t = static_cast<double>(i) / kCurvePieces, u = 1 - t;
      shape.points.emplace_back(
          u * u * u * p[0].first + 3 * u * u * t * p[1].first + 3 * u * t * t * p[2].first + t * t * t * p[3].first,
          u * u * u * p[0].second + 3 * u * u * t * p[1].second + 3 * u * t * t * p[2].second +
              t * t * t * p[3].second);
    }
  } else if (kind == "circle") {
    const auto c = child_point(tree, item, "center");
    const std::optional<double> r = sexpr_arg_number(tree, sexpr_find_child(tree, item, "radius"), 0);
    if (!c || !r || !(*r > 0) || *r > kMaxCoordinate) return std::nullopt;
    for (int i = 0; i < 2 * kCurvePieces; ++i) {
      const double t = std::numbers::pi * i / kCurvePieces;
      shape.points.emplace_back(c->first + *r * std::cos(t), c->second + *r * std::sin(t));
    }
    shape.closed = true;
  } else if (kind == "arc") {
    const auto a = child_point(tree, item, "start"), m = child_point(tree, item, "mid");
    const auto b = child_point(tree, item, "end");
    if (!a || !m || !b) return std::nullopt;
    shape.points = arc_points(*a, *m, *b);
    shape.filled = false;
  } else if (kind == "pin") {
    if (sexpr_has_hide(tree, item)) return std::nullopt;
    const SexprIndex at = sexpr_find_child(tree, item, "at");
    const auto p = point_of(tree, at);
    const double angle = sexpr_arg_number(tree, at, 2).value_or(0) * kDegree;
    const double length = sexpr_arg_number(tree, sexpr_find_child(tree, item, "length"), 0).value_or(2.54);
    if (!p || !std::isfinite(length) || std::fabs(length) > kMaxCoordinate) return std::nullopt;
    shape.points = {*p, {p->first + length * std::cos(angle), p->second + length * std::sin(angle)}};
    shape.filled = false;
  } else {
    return std::nullopt;
  }
  return shape;
}

// "R_1_1": the unit and body style a sub-symbol's name ends with.
std::optional<std::pair<int, int>> unit_and_style(std::string_view name) {
  const std::size_t last = name.rfind('_');
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  const std::size_t before = name.rfind('_', last - 1);
  if (before == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits) -> std::optional<int> {
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    int v = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  const auto unit = number(name.substr(before + 1, last - before - 1));
  const auto style = number(name.substr(last + 1));
  if (!unit || !style) return std::nullopt;
  return std::pair<int, int>(*unit, *style);
}

void add_items(const SexprTree& tree, SexprIndex holder, const Placement& place, DrawnSymbol& out, std::size_t& budget,
               bool& spent) {
  for_each_sexpr_child(tree, holder, [&](SexprIndex item) {
    if (spent) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, item);
    if (!head) return;
    const std::string_view kind = head->view();
    if (kind == "text") {
      const std::optional<SexprText> text = sexpr_arg_text(tree, item, 0);
      const auto p = child_point(tree, item, "at");
      if (text && p && !sexpr_has_hide(tree, item)) {
        const auto [x, y] = place.place(p->first, p->second);
        out.texts.push_back({std::string(text->view()), x, y, 1.27});
      }
      return;
    }
    std::optional<SymbolShape> shape = library_shape(tree, item, kind);
    if (!shape) return;
    if (budget == 0) {
      spent = true;
      return;
    }
    --budget;
    for (auto& point : shape->points) point = place.place(point.first, point.second);
    out.shapes.push_back(std::move(*shape));
  });
}

// The instance's position, rotation and mirroring; nothing without a valid position.
std::optional<Placement> instance_placement(const SexprTree& tree, SexprIndex instance) {
  const SexprIndex at = sexpr_find_child(tree, instance, "at");
  const auto position = point_of(tree, at);
  if (!position) return std::nullopt;
  // Quarter turns exactly, so that a turned field stays exactly upright or sideways.
  const double degrees = sexpr_arg_number(tree, at, 2).value_or(0);
  const double angle = degrees * kDegree;
  double cos_a = std::cos(angle), sin_a = std::sin(angle);
  if (std::fmod(degrees, 90) == 0) cos_a = std::round(cos_a), sin_a = std::round(sin_a);
  Placement place{position->first, position->second, cos_a, sin_a, false, false};
  if (const std::optional<SexprText> mirror = sexpr_child_value(tree, instance, "mirror")) {
    place.mirror_x = *mirror == "x";
    place.mirror_y = *mirror == "y";
  }
  return place;
}

// A page direction (y down) under the instance's rotation and mirroring.
std::pair<double, double> turn_direction(const Placement& place, double dx, double dy) {
  double rx = dx * place.cos_a + dy * place.sin_a;
  double ry = -dx * place.sin_a + dy * place.cos_a;
  if (place.mirror_x) ry = -ry;
  if (place.mirror_y) rx = -rx;
  return {rx, ry};
}

// A property text as the schematic shows it. The file gives the field's place on the
// sheet, its angle (0 or 90) and its justification in the symbol's own frame: the text
// reads left to right, or bottom to top when the field's angle and the symbol's quarter
// turn together make it sideways. The justification follows the symbol's rotation and
// mirroring: a field justified left of a symbol turned half round is justified right on
// the sheet. Its height is the font's (size h w), 1.27 when not given.
SymbolText placed_field(const SexprTree& tree, std::string text, std::pair<double, double> at, double field_angle,
                        SexprIndex effects, const Placement& place) {
  const SexprIndex font = effects == kSexprNone ? kSexprNone : sexpr_find_child(tree, effects, "font");
  const std::optional<double> height =
      font == kSexprNone ? std::nullopt : sexpr_arg_number(tree, sexpr_find_child(tree, font, "size"), 0);
  const double size = height && *height > 0 && *height <= 1000 ? *height : 1.27;
  int h_side = 0, v_side = 0;  // -1 left or top, +1 right or bottom
  if (effects != kSexprNone) {
    for (const std::string& word : sexpr_atom_args(tree, sexpr_find_child(tree, effects, "justify"))) {
      if (word == "left") h_side = -1;
      if (word == "right") h_side = 1;
      if (word == "top") v_side = -1;
      if (word == "bottom") v_side = 1;
    }
  }
  // The field's reading direction and its up in the symbol's frame, then on the sheet.
  const bool field_sideways = std::fmod(std::fabs(std::round(field_angle / 90)), 2) == 1;
  const auto read = turn_direction(place, field_sideways ? 0 : 1, field_sideways ? -1 : 0);
  const auto up = turn_direction(place, field_sideways ? -1 : 0, field_sideways ? 0 : -1);
  const bool sideways = std::fabs(read.second) > std::fabs(read.first);
  // On the sheet the text reads along +x, or along -y when sideways; its up is -y or -x.
  const double along = sideways ? -read.second : read.first;
  const double rise = sideways ? -up.first : -up.second;
  SymbolText out{std::move(text), at.first, at.second, size, sideways ? 90.0 : 0.0, TextAnchor::Middle};
  // Left justified: the text starts at the field's place, so on the sheet it starts there
  // when the direction is kept and ends there when it is reversed.
  if (h_side != 0) out.anchor = (h_side < 0) == (along > 0) ? TextAnchor::Start : TextAnchor::End;
  // The baseline: centred text has its middle at the place; top justified text hangs below
  // it (in the field's frame), bottom justified text stands on it.
  const double centre_rise = v_side * size / 2 * (rise > 0 ? 1 : -1);
  const double baseline_drop = size / 2 - centre_rise;
  if (sideways) {
    out.x += baseline_drop;
  } else {
    out.y += baseline_drop;
  }
  return out;
}

}  // namespace

std::unordered_map<std::string, SexprIndex> read_lib_symbols(const SexprTree& tree, SexprIndex root) {
  std::unordered_map<std::string, SexprIndex> out;
  const SexprIndex lib = sexpr_find_child(tree, root, "lib_symbols");
  if (lib == kSexprNone) return out;
  for_each_sexpr_child(tree, lib, [&](SexprIndex symbol) {
    const std::optional<SexprText> head = sexpr_head_text(tree, symbol);
    if (!head || !(*head == "symbol")) return;
    if (const std::optional<SexprText> name = sexpr_arg_text(tree, symbol, 0)) {
      out.emplace(std::string(name->view()), symbol);
    }
  });
  return out;
}

bool draw_symbol_instance(const SexprTree& tree, SexprIndex instance, SexprIndex library_symbol, DrawnSymbol& out,
                          std::size_t& shape_budget) {
  const std::optional<Placement> placement = instance_placement(tree, instance);
  if (!placement) return false;
  const Placement& place = *placement;
  const int unit = static_cast<int>(sexpr_arg_number(tree, sexpr_find_child(tree, instance, "unit"), 0).value_or(1));
  bool spent = false;
  add_items(tree, library_symbol, place, out, shape_budget, spent);
  for_each_sexpr_child(tree, library_symbol, [&](SexprIndex sub) {
    const std::optional<SexprText> head = sexpr_head_text(tree, sub);
    if (spent || !head || !(*head == "symbol")) return;
    const std::optional<SexprText> name = sexpr_arg_text(tree, sub, 0);
    const auto us = name ? unit_and_style(name->view()) : std::nullopt;
    if (!us || (us->first != 0 && us->first != unit) || (us->second != 0 && us->second != 1)) return;
    add_items(tree, sub, place, out, shape_budget, spent);
  });
  return !spent;
}

void symbol_property_texts(const SexprTree& tree, SexprIndex instance, std::vector<SymbolText>& out) {
  const Placement place = instance_placement(tree, instance).value_or(Placement{});
  for_each_sexpr_child(tree, instance, [&](SexprIndex c) {
    const std::optional<SexprText> head = sexpr_head_text(tree, c);
    if (!head || !(*head == "property")) return;
    const SexprIndex effects = sexpr_find_child(tree, c, "effects");
    if (sexpr_has_hide(tree, c) || sexpr_has_hide(tree, effects)) return;
    const std::optional<SexprText> value = sexpr_arg_text(tree, c, 1);
    const SexprIndex at = sexpr_find_child(tree, c, "at");
    const auto p = point_of(tree, at);
    if (!value || value->view().empty() || !p) return;
    out.push_back(
        placed_field(tree, std::string(value->view()), *p, sexpr_arg_number(tree, at, 2).value_or(0), effects, place));
  });
}

}  // namespace lq::kicad_sch
