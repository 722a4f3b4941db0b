// LinearGradientBrush and RadialGradientBrush: read as they come (points in the space of the
// marking they fill, their stops and their own transform), then resolved into a gradient paint
// of the drawn node's own space when the marking closes, when that node's transform is known.
#include <algorithm>
#include <cmath>

#include "svg/geometry/svg_transform.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"

namespace lq::xps {
namespace {

bool is_gradient_owner(const XpsPageState& state, std::string_view owner) {
  return ((owner == "Path.Fill" || owner == "Path.Stroke") && state.path) || (owner == "Glyphs.Fill" && state.glyphs);
}

Result<std::optional<std::array<double, 2>>> parse_point(const xml::XmlTag& tag, std::string_view name) {
  const auto text = xml::attr_local(tag, name);
  if (!text) return std::optional<std::array<double, 2>>();
  const std::vector<std::string_view> pieces = split_xps_list(*text);
  std::array<double, 2> point{};
  for (std::size_t i = 0; i < pieces.size() && i < 2; ++i) {
    const auto value = xml::parse_decimal_f64(pieces[i]);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kMaxCoordinate) break;
    point[i] = *value;
    if (i == 1 && pieces.size() == 2) return std::optional<std::array<double, 2>>(point);
  }
  return ConvertError::invalid("invalid XPS gradient " + std::string(name) + " '" + *text + "'");
}

Result<double> parse_radius(const xml::XmlTag& tag, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(std::optional<double> value, parse_xps_number(xml::attr_local(tag, name), name));
  if (value && (*value < 0 || *value > kMaxCoordinate)) {
    return ConvertError::invalid("XPS gradient " + std::string(name) + " is outside the supported range");
  }
  return value.value_or(0);
}

Status read_geometry(XpsGradientBrush& brush, const xml::XmlTag& tag) {
  if (!brush.radial) {
    LQ_ASSIGN_OR_RETURN(auto start, parse_point(tag, "StartPoint"));
    LQ_ASSIGN_OR_RETURN(auto end, parse_point(tag, "EndPoint"));
    brush.start = start.value_or(std::array<double, 2>{});
    brush.end = end.value_or(std::array<double, 2>{});
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(auto center, parse_point(tag, "Center"));
  LQ_ASSIGN_OR_RETURN(auto origin, parse_point(tag, "GradientOrigin"));
  brush.start = center.value_or(std::array<double, 2>{});
  brush.end = origin.value_or(brush.start);
  LQ_ASSIGN_OR_RETURN(brush.radius_x, parse_radius(tag, "RadiusX"));
  LQ_ASSIGN_OR_RETURN(brush.radius_y, parse_radius(tag, "RadiusY"));
  return ok_status();
}

std::vector<GradientStop> sorted_stops(const XpsGradientBrush& brush) {
  std::vector<GradientStop> stops = brush.stops;
  std::stable_sort(stops.begin(), stops.end(),
                   [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  for (GradientStop& stop : stops) stop.opacity *= brush.opacity;
  return stops;
}

// A linear gradient under an affine map M stays linear, but its direction does not simply
// follow M unless M keeps angles: the offset of a point p is t = (M⁻¹p − s)·d / |d|² (d = end −
// start), an affine function of p whose gradient is g = A⁻ᵀd / |d|² (A the linear part of M).
// The mapped gradient starts at M(s) and runs along g for 1 / |g|.
Paint resolve_linear(const XpsGradientBrush& brush, const Transform& m, std::vector<GradientStop> stops) {
  const double dx = brush.end[0] - brush.start[0], dy = brush.end[1] - brush.start[1];
  const double length2 = dx * dx + dy * dy;
  const double det = m[0] * m[3] - m[1] * m[2];
  // A⁻ᵀ of A = [a c; b d] is [d −b; −c a] / det.
  const double gx = (m[3] * dx - m[1] * dy) / det / length2, gy = (-m[2] * dx + m[0] * dy) / det / length2;
  const double g2 = gx * gx + gy * gy;
  if (!(length2 > 0) || det == 0 || !std::isfinite(g2) || !(g2 > 0) || !std::isfinite(1 / g2)) {
    // No direction: renderers fill with the last stop.
    return PaintSolid{stops.back().color, stops.back().opacity};
  }
  const auto [sx, sy] = svg_matrix_apply(m, brush.start[0], brush.start[1]);
  PaintLinearGradient paint;
  paint.x1 = sx;
  paint.y1 = sy;
  paint.x2 = sx + gx / g2;
  paint.y2 = sy + gy / g2;
  paint.stops = std::move(stops);
  return paint;
}

// The ellipse of RadiusX and RadiusY is a circle of RadiusX stretched in y about the centre;
// the stretch joins the gradient's own transform, and the focus is given before it.
Paint resolve_radial(const XpsGradientBrush& brush, const Transform& m, std::vector<GradientStop> stops) {
  const double rx = brush.radius_x, ry = brush.radius_y;
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(ry / rx) || !std::isfinite(rx / ry)) {
    return PaintSolid{stops.back().color, stops.back().opacity};
  }
  const double cx = brush.start[0], cy = brush.start[1];
  const Transform stretch = {1, 0, 0, ry / rx, 0, cy - cy * ry / rx};
  PaintRadialGradient paint;
  paint.cx = cx;
  paint.cy = cy;
  paint.radius = rx;
  paint.fx = brush.end[0];
  paint.fy = cy + (brush.end[1] - cy) * rx / ry;
  paint.transform = compose_xps_transform(m, stretch);
  paint.stops = std::move(stops);
  return paint;
}

}  // namespace

Status start_xps_gradient_brush(XpsPageState& state, const xml::XmlTag& tag, bool radial, bool is_empty) {
  const std::string_view owner = top_element(state);
  if (state.gradient || !is_gradient_owner(state, owner)) return ok_status();  // in a mask, a resource, ...
  XpsGradientBrush brush;
  brush.radial = radial;
  brush.owner = std::string(owner);
  brush.depth = state.element_stack.size();
  LQ_TRY(read_geometry(brush, tag));
  LQ_ASSIGN_OR_RETURN(brush.opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
  LQ_ASSIGN_OR_RETURN(brush.transform, parse_xps_render_transform(xml::attr_local(tag, "Transform")));
  if (const auto spread = xml::attr_local(tag, "SpreadMethod"); spread && *spread != "Pad") {
    add_xps_page_warning(state, "XPS gradient SpreadMethod '" + *spread + "' is approximated as Pad");
  }
  if (const auto mapping = xml::attr_local(tag, "MappingMode"); mapping && *mapping != "Absolute") {
    add_xps_page_warning(state, "XPS gradient MappingMode '" + *mapping + "' is read as Absolute");
  }
  state.gradient = std::move(brush);
  if (is_empty) close_xps_gradient_brush(state);
  return ok_status();
}

Status start_xps_gradient_stop(XpsPageState& state, const xml::XmlTag& tag) {
  const std::string_view owner = top_element(state);
  if (!state.gradient || !owner.ends_with("GradientBrush.GradientStops")) return ok_status();
  const auto text = xml::attr_local(tag, "Color");
  auto color = text ? parse_xps_color(*text) : std::nullopt;
  if (!color) {
    add_xps_page_warning(state, "XPS gradient stop color syntax is unsupported and the stop was omitted");
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(std::optional<double> offset, parse_xps_number(xml::attr_local(tag, "Offset"), "Offset"));
  if (state.gradient->stops.size() >= kMaxGradientStops) {
    return ConvertError::limit("XPS gradient exceeds " + std::to_string(kMaxGradientStops) + " stops");
  }
  state.gradient_stops = sat_add(state.gradient_stops, 1);
  if (state.gradient_stops > kMaxPageGradientStops) {
    return ConvertError::limit("XPS page exceeds " + std::to_string(kMaxPageGradientStops) + " gradient stops");
  }
  state.gradient->stops.push_back(
      GradientStop{std::clamp(offset.value_or(0.0), 0.0, 1.0), color->color, color->opacity});
  return ok_status();
}

bool set_xps_gradient_transform(XpsPageState& state, const Transform& transform) {
  const std::string_view owner = top_element(state);
  if (!state.gradient || !owner.ends_with("GradientBrush.Transform")) return false;
  state.gradient->transform = transform;
  return true;
}

void close_xps_gradient_brush(XpsPageState& state) {
  if (!state.gradient || state.gradient->depth != state.element_stack.size()) return;
  XpsGradientBrush brush = std::move(*state.gradient);
  state.gradient.reset();
  if (brush.stops.empty()) {
    add_xps_page_warning(state, kUnrenderedBrushWarning);  // no stops: nothing to draw
    return;
  }
  if (brush.owner == "Path.Fill" && state.path) {
    state.path->fill_gradient = std::move(brush);
  } else if (brush.owner == "Path.Stroke" && state.path) {
    state.path->stroke_gradient = std::move(brush);
  } else if (brush.owner == "Glyphs.Fill" && state.glyphs) {
    state.glyphs->fill_gradient = std::move(brush);
  }
}

Paint resolve_xps_gradient(const XpsGradientBrush& brush, const Transform& to_node) {
  std::vector<GradientStop> stops = sorted_stops(brush);
  const Transform m = compose_xps_transform(to_node, brush.transform);
  if (stops.size() == 1) return PaintSolid{stops[0].color, stops[0].opacity};
  return brush.radial ? resolve_radial(brush, m, std::move(stops)) : resolve_linear(brush, m, std::move(stops));
}

std::optional<Transform> invert_xps_transform(const Transform& m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const Transform inverse = {m[3] / det,
                             -m[1] / det,
                             -m[2] / det,
                             m[0] / det,
                             (m[2] * m[5] - m[3] * m[4]) / det,
                             (m[1] * m[4] - m[0] * m[5]) / det};
  for (const double value : inverse) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return inverse;
}

}  // namespace lq::xps
