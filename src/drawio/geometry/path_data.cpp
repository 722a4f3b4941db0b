// Path data and numbers of the draw.io reader: every number it writes into SVG path data
// goes through format_drawio_number (three decimals, half away from zero, no "-0"), and the
// path writers here build their texts in one pass.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "drawio/internal.hpp"

namespace lq::drawio {

// Appends at most three decimals, so exact halves move outward: 0.0625 becomes 62.5 after scaling,
// truncates to 63 and is written as 0.063, and -0.0625 as -0.063. NaN and infinities become 0,
// since path data has no spelling for them.
void append_drawio_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  double product = value * 1000;
  // Adding the largest float below one half and truncating rounds half away from zero
  // without pushing values just below a half over it.
  product = product >= 0 ? std::trunc(product + 0.49999999999999994) : std::trunc(product - 0.49999999999999994);
  const double rounded = product / 1000;
  // Negative zero compares equal to 0, so -0.0004, which truncates to -0, is written without its
  // sign.
  if (rounded == 0) {
    out.push_back('0');
    return;
  }
  char buffer[64];
  // With no precision given, to_chars writes the shortest digits that read back as the same
  // double, hence no trailing zeros; the fixed format rules out exponents.
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
  out.append(buffer, res.ptr);
}

std::string format_drawio_number(double value) {
  std::string out;
  append_drawio_number(out, value);
  return out;
}

// Numbers are taken strictly in order: a placeholder past the last one gets 0, surplus numbers are
// ignored, and a brace that is not part of "{}" is copied as it stands.
std::string path_template(std::string_view pattern, std::initializer_list<double> numbers) {
  std::string out;
  out.reserve(pattern.size() + numbers.size() * 6);
  auto next = numbers.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      append_drawio_number(out, next != numbers.end() ? *next++ : 0.0);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::string drawio_rect_path(const ShapeRect& r) {
  return path_template("M {} {} H {} V {} H {} Z", {r.x, r.y, r.x + r.width, r.y + r.height, r.x});
}

// A NaN radius stands for half the side. Others are limited to that half so that opposite corners
// cannot overlap: a 100 by 40 rectangle with both radii 30 gets 30 and 20.
std::string rounded_rect_path(const ShapeRect& r, double rx, double ry) {
  const double half_w = r.width / 2, half_h = r.height / 2;
  // The inner max keeps the upper bound at 0 or more for a negative width; std::clamp requires its
  // bounds in order.
  const double a = std::isnan(rx) ? half_w : std::clamp(rx, 0.0, std::max(half_w, 0.0));
  const double b = std::isnan(ry) ? half_h : std::clamp(ry, 0.0, std::max(half_h, 0.0));
  if (!(a > 0) || !(b > 0)) return drawio_rect_path(r);
  const double x = r.x, y = r.y, w = r.width, h = r.height;
  // Starts after the top-left corner and runs clockwise, each side followed by its corner arc.
  return path_template(
      "M {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} H {} A {} {} 0 0 1 {} {} V {} A {} {} 0 0 1 {} {} Z",
      {x + a, y,     x + w - a, a, b, x + w,     y + b, y + h - b, a, b,     x + w - a,
       y + h, x + a, a,         b, x, y + h - b, y + b, a,         b, x + a, y});
}

// Two half arcs, left to right and back, because an SVG arc whose end equals its start draws
// nothing.
std::string ellipse_path(const ShapeRect& r) {
  const double rx = r.width / 2, ry = r.height / 2, cx = r.x + rx, cy = r.y + ry;
  return path_template("M {} {} A {} {} 0 1 0 {} {} A {} {} 0 1 0 {} {} Z",
                       {cx - rx, cy, rx, ry, cx + rx, cy, rx, ry, cx - rx, cy});
}

std::string polyline_path(const std::vector<Point>& points) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    out += i == 0 ? "M " : " L ";
    append_drawio_number(out, points[i].x);
    out.push_back(' ');
    append_drawio_number(out, points[i].y);
  }
  return out;
}

std::string line_path(double x1, double y1, double x2, double y2) {
  return path_template("M {} {} L {} {}", {x1, y1, x2, y2});
}

// An arc keeps its radii in v[0] and v[1] and its end point in v[2] and v[3]; its axis rotation is
// written as 0. Radii 5 and 5, sweep set, ending at 10,0 give "A 5 5 0 0 1 10 0".
std::string path_commands_to_data(const std::vector<PathCommand>& commands) {
  std::string out;
  auto numbers = [&out](const double* v, int count) {
    for (int i = 0; i < count; ++i) {
      out.push_back(' ');
      append_drawio_number(out, v[i]);
    }
  };
  for (const PathCommand& c : commands) {
    if (!out.empty()) out.push_back(' ');
    switch (c.kind) {
      case PathCommandKind::Move: out.push_back('M'), numbers(c.v, 2); break;
      case PathCommandKind::Line: out.push_back('L'), numbers(c.v, 2); break;
      case PathCommandKind::Cubic: out.push_back('C'), numbers(c.v, 6); break;
      case PathCommandKind::Quad: out.push_back('Q'), numbers(c.v, 4); break;
      case PathCommandKind::Arc:
        out.push_back('A');
        numbers(c.v, 2);
        out += " 0 ";
        out.push_back(c.large_arc ? '1' : '0');
        out.push_back(' ');
        out.push_back(c.sweep ? '1' : '0');
        numbers(c.v + 2, 2);
        break;
      case PathCommandKind::Close: out.push_back('Z'); break;
    }
  }
  return out;
}

// An absolute arcsize is halved, with 15 as the result when it is missing. Otherwise it is a
// percentage of the shorter side: 200 by 80 without arcsize gives 12.
double rounded_corner_radius(const DrawioStyle& style, double w, double h) {
  const auto arc = style_value(style, "arcsize");
  const std::optional<double> arc_size = arc ? style_number_text(*arc) : std::nullopt;
  if (style_flag(style, "absolutearcsize")) return arc_size ? *arc_size / 2 : 15;
  // Only w needs the test: std::min returns its first argument when a comparison with NaN fails,
  // so a NaN h already yields w.
  const double m = std::isnan(w) ? h : std::min(w, h);
  return m * arc_size.value_or(15) / 100;
}

Transform rotation_flip_transform(const ShapeRect& r, bool flip_h, bool flip_v, double degrees) {
  if (!flip_h && !flip_v && degrees == 0) return kIdentity;
  const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  const double sx = flip_h ? -1 : 1, sy = flip_v ? -1 : 1;
  // Scale then rotate: the linear part is R * S.
  double a = sx, b = 0, c = 0, d = sy;
  if (degrees != 0) {
    const double theta = degrees * M_PI / 180;
    const double cs = std::cos(theta), sn = std::sin(theta);
    a = cs * sx;
    b = sn * sx;
    c = -sn * sy;
    d = cs * sy;
  }
  // x' = L (p - centre) + centre.
  const double e = cx - (a * cx + c * cy);
  // Flipping horizontally a rectangle with x 10 and width 20 gives a = -1 and e = 40, so its left
  // edge 10 maps to 30 and the centre 20 stays put.
  const double f = cy - (b * cx + d * cy);
  return {a, b, c, d, e, f};
}

// Reads the six values in the order rotation_flip_transform returns them: two matrix columns, then
// the translation.
Point apply_transform(const Transform& t, Point p) {
  return {t[0] * p.x + t[2] * p.y + t[4], t[1] * p.x + t[3] * p.y + t[5]};
}

// Moves the rectangle by its whole width or height and keeps its size: x 10 with width 40 becomes
// -30 for left and 50 for right. A missing or different value leaves that axis unchanged.
ShapeRect label_position_rect(const ShapeRect& r, const DrawioStyle& style) {
  ShapeRect out = r;
  const auto horizontal = style_value(style, "labelposition");
  if (horizontal == "left") out.x = r.x - r.width;
  if (horizontal == "right") out.x = r.x + r.width;
  const auto vertical = style_value(style, "verticallabelposition");
  if (vertical == "top") out.y = r.y - r.height;
  if (vertical == "bottom") out.y = r.y + r.height;
  return out;
}

}  // namespace lq::drawio
