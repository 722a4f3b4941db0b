/*
 * Evaluates the guide formulas of a custom shape and turns its paths into path text or, for a
 * single straight-line path, into points. resolve_guide_value and evaluate_guide_formula call each
 * other: a token may name a guide, whose formula holds further tokens. GuideResolver carries the
 * state of that recursion, namely the path size, the guides being visited, the memo and the count
 * of resolutions. resolve_geometry_point maps the results from path space to the frame. A point
 * that is needed but cannot be resolved makes the whole conversion return nothing.
 */
#include "ooxml/drawingml/custom_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/text_numbers.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq::dml {

namespace {

// Angles are in 60000ths of a degree, so 5400000 becomes a quarter turn, pi / 2.
constexpr double kToRadians = std::numbers::pi / 180.0 / 60000.0;

// Path space starts at 0, so the right and bottom edges equal the width and height. The cd names
// are fractions of a full circle in 60000ths of a degree: cd4 is 5400000, or 90 degrees.
std::optional<double> builtin_value(std::string_view t, double w, double h) {
  if (t == "w" || t == "r") return w;
  if (t == "h" || t == "b") return h;
  if (t == "l" || t == "t") return 0.0;
  if (t == "hc") return w * 0.5;
  if (t == "vc") return h * 0.5;
  if (t == "ss") return std::min(w, h);
  if (t == "ls") return std::max(w, h);
  if (t == "cd2") return 10800000.0;
  if (t == "cd4") return 5400000.0;
  if (t == "cd8") return 2700000.0;
  if (t == "3cd4") return 16200000.0;
  if (t == "3cd8") return 8100000.0;
  if (t == "5cd8") return 13500000.0;
  if (t == "7cd8") return 18900000.0;
  return std::nullopt;
}

// Reads names such as wd2 as a size over a number: with w = 100 and h = 40, wd2 is 50 and ssd8 is
// 5. A suffix that is no number, or is zero, gives nothing, and the caller goes on to look for a
// guide of that name.
std::optional<double> divisor_value(std::string_view t, double w, double h) {
  struct Prefix {
    std::string_view text;
    double base;
  };
  const Prefix prefixes[] = {{"wd", w}, {"hd", h}, {"ssd", std::min(w, h)}, {"lsd", std::max(w, h)}};
  for (const auto& p : prefixes) {
    if (t.size() <= p.text.size() || t.substr(0, p.text.size()) != p.text) continue;
    const auto n = xml::parse_decimal_f64(t.substr(p.text.size()));
    if (n && std::fabs(*n) > 1e-12) return p.base / *n;
  }
  return std::nullopt;
}

// max and min ignore a not-a-number argument.
double nan_max(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}
double nan_min(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

}  // namespace

// Tries a number, a built-in name, a divisor name and then the guides, so a guide called "w" is
// hidden by the built-in one. context_failure marks a failure that comes from where the lookup
// started (a cycle or a limit) and not from the guide itself.
std::optional<double> resolve_guide_value(std::string_view token, GuideResolver& r, std::uint32_t depth) {
  if (depth > kMaxGuideDepth) {
    r.context_failure = true;
    return std::nullopt;
  }
  if (const auto n = xml::parse_decimal_f64(token)) return *n;
  if (const auto v = builtin_value(token, r.w, r.h)) return v;
  if (const auto v = divisor_value(token, r.w, r.h)) return v;
  if (r.guides == nullptr) return std::nullopt;
  const auto it = r.guides->find(std::string(token));
  if (it == r.guides->end()) return std::nullopt;
  // Views the key in the map and not the token, so it stays valid as long as the guides map is
  // left unchanged.
  const std::string_view name = it->first;
  // The guide is already being evaluated further up, so its formula leads back to itself.
  if (r.visiting.count(name) != 0) {
    r.context_failure = true;
    return std::nullopt;
  }
  // A value computed at some depth holds at every shallower one; a failure that neither a
  // cycle nor the depth limit caused holds everywhere.
  if (const auto m = r.memo.find(name); m != r.memo.end()) {
    // A value stored at depth 3 is reused at depth 1, but at depth 5 the guide is evaluated again,
    // since from there its formula may run into the depth limit.
    if (m->second.permanent || (m->second.value && depth <= m->second.depth)) return m->second.value;
  }
  // Counted after the memo check, so reused values cost nothing. The count is not reset when the
  // memo is cleared, so it limits the work for all paths of a shape together.
  if (++r.resolutions > kMaxGuideResolutions) {
    r.context_failure = true;
    return std::nullopt;
  }
  // The flag is set aside and cleared so that afterwards it tells about this formula alone.
  const bool outer_failure = r.context_failure;
  r.context_failure = false;
  r.visiting.insert(name);
  const auto tokens = split_number_list(it->second);
  const auto value = evaluate_guide_formula(tokens, r, depth + 1);
  // Removed again so that two operands of one formula may use the same guide; only nested use is a
  // cycle.
  r.visiting.erase(name);
  const bool cut_short = r.context_failure;
  // A failure caused by a cycle or a limit is not stored, because the same guide may succeed when
  // reached another way.
  if (value || !cut_short) {
    auto& m = r.memo[name];
    if (value) {
      // Keeps the value from the greatest depth, as that one can be reused in the most places.
      if (!m.value || depth > m.depth) m = {value, depth, false};
    } else {
      m = {std::nullopt, 0, true};
    }
  }
  // Passes the mark on to the formula that asked, so that its own failure is not stored as
  // permanent either.
  r.context_failure = outer_failure || cut_short;
  return value;
}

// The first token is the operator and the following ones its operands. Too few operands or an
// unknown operator give nothing; surplus tokens are ignored.
std::optional<double> evaluate_guide_formula(const std::vector<std::string_view>& tokens, GuideResolver& r,
                                             std::uint32_t depth) {
  if (tokens.empty()) return std::nullopt;
  const std::string_view op = tokens[0];
  auto arg = [&](std::size_t i) -> std::optional<double> {
    if (i >= tokens.size()) return std::nullopt;
    return resolve_guide_value(tokens[i], r, depth);
  };
  int arity = 0;
  if (op == "val" || op == "abs" || op == "sqrt")
    arity = 1;
  else if (op == "max" || op == "min" || op == "sin" || op == "cos" || op == "tan" || op == "at2")
    arity = 2;
  else if (op == "*/" || op == "+-" || op == "+/" || op == "?:" || op == "mod" || op == "pin" || op == "cat2" ||
           op == "sat2")
    arity = 3;
  else
    return std::nullopt;
  // Handled before the operands are read in bulk, so that only the chosen branch is resolved and a
  // failing guide in the other one does no harm. Zero, a negative value and not-a-number choose
  // the third operand.
  if (op == "?:") {
    const auto x = arg(1);
    if (!x) return std::nullopt;
    return *x > 0 ? arg(2) : arg(3);
  }
  double v[3] = {0, 0, 0};
  for (int i = 0; i < arity; ++i) {
    const auto a = arg(static_cast<std::size_t>(i) + 1);
    if (!a) return std::nullopt;
    v[i] = *a;
  }
  const double x = v[0], y = v[1], z = v[2];
  if (op == "val") return x;
  if (op == "abs") return std::fabs(x);
  if (op == "sqrt") return (std::isnan(x) || x < 0) ? 0.0 : std::sqrt(x);
  if (op == "*/") return x * y / z;
  if (op == "+-") return (x + y) - z;
  if (op == "+/") return (x + y) / z;
  if (op == "max") return nan_max(x, y);
  if (op == "min") return nan_min(x, y);
  // The modulus of the vector (x, y, z), as the format defines it.
  if (op == "mod") return std::sqrt(x * x + y * y + z * z);
  // The operands are a limit, the value and the other limit. The limits are sorted first, so "pin
  // 100 50 0" gives 50 just as "pin 0 50 100" does.
  if (op == "pin") {
    if (std::isnan(y)) return y;
    const double lo = nan_min(x, z);
    const double hi = nan_max(x, z);
    double out = y;
    if (!std::isnan(lo) && out < lo) out = lo;
    if (!std::isnan(hi) && out > hi) out = hi;
    return out;
  }
  // The second operand is the angle: "sin 100 5400000" gives 100.
  if (op == "sin") return x * std::sin(y * kToRadians);
  if (op == "cos") return x * std::cos(y * kToRadians);
  if (op == "tan") return x * std::tan(y * kToRadians);
  // Goes back to 60000ths of a degree: "at2 1 1" gives 2700000, or 45 degrees.
  if (op == "at2") return std::atan2(y, x) / kToRadians;
  // Scales x by the cosine of the angle of the vector (y, z): "cat2 10 3 4" gives 6, and sat2 with
  // the same operands gives 8.
  if (op == "cat2") return x * std::cos(std::atan2(z, y));
  return x * std::sin(std::atan2(z, y));  // sat2
}

// Scales from path space to the frame: 50 in a path 200 wide, drawn in a frame at x = 10 with
// width 100, gives 35. pw and ph must not be zero and should equal r.w and r.h, which the guides
// are computed from.
std::optional<std::pair<double, double>> resolve_geometry_point(double pw, double ph, const GeometryBox& box,
                                                                const std::pair<std::string, std::string>& point,
                                                                GuideResolver& r) {
  // Each coordinate begins a chain of its own; a name left in the set would be taken for a cycle.
  r.visiting.clear();
  const auto x = resolve_guide_value(point.first, r, 0);
  r.visiting.clear();
  const auto y = resolve_guide_value(point.second, r, 0);
  if (!x || !y) return std::nullopt;
  return std::pair{box.x + box.width * (*x / pw), box.y + box.height * (*y / ph)};
}

// Accepts one path with commands, made of a leading MoveTo and then LineTo. A second such path, a
// curve, an arc, a Close or a later MoveTo gives nothing, as do fewer than two points.
std::optional<std::vector<std::pair<double, double>>> custom_geometry_polyline(
    const GeometryBox& box, const GeometryGuides& guides, const std::vector<CustomGeometryPath>& paths) {
  const CustomGeometryPath* only = nullptr;
  for (const auto& path : paths) {
    if (path.commands.empty()) continue;
    if (only != nullptr) return std::nullopt;
    only = &path;
  }
  if (only == nullptr || only->commands.front().kind != PathCommandKind::MoveTo) return std::nullopt;
  GuideResolver r;
  r.guides = &guides;
  // Sizes below 1 and not-a-number become 1, which keeps the later division by the size away from
  // zero.
  r.w = (std::isnan(only->w) || only->w < 1) ? 1.0 : only->w;
  r.h = (std::isnan(only->h) || only->h < 1) ? 1.0 : only->h;
  std::vector<std::pair<double, double>> points;
  for (std::size_t i = 0; i < only->commands.size(); ++i) {
    const PathCommand& cmd = only->commands[i];
    // Checks both directions at once: the first command must be a MoveTo and no later one may be.
    if ((i == 0) != (cmd.kind == PathCommandKind::MoveTo)) return std::nullopt;
    if (cmd.kind != PathCommandKind::MoveTo && cmd.kind != PathCommandKind::LineTo) return std::nullopt;
    for (const auto& pt : cmd.points) {
      const auto p = resolve_geometry_point(r.w, r.h, box, pt, r);
      if (!p) return std::nullopt;
      points.push_back(*p);
      if (cmd.kind == PathCommandKind::MoveTo) break;
    }
  }
  if (points.size() < 2) return std::nullopt;
  return points;
}

// Appends the paths to one text and uses one resolver for them, so paths of equal size share the
// memo.
std::optional<std::string> custom_geometry_path(const GeometryBox& box, const GeometryGuides& guides,
                                                const std::vector<CustomGeometryPath>& paths) {
  std::string out;
  double cur_x = 0, cur_y = 0;
  GuideResolver r;
  r.guides = &guides;
  auto put_point = [&out](char letter, double px, double py) {
    out += ' ';
    out += letter;
    out += ' ';
    append_path_number(out, px);
    out += ' ';
    append_path_number(out, py);
  };
  for (const auto& path : paths) {
    if (path.commands.empty()) continue;
    const double pw = (std::isnan(path.w) || path.w < 1) ? 1.0 : path.w;
    const double ph = (std::isnan(path.h) || path.h < 1) ? 1.0 : path.h;
    if (r.w != pw || r.h != ph) {
      // The memo holds values for one path space only.
      r.memo.clear();
      r.w = pw;
      r.h = ph;
    }
    // Reset for each path, so an arc cannot start from the point where the previous path ended.
    bool drawn = false;
    auto resolve = [&](const std::pair<std::string, std::string>& p) {
      return resolve_geometry_point(pw, ph, box, p, r);
    };
    for (const auto& cmd : path.commands) {
      switch (cmd.kind) {
        case PathCommandKind::MoveTo: {
          if (cmd.points.empty()) return std::nullopt;
          const auto p = resolve(cmd.points.front());
          if (!p) return std::nullopt;
          cur_x = p->first, cur_y = p->second;
          put_point('M', cur_x, cur_y);
          drawn = true;
          break;
        }
        case PathCommandKind::LineTo: {
          // A LineTo without points is skipped, whereas a MoveTo without points fails the whole
          // shape.
          if (cmd.points.empty()) break;
          for (const auto& pt : cmd.points) {
            const auto p = resolve(pt);
            if (!p) return std::nullopt;
            cur_x = p->first, cur_y = p->second;
            put_point('L', cur_x, cur_y);
          }
          drawn = true;
          break;
        }
        case PathCommandKind::CubicBezierTo:
        case PathCommandKind::QuadBezierTo: {
          const std::size_t group = cmd.kind == PathCommandKind::CubicBezierTo ? 3 : 2;
          if (cmd.points.size() < group) break;
          // Points are taken in full groups and a remainder is dropped: seven points of a cubic
          // make two segments. With less than one group the command is skipped and does not count
          // as drawn.
          for (std::size_t i = 0; i + group <= cmd.points.size(); i += group) {
            out += group == 3 ? " C" : " Q";
            for (std::size_t k = 0; k < group; ++k) {
              const auto p = resolve(cmd.points[i + k]);
              if (!p) return std::nullopt;
              out += ' ';
              append_path_number(out, p->first);
              out += ' ';
              append_path_number(out, p->second);
              cur_x = p->first, cur_y = p->second;
            }
          }
          drawn = true;
          break;
        }
        case PathCommandKind::ArcTo: {
          // An arc states no start point of its own, so it needs a current point from an earlier
          // command of this path.
          if (!drawn) return std::nullopt;
          std::optional<double> v[4];
          const std::string* texts[4] = {&cmd.w_r, &cmd.h_r, &cmd.start_angle, &cmd.swing_angle};
          for (int i = 0; i < 4; ++i) {
            r.visiting.clear();
            v[i] = resolve_guide_value(*texts[i], r, 0);
            if (!v[i]) return std::nullopt;
          }
          // The radii are scaled separately on each axis, so a circle in path space becomes an
          // ellipse in a stretched frame.
          const double rx = std::fabs(*v[0]) / pw * box.width;
          const double ry = std::fabs(*v[1]) / ph * box.height;
          // Written as a negated comparison so that a not-a-number radius is skipped too, leaving
          // the current point where it was.
          if (!(rx > 1e-12) || !(ry > 1e-12)) break;
          const double st = *v[2] / 60000.0;
          const double sw = *v[3] / 60000.0;
          const double rad = std::numbers::pi / 180.0;
          // The current point lies on the ellipse at the start angle, so the centre follows from
          // it. From (100, 50) with radii 50 and start 0 the centre is (50, 50), and a swing of 90
          // degrees ends at (50, 100).
          const double ox = cur_x - rx * std::cos(st * rad);
          const double oy = cur_y - ry * std::sin(st * rad);
          const char* sweep = sw >= 0 ? "1" : "0";
          auto put_arc = [&](const char* large, double angle) {
            const double ex = ox + rx * std::cos(angle * rad);
            const double ey = oy + ry * std::sin(angle * rad);
            out += " A ";
            append_path_number(out, rx);
            out += ' ';
            append_path_number(out, ry);
            out += " 0 ";
            out += large;
            out += ' ';
            out += sweep;
            out += ' ';
            append_path_number(out, ex);
            out += ' ';
            append_path_number(out, ey);
            cur_x = ex, cur_y = ey;
          };
          const double mag = std::fabs(sw);
          // An SVG arc whose two ends coincide draws nothing, so a full turn is split: from 0 with
          // a swing of 360, one arc goes to 180 and the next to 360.
          if (mag >= 359.999) put_arc("0", st + sw / 2);
          // The large-arc flag is needed past half a turn, as for 270 degrees. After the split
          // above what remains is a half, so the flag stays 0.
          put_arc((mag > 180 && mag < 359.999) ? "1" : "0", st + sw);
          break;
        }
        case PathCommandKind::Close: out += " Z"; break;
      }
    }
  }
  // The pieces begin with a space, which is trimmed here; a shape that wrote nothing gives nothing
  // and not an empty text.
  const auto first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const auto last = out.find_last_not_of(" \t\r\n");
  return out.substr(first, last - first + 1);
}

}  // namespace lq::dml
