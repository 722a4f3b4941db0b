#include "cad/gerber/gerber_macro.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

// Recursive descent over one expression, with a depth bound.
class MacroExpression {
 public:
  MacroExpression(std::string_view text, const std::vector<double>& variables) : text_(text), variables_(variables) {}

  Result<std::optional<double>> parse() {
    LQ_ASSIGN_OR_RETURN(const std::optional<double> v, sum(0));
    skip();
    if (!v || at_ != text_.size()) return std::optional<double>();
    return v;
  }

 private:
  void skip() {
    while (at_ < text_.size() && is_c_white_space(text_[at_])) ++at_;
  }
  Result<std::optional<double>> sum(std::size_t depth) {
    LQ_ASSIGN_OR_RETURN(std::optional<double> left, product(depth));
    for (;;) {
      skip();
      if (!left || at_ >= text_.size() || (text_[at_] != '+' && text_[at_] != '-')) return left;
      const char op = text_[at_++];
      LQ_ASSIGN_OR_RETURN(const std::optional<double> right, product(depth));
      if (!right) return std::optional<double>();
      left = op == '+' ? *left + *right : *left - *right;
    }
  }
  Result<std::optional<double>> product(std::size_t depth) {
    LQ_ASSIGN_OR_RETURN(std::optional<double> left, factor(depth));
    for (;;) {
      skip();
      if (!left || at_ >= text_.size() || (text_[at_] != 'x' && text_[at_] != 'X' && text_[at_] != '/')) return left;
      const char op = text_[at_++];
      LQ_ASSIGN_OR_RETURN(const std::optional<double> right, factor(depth));
      if (!right) return std::optional<double>();
      left = op == '/' ? (*right == 0 ? 0.0 : *left / *right) : *left * *right;
    }
  }
  Result<std::optional<double>> factor(std::size_t depth) {
    if (depth >= kGerberMaxExpressionDepth) {
      return ConvertError::limit("Gerber aperture macro expression nesting exceeds " +
                                 std::to_string(kGerberMaxExpressionDepth));
    }
    skip();
    if (at_ >= text_.size()) return std::optional<double>();
    const char c = text_[at_];
    if (c == '-' || c == '+') {
      ++at_;
      LQ_ASSIGN_OR_RETURN(const std::optional<double> v, factor(depth + 1));
      if (!v) return std::optional<double>();
      return std::optional<double>(c == '-' ? -*v : *v);
    }
    if (c == '(') {
      ++at_;
      LQ_ASSIGN_OR_RETURN(const std::optional<double> v, sum(depth + 1));
      skip();
      if (!v || at_ >= text_.size() || text_[at_] != ')') return std::optional<double>();
      ++at_;
      return v;
    }
    if (c == '$') {
      std::size_t end = ++at_;
      while (end < text_.size() && is_ascii_digit(text_[end])) ++end;
      std::size_t index = 0;
      const auto [p, ec] = std::from_chars(text_.data() + at_, text_.data() + end, index);
      if (ec != std::errc() || p != text_.data() + end) return std::optional<double>();
      at_ = end;
      return std::optional<double>(index >= 1 && index <= variables_.size() ? variables_[index - 1] : 0.0);
    }
    std::size_t end = at_;
    while (end < text_.size() && (is_ascii_digit(text_[end]) || text_[end] == '.')) ++end;
    if (end == at_) return std::optional<double>();
    double value = 0;
    const auto [p, ec] = std::from_chars(text_.data() + at_, text_.data() + end, value);
    if (ec != std::errc() || p != text_.data() + end) return std::optional<double>();
    at_ = end;
    return std::optional<double>(value);
  }

  std::string_view text_;
  const std::vector<double>& variables_;
  std::size_t at_ = 0;
};

std::pair<double, double> rotate_macro_point(double x, double y, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
}

// The modifiers of one primitive; a missing modifier reads as 0.
class Modifiers {
 public:
  explicit Modifiers(const std::vector<double>& m) : m_(m) {}
  double operator()(std::size_t k) const { return k < m_.size() ? m_[k] : 0.0; }
  std::size_t size() const { return m_.size(); }

 private:
  const std::vector<double>& m_;
};

// The polygon's points in the aperture's unit, rotated about the origin.
void set_polygon(GerberMacroShape& shape, std::vector<std::pair<double, double>> pts, double rotation, double unit) {
  for (auto& [x, y] : pts) {
    const auto r = rotate_macro_point(x * unit, y * unit, rotation);
    x = r.first, y = r.second;
  }
  shape.points = std::move(pts);
}

// circle: exposure, diameter, x, y [, rotation]
void circle_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape) {
  const auto c = rotate_macro_point(arg(3) * unit, arg(4) * unit, arg(5));
  shape.is_circle = true;
  shape.cx = c.first, shape.cy = c.second, shape.r = std::fabs(arg(2)) * unit / 2;
}

// vector line: exposure, width, x1, y1, x2, y2, rotation; a line of no length draws nothing.
bool vector_line_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape) {
  const double w = arg(2) / 2, dx = arg(5) - arg(3), dy = arg(6) - arg(4);
  const double len = std::hypot(dx, dy);
  if (len <= 0) return false;
  const double nx = -dy / len * w, ny = dx / len * w;
  set_polygon(
      shape,
      {{arg(3) + nx, arg(4) + ny}, {arg(5) + nx, arg(6) + ny}, {arg(5) - nx, arg(6) - ny}, {arg(3) - nx, arg(4) - ny}},
      arg(7), unit);
  return true;
}

// centre line: exposure, width, height, cx, cy, rotation
void centre_line_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape) {
  const double hw = arg(2) / 2, hh = arg(3) / 2, cx = arg(4), cy = arg(5);
  set_polygon(shape, {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}}, arg(6), unit);
}

// outline: exposure, n, x0, y0, ... xn, yn, rotation; a count the modifiers do not hold draws nothing.
bool outline_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape) {
  const double n = arg(2);
  if (!(n >= 1) || n > 100000 || arg.size() < 3 + 2 * (static_cast<std::size_t>(n) + 1)) return false;
  const std::size_t count = static_cast<std::size_t>(n) + 1;
  std::vector<std::pair<double, double>> pts;
  pts.reserve(count);
  for (std::size_t k = 0; k < count; ++k) pts.emplace_back(arg(3 + 2 * k), arg(4 + 2 * k));
  set_polygon(shape, std::move(pts), arg(3 + 2 * count), unit);
  return true;
}

// polygon: exposure, vertices, cx, cy, diameter, rotation
void regular_polygon_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape) {
  const int count = static_cast<int>(std::clamp(arg(2), 3.0, 360.0));
  std::vector<std::pair<double, double>> pts;
  pts.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double a = 2 * std::numbers::pi * k / count;
    pts.emplace_back(arg(3) + arg(5) / 2 * std::cos(a), arg(4) + arg(5) / 2 * std::sin(a));
  }
  set_polygon(shape, std::move(pts), arg(6), unit);
}

// One quarter of a thermal about the origin: the part of the ring between radii `inner` and
// `outer` that lies beyond both gap bars (|x| and |y| above `half_gap`), in the first
// quadrant; empty when the gaps leave nothing of it. The outer arc runs from the X gap to the
// Y gap, the inner one back (a corner point when the inner circle stays inside the gaps).
std::vector<std::pair<double, double>> thermal_quarter(double outer, double inner, double half_gap) {
  constexpr int kArcSteps = 16;
  std::vector<std::pair<double, double>> pts;
  if (!(outer * outer > 2 * half_gap * half_gap)) return pts;
  const auto arc = [&pts](double r, double from, double to) {
    for (int k = 0; k <= kArcSteps; ++k) {
      const double a = from + (to - from) * k / kArcSteps;
      pts.emplace_back(r * std::cos(a), r * std::sin(a));
    }
  };
  const double o_lo = std::atan2(half_gap, std::sqrt(outer * outer - half_gap * half_gap));
  arc(outer, o_lo, std::numbers::pi / 2 - o_lo);
  if (inner * inner > 2 * half_gap * half_gap) {
    const double i_lo = std::atan2(half_gap, std::sqrt(inner * inner - half_gap * half_gap));
    arc(inner, std::numbers::pi / 2 - i_lo, i_lo);
  } else {
    pts.emplace_back(half_gap, half_gap);
  }
  return pts;
}

// thermal: cx, cy, outer diameter, inner diameter, gap, rotation (no exposure: always dark):
// the ring between the two diameters less the two gap bars that cross it through its centre,
// four pieces of copper, the whole turned about the origin. Nothing of it clears: the inside
// and the gaps show what lies under the flash. Three pieces go into `shapes`, the last is
// `shape`; false when the gaps leave nothing.
bool thermal_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape,
                       std::vector<GerberMacroShape>& shapes) {
  const double outer = std::fabs(arg(3)) / 2, inner = std::min(std::fabs(arg(4)) / 2, outer);
  const double half_gap = std::fabs(arg(5)) / 2, cx = arg(1), cy = arg(2);
  const std::vector<std::pair<double, double>> quarter = thermal_quarter(outer, inner, half_gap);
  if (quarter.size() < 3) return false;
  for (int turn = 0; turn < 4; ++turn) {
    std::vector<std::pair<double, double>> pts;
    pts.reserve(quarter.size());
    for (const auto& [x, y] : quarter) {
      const auto r = rotate_macro_point(x, y, 90.0 * turn);
      pts.emplace_back(cx + r.first, cy + r.second);
    }
    GerberMacroShape piece;
    piece.exposure = true;
    set_polygon(piece, std::move(pts), arg(6), unit);
    if (turn < 3) {
      shapes.push_back(std::move(piece));
    } else {
      shape = std::move(piece);
    }
  }
  return true;
}

// lower-left line (the older form of 21): exposure, width, height, x, y of the lower-left
// corner, rotation
void lower_left_line_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape) {
  const double w = arg(2), h = arg(3), x = arg(4), y = arg(5);
  set_polygon(shape, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, arg(6), unit);
}

// moire: cx, cy, outer diameter, ring thickness, gap, ring count, crosshair thickness,
// crosshair length, rotation (no exposure: always dark). Each ring is an exposed disc with
// its inside cleared, from the outside in, then the two crosshair bars; everything but the
// last bar goes into `shapes`.
void moire_primitive(const Modifiers& arg, double unit, GerberMacroShape& shape,
                     std::vector<GerberMacroShape>& shapes) {
  constexpr int kMaxMoireRings = 1000;
  const double rotation = arg(9);
  const auto c = rotate_macro_point(arg(1) * unit, arg(2) * unit, rotation);
  const double thickness = std::fabs(arg(4)), gap = std::fabs(arg(5));
  const int rings = static_cast<int>(std::clamp(arg(6), 0.0, static_cast<double>(kMaxMoireRings)));
  double outer = std::fabs(arg(3));
  for (int k = 0; k < rings && outer > 0; ++k) {
    GerberMacroShape disc;
    disc.exposure = true;
    disc.is_circle = true;
    disc.cx = c.first, disc.cy = c.second, disc.r = outer * unit / 2;
    shapes.push_back(disc);
    const double inner = outer - 2 * thickness;
    if (inner > 0) {
      disc.exposure = false;
      disc.r = inner * unit / 2;
      shapes.push_back(disc);
    }
    outer = inner - 2 * gap;
    if (!(thickness > 0) && !(gap > 0)) break;
  }
  const double ht = arg(7) / 2, hl = arg(8) / 2, cx = arg(1), cy = arg(2);
  GerberMacroShape bar;
  bar.exposure = true;
  set_polygon(bar, {{cx - hl, cy - ht}, {cx + hl, cy - ht}, {cx + hl, cy + ht}, {cx - hl, cy + ht}}, rotation, unit);
  shapes.push_back(std::move(bar));
  shape.exposure = true;
  set_polygon(shape, {{cx - ht, cy - hl}, {cx + ht, cy - hl}, {cx + ht, cy + hl}, {cx - ht, cy + hl}}, rotation, unit);
}

// The shape of one primitive by its code; false for a code not drawn or a primitive that
// draws nothing.
bool build_primitive(int code, const Modifiers& arg, double unit, GerberMacroShape& shape,
                     std::vector<GerberMacroShape>& shapes) {
  switch (code) {
    case 6: moire_primitive(arg, unit, shape, shapes); return true;
    case 22: lower_left_line_primitive(arg, unit, shape); return true;
    case 1: circle_primitive(arg, unit, shape); return true;
    case 2:
    case 20: return vector_line_primitive(arg, unit, shape);
    case 21: centre_line_primitive(arg, unit, shape); return true;
    case 4: return outline_primitive(arg, unit, shape);
    case 5: regular_polygon_primitive(arg, unit, shape); return true;
    case 7: return thermal_primitive(arg, unit, shape, shapes);
    default: return false;
  }
}

bool is_drawn_primitive(int code) {
  switch (code) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 20:
    case 21:
    case 22: return true;
    default: return false;
  }
}

// A variable definition block `$n=expression`; a malformed one is ignored.
Status assign_macro_variable(std::string_view block, std::vector<double>& variables) {
  const std::size_t eq = block.find('=');
  if (eq == std::string_view::npos) return ok_status();
  std::size_t index = 0;
  const auto [p, ec] = std::from_chars(block.data() + 1, block.data() + eq, index);
  if (ec != std::errc() || p != block.data() + eq || index == 0 || index > 10000) return ok_status();
  LQ_ASSIGN_OR_RETURN(const std::optional<double> v, MacroExpression(block.substr(eq + 1), variables).parse());
  if (variables.size() < index) variables.resize(index, 0.0);
  variables[index - 1] = v.value_or(0.0);
  return ok_status();
}

// The comma-separated modifiers of a primitive block, each expression evaluated (0 when it
// does not evaluate).
Result<std::vector<double>> primitive_modifiers(std::string_view block, const std::vector<double>& variables) {
  std::vector<double> m;
  std::size_t begin = 0;
  for (std::size_t k = 0; k <= block.size(); ++k) {
    if (k == block.size() || block[k] == ',') {
      LQ_ASSIGN_OR_RETURN(const std::optional<double> v,
                          MacroExpression(block.substr(begin, k - begin), variables).parse());
      m.push_back(v.value_or(0.0));
      begin = k + 1;
    }
  }
  return m;
}

// The bounding box of the exposed shapes; non-finite coordinates do not count.
void set_macro_bounds(const std::vector<GerberMacroShape>& shapes, GerberMacroAperture& aperture) {
  bool first = true;
  const auto extend = [&](double x0, double y0, double x1, double y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    if (first) {
      aperture.min_x = x0, aperture.min_y = y0, aperture.max_x = x1, aperture.max_y = y1;
      first = false;
      return;
    }
    aperture.min_x = std::min(aperture.min_x, x0), aperture.min_y = std::min(aperture.min_y, y0);
    aperture.max_x = std::max(aperture.max_x, x1), aperture.max_y = std::max(aperture.max_y, y1);
  };
  for (const GerberMacroShape& s : shapes) {
    if (!s.exposure) continue;
    if (s.is_circle) extend(s.cx - s.r, s.cy - s.r, s.cx + s.r, s.cy + s.r);
    for (const auto& [x, y] : s.points) extend(x, y, x, y);
  }
}

}  // namespace

Result<std::optional<double>> evaluate_macro_expression(std::string_view text, const std::vector<double>& variables) {
  return MacroExpression(text, variables).parse();
}

Result<GerberMacroAperture> evaluate_gerber_macro(const GerberMacro& macro, const std::vector<double>& parameters,
                                                  double unit, std::uint64_t& shape_budget,
                                                  std::vector<int>& skipped_codes) {
  std::vector<double> variables = parameters;
  std::vector<GerberMacroShape> shapes;
  for (const std::string& raw : macro.blocks) {
    const std::string_view block = trim_unicode_white_space(raw);
    if (block.empty() || block.front() == '0') continue;  // comments
    if (block.front() == '$') {
      LQ_TRY(assign_macro_variable(block, variables));
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const std::vector<double> m, primitive_modifiers(block, variables));
    if (m.size() < 2) continue;
    if (shape_budget == 0) {
      return ConvertError::limit("Gerber aperture macros exceed " + std::to_string(kGerberMaxMacroShapes) +
                                 " primitives");
    }
    --shape_budget;
    const Modifiers arg(m);
    GerberMacroShape shape;
    shape.exposure = arg(1) != 0;
    // Primitive codes are small numbers; anything beyond them (an infinity and a NaN
    // included) cannot be converted to an int, and is an unknown primitive.
    const int code = std::fabs(m[0]) < 1000 ? static_cast<int>(m[0]) : kUnknownGerberPrimitive;
    if (!is_drawn_primitive(code)) {
      if (skipped_codes.size() < 64 &&
          std::find(skipped_codes.begin(), skipped_codes.end(), code) == skipped_codes.end())
        skipped_codes.push_back(code);
      continue;
    }
    if (build_primitive(code, arg, unit, shape, shapes)) shapes.push_back(std::move(shape));
  }
  GerberMacroAperture aperture;
  set_macro_bounds(shapes, aperture);
  aperture.shapes = std::make_shared<const std::vector<GerberMacroShape>>(std::move(shapes));
  return aperture;
}

}  // namespace lq
