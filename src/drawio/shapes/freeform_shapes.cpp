// Kinds whose geometry comes from the style (the free polygon with optional quadratic
// segments, the rectangle with selectable sides), the kinds that draw nothing of their own
// (group containers and waypoints), and the simple ribbon and flat cylinder.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// At most this many curve entries are read from "polycurves".
constexpr std::size_t kMaxCurveEntries = 512;

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The numbers of a text: maximal runs of digits, signs, points and exponent letters; every
// other character separates them and a run that is not a finite number is skipped.
std::vector<double> scan_numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_number_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_number_char(text[i])) ++i;
    const auto value = parse_float_text(text.substr(start, i - start));
    if (value && std::isfinite(*value)) out.push_back(*value);
  }
  return out;
}

// The entries of a bracketed list "[a,b,[c,d],...]": scanning starts at the first "[", a
// top-level "," ends an entry, nested brackets stay inside their entry, a top-level "]" ends
// the list, and an entry still open when the text ends counts.
std::vector<std::string_view> curve_entries(std::string_view text) {
  std::vector<std::string_view> out;
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return out;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t i = open + 1; i < text.size() && out.size() < kMaxCurveEntries; ++i) {
    const char c = text[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']' && depth > 0) {
      --depth;
    } else if (c == ']' || (c == ',' && depth == 0)) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
      if (c == ']') return out;
    }
  }
  if (out.size() < kMaxCurveEntries) out.push_back(text.substr(start));
  return out;
}

Outline paint_poly_shape(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const std::vector<double> coords = scan_numbers(style_string_or(style, "polycoords", ""));
  if (coords.size() < 4) return shape_outline({});
  const std::string curves_text = style_string_or(style, "polycurves", "");
  const std::vector<std::string_view> curves = curve_entries(curves_text);
  auto point = [&](double u, double v) { return Point{f.x + u * f.w, f.y + v * f.h}; };
  auto write = [](std::string& out, const Point& p) {
    append_drawio_number(out, p.x);
    out.push_back(' ');
    append_drawio_number(out, p.y);
  };
  std::string path = "M ";
  write(path, point(coords[0], coords[1]));
  for (std::size_t n = 1; 2 * n + 1 < coords.size(); ++n) {
    const Point to = point(coords[2 * n], coords[2 * n + 1]);
    const std::size_t segment = n - 1;
    std::vector<double> control;
    if (segment < curves.size() && curves[segment].find('Q') != std::string_view::npos) {
      control = scan_numbers(curves[segment]);
    }
    if (control.size() >= 2) {
      path += " Q ";
      write(path, point(control[0], control[1]));
      path.push_back(' ');
    } else {
      path += " L ";
    }
    write(path, to);
  }
  if (style_flag(style, "polyline")) return shape_outline({}, {std::move(path)}, false);
  path += " Z";
  return shape_outline(std::move(path));
}

Outline paint_partial_rectangle(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  struct Side {
    std::string_view key;
    double x1, y1, x2, y2;
  };
  const Side sides[] = {{"top", f.x, f.y, f.R, f.y},
                        {"right", f.R, f.y, f.R, f.B},
                        {"bottom", f.x, f.B, f.R, f.B},
                        {"left", f.x, f.y, f.x, f.B}};
  std::vector<std::string> details;
  for (const Side& side : sides) {
    if (style_value(style, side.key) != "0") details.push_back(line_path(side.x1, side.y1, side.x2, side.y2));
  }
  return shape_outline(drawio_rect_path(r), std::move(details), false);
}

Outline paint_nothing(std::string_view, const ShapeRect&, const DrawioStyle&) { return shape_outline({}); }

Outline paint_ribbon_simple(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double a = clamped_param(style, "notch1", 20, 0, f.w);
  const double b = clamped_param(style, "notch2", 20, 0, f.w);
  return shape_outline(
      polygon_path({{f.x, f.B}, {f.x + a, f.cy}, {f.x, f.y}, {f.R - b, f.y}, {f.R, f.cy}, {f.R - b, f.B}}));
}

Outline paint_infographic_cylinder(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return cylinder_outline(f, std::min(10.0, f.h / 2));
}

constexpr std::array<NamedPainterRow, 6> kFreeformShapesRows = {{
    {"polyShape", paint_poly_shape},
    {"partialRectangle", paint_partial_rectangle},
    {"group", paint_nothing},
    {"waypoint", paint_nothing},
    {"ribbonSimple", paint_ribbon_simple},
    {"infographicCylinder", paint_infographic_cylinder},
}};

}  // namespace

std::span<const NamedPainterRow> freeform_shape_rows() { return kFreeformShapesRows; }

}  // namespace lq::drawio
