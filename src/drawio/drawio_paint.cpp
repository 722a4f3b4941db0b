// Colours, fills, strokes, dashes and shadows of draw.io styles. parse_drawio_color is the
// one colour reader of the whole draw.io reader; there is no table of colour names, any
// short word of letters passes through for the SVG renderer to judge.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"

namespace lq::drawio {

namespace {

// Turns a percentage into a factor: 40 gives 0.4, 150 is held to 1, and a missing key means 100,
// fully opaque.
double fraction(const DrawioStyle& style, std::string_view key) {
  return std::clamp(style_number_or(style, key, 100) / 100, 0.0, 1.0);
}

}  // namespace

// Returns "#" with upper-case digits, a lower-case word, or nothing, which resolve_shape_paint
// takes as unpainted. The words for no colour must be tested first, or "none" would pass as a
// colour name. Forms with brackets or digits in them, such as "rgb(1,2,3)", give nothing.
std::optional<std::string> parse_drawio_color(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (trimmed.empty() || ascii_equal_ci(trimmed, "none") || ascii_equal_ci(trimmed, "inherit") ||
      ascii_equal_ci(trimmed, "default") || ascii_equal_ci(trimmed, "transparent")) {
    return std::nullopt;
  }
  std::string_view digits = trimmed;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Hex is tried before words and the "#" is optional, so "fed" becomes "#FED" and "##ff0000"
  // becomes "#FF0000". The three-digit form is not widened.
  if ((digits.size() == 3 || digits.size() == 6) && std::all_of(digits.begin(), digits.end(), is_ascii_hex_digit)) {
    std::string out = "#";
    for (char c : digits) out.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
    return out;
  }
  // Looks at trimmed, not at digits, so a word behind a "#", such as "#red", is refused.
  if (trimmed.size() <= 24 && std::all_of(trimmed.begin(), trimmed.end(), is_ascii_letter)) return ascii_lower(trimmed);
  return std::nullopt;
}

Stroke solid_stroke(const std::string& color, double opacity, double width) {
  Stroke stroke;
  stroke.paint = PaintSolid{color, opacity};
  stroke.width = width;
  return stroke;
}

// The line runs from the fill colour to the gradient colour, with y growing downwards. For a box
// at 0,0 of 100 by 50, north runs from (0,50) to (0,0), so the fill colour sits at the bottom. An
// unknown direction is treated as south.
Paint gradient_from_direction(const ShapeRect& r, const std::string& fill, const std::string& gradient, double opacity,
                              std::string_view direction) {
  PaintLinearGradient g;
  if (direction == "east") {
    g = {r.x, r.y, r.x + r.width, r.y, {}};
  } else if (direction == "west") {
    g = {r.x + r.width, r.y, r.x, r.y, {}};
  } else if (direction == "north") {
    g = {r.x, r.y + r.height, r.x, r.y, {}};
  } else {
    g = {r.x, r.y, r.x, r.y + r.height, {}};
  }
  // Set after the branches, because each of them assigns the whole gradient with an empty stop
  // list.
  g.stops = {GradientStop{0, fill, opacity}, GradientStop{1, gradient, opacity}};
  return g;
}

// An empty result means a solid line. Lengths scale with the stroke width but never by less than
// 1: pattern "1 4" at width 2 gives 2 and 8, and at width 0.5 stays 1 and 4. A pattern without one
// usable number falls back to the default dash.
std::vector<double> resolve_dash_array(const DrawioStyle& style, double width) {
  if (!style_flag(style, "dashed")) return {};
  const double unit = std::max(width, 1.0);
  if (const auto pattern = style_value(style, "dashpattern")) {
    std::vector<double> values = parse_dash_pattern_list(*pattern);
    if (!values.empty()) {
      for (double& v : values) v *= unit;
      return values;
    }
  }
  return {3 * unit, 3 * unit};
}

// Unusable entries are dropped one by one rather than failing the list: "3 x -1 5" gives 3 and 5.
// Zero is kept.
std::vector<double> parse_dash_pattern_list(std::string_view text) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Split at Unicode white space.
    std::size_t start = i;
    while (start < text.size()) {
      const Utf8Step step = decode_utf8_at(text, start);
      // Both scans advance by step.length and rely on it being non-zero for invalid bytes too.
      // Such bytes never count as white space, so they end up inside a token.
      if (!(step.valid && is_unicode_white_space(step.scalar))) break;
      start += step.length;
    }
    std::size_t end = start;
    while (end < text.size()) {
      const Utf8Step step = decode_utf8_at(text, end);
      if (step.valid && is_unicode_white_space(step.scalar)) break;
      end += step.length;
    }
    // Trailing white space leaves an empty token here, and the outer loop then ends.
    if (end > start) {
      const auto value = parse_float_text(text.substr(start, end - start));
      if (value && std::isfinite(*value) && *value >= 0) out.push_back(*value);
    }
    i = end;
  }
  return out;
}

ShapePaint resolve_shape_paint(const DrawioStyle& style, const ShapeRect& r, std::string_view default_fill,
                               std::string_view default_stroke) {
  ShapePaint paint;
  // The general opacity multiplies into both others: opacity 50 with fillopacity 40 paints the
  // fill at 0.2.
  const double o = fraction(style, "opacity");
  const double f = fraction(style, "fillopacity");
  const double s = fraction(style, "strokeopacity");
  const auto fill_text = style_value(style, "fillcolor");
  // The default applies only when the key is absent. A written "none" yields no colour and so
  // leaves the shape unfilled; the gradient colour is then not read at all.
  if (const auto fill = parse_drawio_color(fill_text ? *fill_text : default_fill)) {
    const auto gradient_text = style_value(style, "gradientcolor");
    const auto gradient = gradient_text ? parse_drawio_color(*gradient_text) : std::nullopt;
    if (gradient) {
      const auto direction = style_value(style, "gradientdirection");
      paint.fill = gradient_from_direction(r, *fill, *gradient, f * o, direction ? *direction : "south");
    } else {
      paint.fill = PaintSolid{*fill, f * o};
    }
  }
  const auto stroke_text = style_value(style, "strokecolor");
  const auto stroke_color = parse_drawio_color(stroke_text ? *stroke_text : default_stroke);
  const double width = std::max(style_number_or(style, "strokewidth", 1), 0.0);
  // A zero or negative width counts as no stroke; paint.stroke then stays empty, which
  // shadow_path_node turns into no_stroke().
  if (stroke_color && width > 0) {
    Stroke stroke = solid_stroke(*stroke_color, o * s, width);
    stroke.dash_array = resolve_dash_array(style, width);
    paint.stroke = std::move(stroke);
  }
  paint.shadow = style_flag(style, "shadow");
  return paint;
}

// Repeats the shape's outline in opaque grey, whatever opacity the shape itself has.
PathNode shadow_path_node(std::string id, std::string d, const ShapePaint& paint, const Transform& transform) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill_rule = "nonzero";
  if (!std::holds_alternative<PaintNone>(paint.fill)) node.fill = PaintSolid{"#808080", 1};
  if (paint.stroke) {
    // The whole stroke is copied before its paint is replaced, so the shadow keeps the width and
    // dashes of the shape.
    node.stroke = *paint.stroke;
    node.stroke.paint = PaintSolid{"#808080", 1};
  } else {
    node.stroke = no_stroke();
  }
  node.transform = transform;
  // Entries 4 and 5 are the translation, applied after rotation and scaling, so the shadow falls 2
  // right and 3 down even for a rotated shape.
  node.transform[4] += 2;
  node.transform[5] += 3;
  node.meta.kind = "drawio-shadow";
  return node;
}

PathNode vertex_path_node(std::string id, std::string d, Paint fill, Stroke stroke, const Transform& t,
                          std::string kind, std::string source_id, std::string role) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill_rule = "nonzero";
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  node.transform = t;
  node.meta.kind = std::move(kind);
  node.meta.source_id = std::move(source_id);
  node.meta.semantic_role = std::move(role);
  return node;
}

}  // namespace lq::drawio
