// Colours, brush attributes, SolidColorBrush elements and the stroke attributes of a Path.
// Brush attributes are solid colours only (gradient brush elements: xps_gradients.cpp; image
// brushes: xps_images.cpp); other brushes become page warnings.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"

namespace lq::xps {
namespace {

constexpr std::string_view kBrushWarning = "XPS non-solid or resource-based brushes are not resolved";

bool all_hex(std::string_view text) { return std::all_of(text.begin(), text.end(), is_ascii_hex_digit); }

// The cap a cap attribute names (Flat when absent); none for a cap drawn in no other way.
std::optional<LineCap> drawn_cap(const std::optional<std::string>& text) {
  if (!text || *text == "Flat") return LineCap::Butt;
  if (*text == "Round") return LineCap::Round;
  if (*text == "Square") return LineCap::Square;
  return std::nullopt;
}

LineCap parse_cap(const std::optional<std::string>& text, XpsPageState& state) {
  if (const std::optional<LineCap> cap = drawn_cap(text)) return *cap;
  add_xps_page_warning(state, "XPS stroke line cap '" + *text + "' is approximated");
  return LineCap::Butt;
}

Result<std::vector<double>> parse_dash_array(std::string_view text, double width) {
  std::vector<double> dashes;
  for (const std::string_view piece : split_xps_list(text)) {
    const auto value = xml::parse_decimal_f64(piece);
    if (!value) return ConvertError::invalid("invalid XPS StrokeDashArray value '" + std::string(piece) + "'");
    if (!std::isfinite(*value) || *value < 0 || *value > kMaxCoordinate) {
      return ConvertError::invalid("XPS StrokeDashArray must be finite and nonnegative");
    }
    if (dashes.size() >= 256) return ConvertError::limit("XPS StrokeDashArray exceeds 256 values");
    dashes.push_back(*value * width);
  }
  // An odd list repeats to an even one, as renderers draw it: "10" is a dash of 10 and a gap of
  // 10. Writers emit such lists (a one-value dash of a page layout program's XPS export).
  if (dashes.size() % 2 != 0) {
    const std::size_t count = dashes.size();
    for (std::size_t i = 0; i < count; ++i) dashes.push_back(dashes[i]);
  }
  return dashes;
}

}  // namespace

std::optional<PaintSolid> parse_xps_color(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  const std::string_view digits = text.substr(1);
  if (!all_hex(digits)) return std::nullopt;
  if (digits.size() == 6) return PaintSolid{std::string(text), 1};
  if (digits.size() == 8) {
    const int alpha = ascii_hex_value(digits[0]) * 16 + ascii_hex_value(digits[1]);
    return PaintSolid{"#" + std::string(digits.substr(2)), alpha / 255.0};
  }
  return std::nullopt;
}

Paint parse_xps_brush_attr(const std::optional<std::string>& text, XpsPageState& state) {
  if (!text) return PaintNone{};
  if (auto color = parse_xps_color(*text)) return std::move(*color);
  add_xps_page_warning(state, kBrushWarning);
  return PaintNone{};
}

Result<Stroke> parse_xps_stroke(const xml::XmlTag& tag, XpsPageState& state) {
  Stroke stroke;
  stroke.paint = parse_xps_brush_attr(xml::attr_local(tag, "Stroke"), state);
  LQ_ASSIGN_OR_RETURN(std::optional<double> width,
                      parse_xps_number(xml::attr_local(tag, "StrokeThickness"), "StrokeThickness"));
  stroke.width = width.value_or(1.0);
  if (stroke.width < 0 || stroke.width > kMaxCoordinate) {
    return ConvertError::invalid("XPS StrokeThickness " + xps_number_text(stroke.width) +
                                 " is outside the supported range");
  }
  const auto join = xml::attr_local(tag, "StrokeLineJoin");
  if (!join || *join == "Miter") {
    stroke.line_join = LineJoin::Miter;
  } else if (*join == "Round") {
    stroke.line_join = LineJoin::Round;
  } else if (*join == "Bevel") {
    stroke.line_join = LineJoin::Bevel;
  } else {
    stroke.line_join = LineJoin::Miter;
    add_xps_page_warning(state, "XPS StrokeLineJoin '" + *join + "' is approximated as Miter");
  }
  const LineCap start = parse_cap(xml::attr_local(tag, "StrokeStartLineCap"), state);
  const LineCap end = parse_cap(xml::attr_local(tag, "StrokeEndLineCap"), state);
  if (start != end)
    add_xps_page_warning(state, "XPS different start/end stroke caps are approximated with one cap style");
  stroke.line_cap = start;
  if (const auto dashes = xml::attr_local(tag, "StrokeDashArray")) {
    LQ_ASSIGN_OR_RETURN(stroke.dash_array, parse_dash_array(*dashes, stroke.width));
  }
  // Every dash end takes the line's cap: a dash cap is lost only on a dashed line whose caps
  // differ from it (Flat dashes on a Round line among them).
  if (!stroke.dash_array.empty() && drawn_cap(xml::attr_local(tag, "StrokeDashCap")) != stroke.line_cap) {
    add_xps_page_warning(state, "XPS StrokeDashCap is not applied to individual dash ends");
  }
  LQ_ASSIGN_OR_RETURN(std::optional<double> offset,
                      parse_xps_number(xml::attr_local(tag, "StrokeDashOffset"), "StrokeDashOffset"));
  stroke.dash_offset = offset.value_or(0.0) * stroke.width;
  if (!std::isfinite(stroke.dash_offset)) {
    return ConvertError::invalid("XPS StrokeDashOffset is outside the supported finite range");
  }
  LQ_ASSIGN_OR_RETURN(std::optional<double> miter,
                      parse_xps_number(xml::attr_local(tag, "StrokeMiterLimit"), "StrokeMiterLimit"));
  stroke.miter_limit = miter.value_or(10.0);
  return stroke;
}

void start_xps_solid_brush(XpsPageState& state, const xml::XmlTag& tag) {
  const auto text = xml::attr_local(tag, "Color");
  if (!text) return;
  auto color = parse_xps_color(*text);
  if (!color) {
    add_xps_page_warning(state, "XPS solid brush color syntax is unsupported and was omitted");
    return;
  }
  const std::string_view owner = top_element(state);
  if (owner == "Path.Fill" && state.path) {
    state.path->fill = std::move(*color);
  } else if (owner == "Path.Stroke" && state.path) {
    state.path->stroke.paint = std::move(*color);
  } else if (owner == "Glyphs.Fill" && state.glyphs) {
    state.glyphs->fill = std::move(*color);
  }
}

}  // namespace lq::xps
