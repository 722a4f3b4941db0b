// A custom shape's enhanced geometry drawn: its preset type, or its enhanced path with the
// parameters (numbers, named values, modifiers, equations) evaluated. The commands are
// moveto, lineto, curveto and the quadratic curve, closepath, endpath, nofill and nostroke,
// the arcs by bounding box (A, B, W, V), by angles (T, U) and by radii and swing (G), and
// the elliptical quadrants (X, Y); curves and arcs become straight segments in the outline.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "odf/odp_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// The control point distance of a quarter ellipse drawn as one cubic curve.
constexpr double kQuadrantKappa = 0.5522847498307936;
// The view box of a geometry that names none, as the format's presets are drawn.
constexpr double kDefaultViewBoxSide = 21600;
// Straight segments of a curve, and of an arc per ten degrees of its sweep.
constexpr int kCurveSegments = 12;
constexpr double kArcStep = std::numbers::pi / 18;

struct Point {
  double x = 0, y = 0;
};

// The outline as it is built, in view box coordinates, with the sets its endpath commands
// close and the flags the nofill and nostroke commands set on the open set.
class OutlineBuilder {
 public:
  bool move_to(Point p) {
    finish_subpath();
    current_.points.clear();
    current_.closed = false;
    return add(p);
  }
  bool line_to(Point p) {
    if (current_.points.empty() && !last_) return move_to(p);
    if (current_.points.empty()) current_.points.emplace_back(last_->x, last_->y);
    return add(p);
  }
  void close() {
    if (current_.points.size() < 2) return;
    const auto first = current_.points.front();
    current_.closed = true;
    current_.points.push_back(first);
    finish_subpath();
    last_ = Point{first.first, first.second};
  }
  void end_set() {
    finish_subpath();
    if (subpaths_.size() > set_start_) sets_.push_back(OdpPathSet{subpaths_.size(), filled_, stroked_});
    set_start_ = subpaths_.size();
    filled_ = stroked_ = true;
  }
  void no_fill() { filled_ = false; }
  void no_stroke() { stroked_ = false; }
  std::optional<Point> last() const { return last_; }

  std::vector<SvgSubpath> take_subpaths(std::vector<OdpPathSet>& sets) {
    end_set();
    sets = std::move(sets_);
    return std::move(subpaths_);
  }

 private:
  bool add(Point p) {
    if (++points_ > kMaxOdpOutlinePoints) return false;
    current_.points.emplace_back(p.x, p.y);
    last_ = p;
    return true;
  }
  void finish_subpath() {
    if (current_.points.size() >= 2) subpaths_.push_back(current_);
    current_.points.clear();
    current_.closed = false;
  }

  std::vector<SvgSubpath> subpaths_;
  std::vector<OdpPathSet> sets_;
  SvgSubpath current_;
  std::optional<Point> last_;
  std::size_t set_start_ = 0;
  std::uint64_t points_ = 0;
  bool filled_ = true;
  bool stroked_ = true;
};

// The point of an ellipse at an angle turning counter-clockwise on the page (y down).
Point on_ellipse(Point centre, double rx, double ry, double angle) {
  return {centre.x + rx * std::cos(angle), centre.y - ry * std::sin(angle)};
}

// An arc of the ellipse from one angle to another, turning counter-clockwise on the page
// (or clockwise); equal angles make the whole ellipse. The first point is joined to the
// current one with a line, or starts a new subpath.
bool arc(OutlineBuilder& out, Point centre, double rx, double ry, double from, double to, bool clockwise, bool move) {
  double sweep = clockwise ? from - to : to - from;
  sweep = std::fmod(sweep, 2 * std::numbers::pi);
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  if (sweep < 1e-9) sweep = 2 * std::numbers::pi;
  const int steps = std::max(2, static_cast<int>(std::ceil(sweep / kArcStep - 1e-9)));
  const double step = (clockwise ? -sweep : sweep) / steps;
  const Point start = on_ellipse(centre, rx, ry, from);
  if (!(move ? out.move_to(start) : out.line_to(start))) return false;
  for (int i = 1; i <= steps; ++i) {
    if (!out.line_to(on_ellipse(centre, rx, ry, from + step * i))) return false;
  }
  return true;
}

// The angle on an ellipse of the point where the ray from its centre through `p` meets it.
double ray_angle(Point centre, double rx, double ry, Point p) {
  const double dx = p.x - centre.x;
  const double a = std::atan2(centre.y - p.y, dx == 0 ? 1e-9 : dx);
  return std::atan2(rx * std::sin(a), ry * std::cos(a));
}

bool cubic(OutlineBuilder& out, Point p0, Point c1, Point c2, Point p3) {
  for (int i = 1; i <= kCurveSegments; ++i) {
    const double t = static_cast<double>(i) / kCurveSegments, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    if (!out.line_to({a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y})) {
      return false;
    }
  }
  return true;
}

// The parameters of one command, read a group at a time.
class PathReader {
 public:
  PathReader(std::string_view text, OdpEquations& equations) : rest_(text), equations_(equations) {}

  // The next command letter; 0 at the end; '!' for anything that is neither a command nor
  // a parameter where a command must stand.
  char command() {
    skip();
    if (rest_.empty()) return 0;
    const char c = rest_.front();
    if (is_command(c)) {
      rest_.remove_prefix(1);
      return c;
    }
    return '!';
  }
  // Whether a parameter (not a command) comes next.
  bool has_parameter() {
    skip();
    if (rest_.empty()) return false;
    return !is_command(rest_.front());
  }
  // `count` parameters, or nothing when one is missing or has no value.
  bool read(double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!has_parameter()) return false;
      const std::size_t length = enhanced_path_parameter_length(rest_);
      const std::optional<double> value = equations_.parameter(rest_.substr(0, length));
      rest_.remove_prefix(length);
      if (!value) return false;
      values[i] = *value;
    }
    return true;
  }

 private:
  // Commands are single capital letters, parameters never begin with one: like SVG's, the
  // grammar needs no separator beside a command ("M10 0L73 0Z").
  static bool is_command(char c) { return c >= 'A' && c <= 'Z'; }
  static bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }
  void skip() {
    while (!rest_.empty() && is_separator(rest_.front())) rest_.remove_prefix(1);
  }
  std::string_view rest_;
  OdpEquations& equations_;
};

// The arcs of A, B, W and V: an ellipse's bounding box, then the rays to its start and end.
bool box_arc(OutlineBuilder& out, const double* v, bool clockwise, bool move) {
  const Point centre{(v[0] + v[2]) / 2, (v[1] + v[3]) / 2};
  const double rx = std::fabs(v[2] - v[0]) / 2, ry = std::fabs(v[3] - v[1]) / 2;
  if (rx == 0 || ry == 0) return move ? out.move_to({v[6], v[7]}) : out.line_to({v[6], v[7]});
  const double from = ray_angle(centre, rx, ry, {v[4], v[5]});
  const double to = ray_angle(centre, rx, ry, {v[6], v[7]});
  return arc(out, centre, rx, ry, from, to, clockwise, move);
}

// An elliptical quadrant to `p` whose first tangent is horizontal (X) or vertical (Y).
bool quadrant(OutlineBuilder& out, Point p, bool horizontal_first) {
  const Point p0 = out.last().value_or(Point{});
  const Point c1 = horizontal_first ? Point{p0.x + kQuadrantKappa * (p.x - p0.x), p0.y}
                                    : Point{p0.x, p0.y + kQuadrantKappa * (p.y - p0.y)};
  const Point c2 = horizontal_first ? Point{p.x, p.y + kQuadrantKappa * (p0.y - p.y)}
                                    : Point{p.x + kQuadrantKappa * (p0.x - p.x), p.y};
  return cubic(out, p0, c1, c2, p);
}

// One command with all its parameter groups; false when the path does not read.
bool run_command(char command, PathReader& reader, OutlineBuilder& out) {
  double v[8];
  // A command written without parameters (the office suite ends some paths with a bare
  // "M") draws nothing.
  const auto groups = [&](std::size_t count, const auto& draw) {
    while (reader.has_parameter()) {
      if (!reader.read(v, count) || !draw()) return false;
    }
    return true;
  };
  switch (command) {
    case 'M': {
      bool first = true;
      return groups(2, [&] {
        const bool ok = first ? out.move_to({v[0], v[1]}) : out.line_to({v[0], v[1]});
        first = false;
        return ok;
      });
    }
    case 'L': return groups(2, [&] { return out.line_to({v[0], v[1]}); });
    case 'C':
      return groups(6, [&] {
        return cubic(out, out.last().value_or(Point{}), {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
      });
    case 'Q':
      return groups(4, [&] {
        const Point p0 = out.last().value_or(Point{});
        const Point c{v[0], v[1]}, p{v[2], v[3]};
        return cubic(out, p0, {p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)},
                     {p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y)}, p);
      });
    case 'Z': out.close(); return true;
    case 'N': out.end_set(); return true;
    case 'F': out.no_fill(); return true;
    case 'S': out.no_stroke(); return true;
    case 'T':
    case 'U':
      return groups(6, [&] {
        // Centre, radii, then the start and end angles in degrees, turning clockwise on the
        // page as the office suite draws them.
        const double degree = std::numbers::pi / 180;
        return arc(out, {v[0], v[1]}, std::fabs(v[2]), std::fabs(v[3]), -v[4] * degree, -v[5] * degree, true,
                   command == 'U');
      });
    case 'A':
    case 'B':
    case 'W':
    case 'V':
      return groups(
          8, [&] { return box_arc(out, v, command == 'W' || command == 'V', command == 'B' || command == 'V'); });
    case 'X':
    case 'Y': {
      bool horizontal = command == 'X';
      return groups(2, [&] {
        const bool ok = quadrant(out, {v[0], v[1]}, horizontal);
        horizontal = !horizontal;
        return ok;
      });
    }
    case 'G':
      return groups(4, [&] {
        // Radii, then the start angle and the swing in degrees, turning clockwise on the
        // page; the arc starts at the current point.
        const double rx = std::fabs(v[0]), ry = std::fabs(v[1]);
        const double start = -v[2] * std::numbers::pi / 180, swing = -v[3] * std::numbers::pi / 180;
        const Point p0 = out.last().value_or(Point{});
        const Point centre{p0.x - rx * std::cos(start), p0.y + ry * std::sin(start)};
        if (rx == 0 || ry == 0 || swing == 0) return true;
        return arc(out, centre, rx, ry, start, start + swing, swing < 0, false);
      });
    default: return false;
  }
}

std::optional<std::vector<SvgSubpath>> read_enhanced_path(std::string_view path, OdpEquations& equations,
                                                          std::vector<OdpPathSet>& sets) {
  PathReader reader(path, equations);
  OutlineBuilder out;
  for (char command = reader.command(); command != 0; command = reader.command()) {
    if (command == '!' || !run_command(command, reader, out)) return std::nullopt;
  }
  std::vector<SvgSubpath> subpaths = out.take_subpaths(sets);
  if (subpaths.empty()) return std::nullopt;
  return subpaths;
}

std::vector<double> read_modifiers(std::string_view text) {
  std::vector<double> values;
  for (const std::string_view piece : split_number_list(text)) {
    if (values.size() >= kMaxOdpEquations) break;
    values.push_back(xml::parse_decimal_f64(piece).value_or(0));
    if (!std::isfinite(values.back())) values.back() = 0;
  }
  return values;
}

OdpGeometryValues geometry_values(const OdpEnhancedGeometry& geometry, const OdpViewBox& box, const OdpShape& shape) {
  OdpGeometryValues values;
  const auto set = [&values](OdpNamedValue name, double value) {
    values.named[static_cast<std::size_t>(name)] = value;
  };
  set(OdpNamedValue::Pi, std::numbers::pi);
  set(OdpNamedValue::Left, box.x);
  set(OdpNamedValue::Top, box.y);
  set(OdpNamedValue::Right, box.x + box.width);
  set(OdpNamedValue::Bottom, box.y + box.height);
  set(OdpNamedValue::XStretch, geometry.stretch_x);
  set(OdpNamedValue::YStretch, geometry.stretch_y);
  set(OdpNamedValue::HasStroke, 1);
  set(OdpNamedValue::HasFill, 1);
  set(OdpNamedValue::Width, box.width);
  set(OdpNamedValue::Height, box.height);
  // The shape's own size in hundredths of a millimetre.
  set(OdpNamedValue::LogWidth, shape.width * 2540 / 72);
  set(OdpNamedValue::LogHeight, shape.height * 2540 / 72);
  values.modifiers = read_modifiers(geometry.modifiers);
  return values;
}

void mirror(OdpShape& shape, bool horizontal, bool vertical) {
  for (SvgSubpath& sub : shape.outline) {
    for (auto& [x, y] : sub.points) {
      if (horizontal) x = 2 * shape.x + shape.width - x;
      if (vertical) y = 2 * shape.y + shape.height - y;
    }
  }
}

}  // namespace

OdpEnhancedGeometry read_odp_enhanced_geometry(const xml::XmlTag& tag) {
  OdpEnhancedGeometry geometry;
  geometry.type = xml::attr_local(tag, "type").value_or(std::string());
  geometry.path = xml::attr_local(tag, "enhanced-path");
  geometry.view_box = xml::attr_local(tag, "viewBox");
  geometry.modifiers = xml::attr_local(tag, "modifiers").value_or(std::string());
  const auto number = [&tag](std::string_view name) {
    const std::optional<std::string> text = xml::attr_local(tag, name);
    const std::optional<double> value = text ? xml::parse_decimal_f64(trim_unicode_white_space(*text)) : std::nullopt;
    return value && std::isfinite(*value) ? *value : 0.0;
  };
  geometry.stretch_x = number("path-stretchpoint-x");
  geometry.stretch_y = number("path-stretchpoint-y");
  geometry.mirror_horizontal = xml::attr_local(tag, "mirror-horizontal").value_or(std::string()) == "true";
  geometry.mirror_vertical = xml::attr_local(tag, "mirror-vertical").value_or(std::string()) == "true";
  return geometry;
}

void add_odp_equation(const xml::XmlTag& tag, OdpEnhancedGeometry& geometry) {
  if (geometry.equations.size() >= kMaxOdpEquations) return;
  std::optional<std::string> name = xml::attr_local(tag, "name");
  std::optional<std::string> formula = xml::attr_local(tag, "formula");
  if (name && formula) geometry.equations.emplace_back(std::move(*name), std::move(*formula));
}

void finish_odp_enhanced_geometry(const OdpEnhancedGeometry& geometry, OdpShape& shape) {
  const std::string& type = geometry.type;
  if (type == "rectangle" || type == "round-rectangle" || type == "flowchart-process") {
    shape.geometry = "rectangle";
    return;
  }
  if (type == "ellipse" || type == "circle" || type == "flowchart-connector") {
    shape.geometry = "ellipse";
    return;
  }
  if (!geometry.path) return;
  const std::optional<OdpViewBox> box = geometry.view_box ? read_odp_view_box(*geometry.view_box) : std::nullopt;
  const OdpViewBox named_box = box.value_or(OdpViewBox{0, 0, kDefaultViewBoxSide, kDefaultViewBoxSide});
  OdpEquations equations(geometry.equations, geometry_values(geometry, named_box, shape));
  std::vector<OdpPathSet> sets;
  std::optional<std::vector<SvgSubpath>> outline = read_enhanced_path(*geometry.path, equations, sets);
  if (!outline) return;
  map_odp_outline(*outline, box, shape);
  if (shape.outline.empty()) return;
  mirror(shape, geometry.mirror_horizontal, geometry.mirror_vertical);
  shape.outline_sets = std::move(sets);
  shape.geometry = "outline";
}

}  // namespace lq::odf
