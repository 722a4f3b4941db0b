// The named gradients of drawing and presentation styles, and the SVG gradient paint each
// gives over a shape's box: the draw:gradient styles (linear, axial, radial, and the
// ellipsoid, square and rectangular ones drawn as ellipses and circles about their centre)
// with their colours, intensities, angle, border and centre, and svg:linearGradient and
// svg:radialGradient with their stops.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/text_utf8.hpp"
#include "odf/odp_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

constexpr std::size_t kMaxGradientStops = 256;

// A fraction written as a percentage ("40%") or a plain number ("0.4"), clamped to 0..1.
std::optional<double> read_fraction(const xml::XmlTag& tag, std::string_view name) {
  const std::optional<std::string> text = xml::attr_local(tag, name);
  if (!text) return std::nullopt;
  std::string_view value = trim_unicode_white_space(*text);
  const bool percent = value.ends_with('%');
  if (percent) value.remove_suffix(1);
  const std::optional<double> number = xml::parse_decimal_f64(trim_unicode_white_space(value));
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return std::clamp(percent ? *number / 100 : *number, 0.0, 1.0);
}

// An angle: a number with the unit deg, rad or grad, or a bare number, whose unit the
// document's producer decides (`unitless` set).
void read_angle(const xml::XmlTag& tag, OdpGradient& gradient) {
  const std::optional<std::string> text = xml::attr_local(tag, "angle");
  if (!text) return;
  std::string_view value = trim_unicode_white_space(*text);
  double factor = 0;
  for (const auto& [unit, scale] :
       {std::pair<std::string_view, double>{"grad", 0.9}, {"deg", 1.0}, {"rad", 180 / std::numbers::pi}}) {
    if (value.ends_with(unit)) {
      value.remove_suffix(unit.size());
      factor = scale;
      break;
    }
  }
  const std::optional<double> number = xml::parse_decimal_f64(trim_unicode_white_space(value));
  if (!number || !std::isfinite(*number) || std::fabs(*number) > 1e9) return;
  gradient.angle = factor == 0 ? *number : *number * factor;
  gradient.angle_unitless = factor == 0;
}

// A colour scaled by an intensity (1 keeps it).
std::string intensified(const std::string& colour, double intensity) {
  if (intensity >= 1 || colour.size() != 7) return colour;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (std::size_t i = 1; i < 7; i += 2) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    const int value = static_cast<int>(std::lround((digit(colour[i]) * 16 + digit(colour[i + 1])) * intensity));
    out += kHex[(value >> 4) & 15];
    out += kHex[value & 15];
  }
  return out;
}

// The colours from the start (0) to the end (1) of a draw:gradient: its own stops, else its
// start and end colours at their intensities.
std::vector<GradientStop> ramp(const OdpGradient& g) {
  if (g.stops.size() >= 2) return g.stops;
  return {GradientStop{0, intensified(g.start, g.start_intensity), 1},
          GradientStop{1, intensified(g.end, g.end_intensity), 1}};
}

// The ramp placed at offsets `at(t)` of the SVG gradient, in ascending order.
template <class At>
std::vector<GradientStop> placed(const std::vector<GradientStop>& colours, At at) {
  std::vector<GradientStop> out;
  for (const GradientStop& stop : colours) out.push_back(GradientStop{at(stop.offset), stop.color, stop.opacity});
  std::stable_sort(out.begin(), out.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  return out;
}

Paint linear_paint(const OdpGradient& g, double degrees, double x, double y, double w, double h) {
  // At angle 0 the start colour is at the top; the angle turns the gradient
  // counter-clockwise, and it spans the box measured along its direction.
  const double a = degrees * std::numbers::pi / 180;
  const double dx = std::sin(a), dy = std::cos(a);
  const double half = (std::fabs(dx) * w + std::fabs(dy) * h) / 2;
  const double cx = x + w / 2, cy = y + h / 2;
  PaintLinearGradient paint{cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half, {}};
  const std::vector<GradientStop> colours = ramp(g);
  const double border = g.border;
  if (g.style == "axial") {
    // The start colour runs along the middle, the end colour at both sides, and the border
    // is shared by the two sides.
    for (const GradientStop& s : placed(colours, [&](double t) { return 0.5 - t * (1 - border) / 2; })) {
      paint.stops.push_back(s);
    }
    const std::vector<GradientStop> right = placed(colours, [&](double t) { return 0.5 + t * (1 - border) / 2; });
    paint.stops.insert(paint.stops.end(), right.begin() + 1, right.end());
    paint.stops.insert(paint.stops.begin(), GradientStop{0, colours.back().color, colours.back().opacity});
    paint.stops.push_back(GradientStop{1, colours.back().color, colours.back().opacity});
    return paint;
  }
  paint.stops.push_back(GradientStop{0, colours.front().color, colours.front().opacity});
  for (const GradientStop& s : placed(colours, [&](double t) { return border + t * (1 - border); })) {
    paint.stops.push_back(s);
  }
  return paint;
}

// The radial styles: the end colour in the centre, the start colour at the radius and, as
// the border, beyond it. A circle reaching the box's corners (radial, square), or an ellipse
// of the box's proportions (ellipsoid, rectangular) turned by the angle.
Paint radial_paint(const OdpGradient& g, double degrees, double x, double y, double w, double h) {
  PaintRadialGradient paint;
  paint.cx = paint.fx = x + g.cx * w;
  paint.cy = paint.fy = y + g.cy * h;
  const bool elliptical = g.style == "ellipsoid" || g.style == "rectangular";
  const double rx = elliptical ? w / std::numbers::sqrt2 : std::hypot(w, h) / 2;
  const double ry = elliptical ? h / std::numbers::sqrt2 : rx;
  paint.radius = std::max(rx, 1e-6);
  if (elliptical) {
    // Scale the circle to the ellipse about the centre, then turn it counter-clockwise.
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    const double k = ry / paint.radius;
    const double cx = paint.cx, cy = paint.cy;
    // matrix = T(c) · R(-a) · S(1, k) · T(-c)
    const Transform m{c, -s, s * k, c * k, 0, 0};
    paint.transform = {m[0], m[1], m[2], m[3], cx - (m[0] * cx + m[2] * cy), cy - (m[1] * cx + m[3] * cy)};
  }
  paint.stops = placed(ramp(g), [&](double t) { return (1 - g.border) * (1 - t); });
  return paint;
}

// svg:linearGradient and svg:radialGradient: coordinates as fractions of the box, or with
// user-space units as lengths on the page.
Paint svg_paint(const OdpGradient& g, double x, double y, double w, double h) {
  std::vector<GradientStop> stops = g.stops;
  if (stops.empty()) stops.push_back(GradientStop{0, "#000000", 1});
  if (g.style == "svg-linear") {
    if (g.user_space) return PaintLinearGradient{g.x1, g.y1, g.x2, g.y2, std::move(stops)};
    return PaintLinearGradient{x + g.x1 * w, y + g.y1 * h, x + g.x2 * w, y + g.y2 * h, std::move(stops)};
  }
  PaintRadialGradient paint;
  paint.cx = g.cx, paint.cy = g.cy, paint.fx = g.fx, paint.fy = g.fy, paint.radius = std::max(g.r, 1e-6);
  if (!g.user_space) paint.transform = {w, 0, 0, h, x, y};
  paint.stops = std::move(stops);
  return paint;
}

double svg_coordinate(const xml::XmlTag& tag, std::string_view name, double fallback, bool user_space) {
  const std::optional<std::string> text = xml::attr_local(tag, name);
  if (!text) return fallback;
  if (!user_space) return read_fraction(tag, name).value_or(fallback);
  return parse_odf_length(*text).value_or(fallback);
}

}  // namespace

bool odf_angles_in_tenths(const std::optional<std::string>& version, std::string_view generator) {
  // Office suites of the OpenOffice line, and the other line before its version 7, wrote a
  // bare angle in tenths of a degree; a bare angle of any other writer is in degrees, from
  // format version 1.2 on.
  const std::optional<double> number = version ? xml::parse_decimal_f64(*version) : std::nullopt;
  if (!number || *number < 1.2) return true;
  if (*number > 1.2) return false;
  if (generator.starts_with("OpenOffice") || generator.starts_with("StarOffice") ||
      generator.starts_with("Apache_OpenOffice") || generator.starts_with("NeoOffice")) {
    return true;
  }
  for (const std::string_view suite : {"LibreOffice/", "LibreOfficeDev/"}) {
    if (!generator.starts_with(suite)) continue;
    const std::string_view rest = generator.substr(suite.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    const std::optional<std::uint64_t> major = parse_odf_u64(rest.substr(0, digits));
    return major && *major < 7;
  }
  return false;
}

OdpGradient read_odp_gradient(const xml::XmlTag& tag, std::string_view local) {
  OdpGradient g;
  if (local == "gradient" || local == "opacity") {
    g.style = xml::attr_local(tag, "style").value_or("linear");
    if (const auto c = xml::attr_local(tag, "start-color")) g.start = xml::attr_hex_color(*c, "#000000");
    if (const auto c = xml::attr_local(tag, "end-color")) g.end = xml::attr_hex_color(*c, "#FFFFFF");
    g.start_intensity = read_fraction(tag, "start-intensity").value_or(1);
    g.end_intensity = read_fraction(tag, "end-intensity").value_or(1);
    g.border = read_fraction(tag, "border").value_or(0);
    g.cx = read_fraction(tag, "cx").value_or(0.5);
    g.cy = read_fraction(tag, "cy").value_or(0.5);
    g.start_opacity = read_fraction(tag, "start").value_or(0);
    g.end_opacity = read_fraction(tag, "end").value_or(1);
    read_angle(tag, g);
    return g;
  }
  g.style = local == "linearGradient" ? "svg-linear" : "svg-radial";
  g.user_space = xml::attr_local(tag, "gradientUnits").value_or(std::string()) == "userSpaceOnUse";
  g.x1 = svg_coordinate(tag, "x1", 0, g.user_space);
  g.y1 = svg_coordinate(tag, "y1", 0, g.user_space);
  g.x2 = svg_coordinate(tag, "x2", 1, g.user_space);
  g.y2 = svg_coordinate(tag, "y2", 0, g.user_space);
  g.cx = svg_coordinate(tag, "cx", 0.5, g.user_space);
  g.cy = svg_coordinate(tag, "cy", 0.5, g.user_space);
  g.r = svg_coordinate(tag, "r", 0.5, g.user_space);
  g.fx = svg_coordinate(tag, "fx", g.cx, g.user_space);
  g.fy = svg_coordinate(tag, "fy", g.cy, g.user_space);
  return g;
}

void add_odp_gradient_stop(const xml::XmlTag& tag, OdpGradient& gradient) {
  if (gradient.stops.size() >= kMaxGradientStops) return;
  GradientStop stop;
  stop.offset = read_fraction(tag, "offset").value_or(0);
  // svg:stop-color, or the office suite's own stops (loext:color-value).
  std::optional<std::string> colour = xml::attr_local(tag, "stop-color");
  if (!colour) colour = xml::attr_local(tag, "color-value");
  stop.color = xml::attr_hex_color(colour.value_or("#000000"), "#000000");
  stop.opacity = read_fraction(tag, "stop-opacity").value_or(1);
  // Stops never go back: one before the last takes the last's offset.
  if (!gradient.stops.empty()) stop.offset = std::max(stop.offset, gradient.stops.back().offset);
  gradient.stops.push_back(std::move(stop));
}

Paint odp_transparency_paint(const OdpGradient& transparency, const PaintSolid& fill, bool tenths, double x, double y,
                             double w, double h) {
  OdpGradient g = transparency;
  g.stops = {GradientStop{0, fill.color, fill.opacity * g.start_opacity},
             GradientStop{1, fill.color, fill.opacity * g.end_opacity}};
  return odp_gradient_paint(g, tenths, x, y, w, h);
}

Paint odp_gradient_paint(const OdpGradient& gradient, bool tenths, double x, double y, double w, double h) {
  if (gradient.style == "svg-linear" || gradient.style == "svg-radial") return svg_paint(gradient, x, y, w, h);
  const double degrees = gradient.angle_unitless && tenths ? gradient.angle / 10 : gradient.angle;
  if (gradient.style == "radial" || gradient.style == "ellipsoid" || gradient.style == "square" ||
      gradient.style == "rectangular") {
    return radial_paint(gradient, degrees, x, y, w, h);
  }
  return linear_paint(gradient, degrees, x, y, w, h);
}

}  // namespace lq::odf
