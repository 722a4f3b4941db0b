#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/conversion_budget.hpp"
#include "core/page.hpp"
#include "svg/geometry/svg_transform.hpp"
#include "svg/reader/path_data.hpp"
#include "svg/reader/svg_conditions.hpp"
#include "svg/reader/svg_filters.hpp"
#include "svg/reader/svg_geometry.hpp"
#include "svg/reader/svg_paint_servers.hpp"
#include "svg/reader/svg_pictures.hpp"
#include "svg/reader/svg_sheet.hpp"
#include "svg/reader/text_box.hpp"
#include "svg/reader/text_on_path.hpp"
#include "svg/reader/value_text.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// The corners of an entity's box, each handed to `corner(x, y)`: a line's ends, a rectangle's
// and a circle's opposite corners (a circle entity is drawn under a uniform scale without
// turns, so its box maps exactly), a polyline's points, and with `texts` a text's box.
template <class Entity, class Corner>
void for_each_entity_corner(const Entity& entity, bool texts, Corner&& corner) {
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SvgLine>) {
          corner(e.x1, e.y1);
          corner(e.x2, e.y2);
        } else if constexpr (std::is_same_v<T, SvgRect>) {
          corner(e.x, e.y);
          corner(e.x + e.width, e.y + e.height);
        } else if constexpr (std::is_same_v<T, SvgCircle>) {
          corner(e.cx - e.r, e.cy - e.r);
          corner(e.cx + e.r, e.cy + e.r);
        } else if constexpr (std::is_same_v<T, SvgPolyline>) {
          for (const auto& [x, y] : e.points) corner(x, y);
        } else if constexpr (std::is_same_v<T, SvgText>) {
          if (texts) {
            for (const auto& [x, y] : svg_text_corners(e)) corner(x, y);
          }
        }
      },
      entity);
}

constexpr std::string_view kDefaultLayer = "0";
constexpr std::string_view kLayerIdPrefix = "layer-";
constexpr double kAxisEpsilon = 1e-9;
constexpr double kUniformScaleEpsilon = 1e-6;
constexpr int kCircleSegments = 32;
constexpr double kDefaultStrokeWidth = 1;
constexpr double kDefaultFontSize = 12;

enum class Element {
  Other,
  G,
  Svg,
  Line,
  Rect,
  Path,
  Text,
  Tspan,
  Circle,
  Ellipse,
  Polygon,
  Polyline,
  Image,
  TextPath
};

// `use` chains deeper than this are not followed (a chain longer than any drawing needs,
// short enough that nested instances cannot exhaust the stack).
constexpr std::size_t kMaxUseDepth = 32;

// Elements whose content is never drawn where it stands: it is a resource that something
// else refers to (a symbol is drawn only through `use`).
// The region of flowed text is the shape that text fills, never drawn itself.
bool is_definition_element(std::string_view raw_name) {
  if (raw_name.size() > 10) return false;
  const std::string name = ascii_lower(raw_name);
  return name == "defs" || name == "mask" || name == "clippath" || name == "pattern" || name == "marker" ||
         name == "symbol" || name == "flowregion";
}

bool is_switch_element(std::string_view raw_name) { return raw_name.size() == 6 && ascii_lower(raw_name) == "switch"; }

bool is_use_element(std::string_view raw_name) { return raw_name.size() == 3 && ascii_lower(raw_name) == "use"; }

bool is_symbol_element(std::string_view raw_name) { return raw_name.size() == 6 && ascii_lower(raw_name) == "symbol"; }

// The local name of an attribute key ("xlink:href" gives "href").
std::string_view local_key(std::string_view key) {
  const std::size_t colon = key.find(':');
  return colon == std::string_view::npos ? key : key.substr(colon + 1);
}

// The clipPath a clip-path names: its id, and whether that is the style sheets' own string,
// the same one for every element its rule styles.
struct ClipRef {
  std::shared_ptr<const std::string> id;  // never null
  bool from_sheet = false;
};

// What the clip-path of the tag names: its attribute, then what the style sheets give, then
// its `style` declarations (the cascade's order); "none" or anything else is no clip.
std::optional<ClipRef> clip_reference(const xml::XmlTag& tag, const SvgStyle& sheet) {
  std::optional<ClipRef> ref;
  const auto take = [&ref](std::string_view value) {
    std::optional<std::string> id = parse_svg_clip_reference(value);
    ref.reset();
    if (id) ref = ClipRef{std::make_shared<const std::string>(std::move(*id)), false};
  };
  std::optional<std::string> own_style;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string key = ascii_lower(item->attr.key);
    if (key == "clip-path") {
      take(xml::attr_value_text(item->attr));
    } else if (key == "style") {
      own_style = xml::attr_value_text(item->attr);
    }
  }
  if (sheet.clip_path) {
    ref.reset();
    if (!sheet.clip_path->empty()) ref = ClipRef{sheet.clip_path, true};
  }
  if (own_style) {
    for_each_svg_style_declaration(*own_style, [&](const std::string& name, std::string_view v) {
      if (name == "clip-path") take(v);
    });
  }
  return ref;
}

// A property the element writes as an attribute or in `style`, read by `parse` over
// `value`: the attribute, then what the style sheets give (`ruled`), then the `style`
// declarations, the last readable one winning (the cascade's order).
template <class Parse>
bool cascaded(const xml::XmlTag& tag, std::string_view property, Parse parse, std::optional<bool> ruled, bool value) {
  const auto take = [&](std::string_view text) {
    if (const std::optional<bool> read = parse(text)) value = *read;
  };
  std::optional<std::string> own_style;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string key = ascii_lower(item->attr.key);
    if (key == property) {
      take(xml::attr_value_text(item->attr));
    } else if (key == "style") {
      own_style = xml::attr_value_text(item->attr);
    }
  }
  if (ruled) value = *ruled;
  if (own_style) {
    for_each_svg_style_declaration(*own_style, [&](const std::string& name, std::string_view v) {
      if (name == property) take(v);
    });
  }
  return value;
}

// Whether the element is drawn at all: display none (by its attribute, the style sheets or
// its `style`, in the cascade's order) hides it and its content.
bool displayed(const xml::XmlTag& tag, const SvgStyle& sheet) {
  return !cascaded(tag, "display", parse_svg_display_none, sheet.display_none, false);
}

// The clip-rule a clipPath or one of its shapes fills by: `inherited` (its clipPath's, or
// nonzero), then what the style sheets give, then its attribute and `style` declarations
// in document order.
bool clip_rule_of(const xml::XmlTag& tag, const SvgStyle& sheet, bool inherited) {
  return cascaded(tag, "clip-rule", parse_svg_even_odd, sheet.clip_even_odd, inherited);
}

Element element_of(std::string_view raw_name) {
  if (raw_name.empty() || raw_name.size() > 8) return Element::Other;
  const std::string name = ascii_lower(raw_name);
  if (name == "g") return Element::G;
  if (name == "svg") return Element::Svg;
  if (name == "line") return Element::Line;
  if (name == "rect") return Element::Rect;
  if (name == "path") return Element::Path;
  if (name == "text") return Element::Text;
  if (name == "tspan") return Element::Tspan;
  if (name == "circle") return Element::Circle;
  if (name == "ellipse") return Element::Ellipse;
  if (name == "polygon") return Element::Polygon;
  if (name == "polyline") return Element::Polyline;
  if (name == "image") return Element::Image;
  if (name == "textpath") return Element::TextPath;
  return Element::Other;
}

// A number attribute: the whole value as a literal, 0 when it does not parse.
double number_or_zero(std::string_view value) { return xml::parse_decimal_f64(value).value_or(0.0); }

std::optional<double> svg_length_in_user_units(std::string_view text);

// A coordinate or length of a shape: a number, or a length in px or an absolute unit
// (converted to user units); 0 when it is neither (percentages included).
double shape_number(std::string_view value) {
  if (auto number = xml::parse_decimal_f64(value)) return *number;
  return svg_length_in_user_units(value).value_or(0.0);
}

// Numbers of a list (points, viewBox) by the number grammar of path data: "1-1 5-1" is four
// numbers; what is not a number is passed over.
std::vector<double> number_list(std::string_view text) { return parse_svg_number_list(text); }

// A width or height in user units, which are CSS pixels (96 to the inch): a bare number or
// px as it stands, an absolute unit converted. Percentages and other units give nothing.
std::optional<double> svg_length_in_user_units(std::string_view text) {
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"px", 1.0}, {"pt", 96.0 / 72.0}, {"pc", 16.0}, {"in", 96.0}, {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4}};
  const std::string lower = ascii_lower(trim_unicode_white_space(text));
  std::string_view number = lower;
  double scale = 1.0;
  for (const auto& [unit, factor] : kUnits) {
    if (!number.ends_with(unit)) continue;
    number = trim_unicode_white_space(number.substr(0, number.size() - unit.size()));
    scale = factor;
    break;
  }
  const std::optional<double> value = xml::parse_decimal_f64(number);
  if (!value || !std::isfinite(*value * scale)) return std::nullopt;
  return *value * scale;
}

// A coordinate of a text: a length as above, one in font units (em is the font size, ex
// half of it, as viewers without the font's metrics take it) or a percentage of `extent`
// (the viewport's width for x, its height for y).
std::optional<double> text_coordinate(std::string_view text, double font_size, double extent) {
  const std::string_view t = trim_unicode_white_space(text);
  double scale = 0;
  std::size_t unit = 0;
  if (t.ends_with('%')) {
    scale = extent / 100;
    unit = 1;
  } else if (t.size() > 2 && (t.ends_with("em") || t.ends_with("ex"))) {
    scale = t.back() == 'm' ? font_size : font_size / 2;
    unit = 2;
  }
  if (unit == 0) return svg_length_in_user_units(t);
  const std::optional<double> value = xml::parse_decimal_f64(t.substr(0, t.size() - unit));
  if (!value || !std::isfinite(*value * scale)) return std::nullopt;
  return *value * scale;
}

// The first coordinate of a list split at every single ',' and white space character
// (pieces that do not parse skipped; a coordinate may carry a unit, so signs do not split).
std::optional<double> first_text_coordinate(std::string_view text, double font_size, double extent) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t cut = text.find_first_of(", \t\n\r", pos);
    const std::string_view piece = text.substr(pos, cut == std::string_view::npos ? cut : cut - pos);
    if (auto value = text_coordinate(piece, font_size, extent)) return value;
    if (cut == std::string_view::npos) return std::nullopt;
    pos = cut + 1;
  }
}

// Every coordinate of a list split as first_text_coordinate splits (pieces that do not parse
// skipped), at most `limit` of them.
std::vector<double> text_coordinates(std::string_view text, double font_size, double extent, std::size_t limit) {
  std::vector<double> values;
  std::size_t pos = 0;
  while (values.size() < limit) {
    const std::size_t cut = text.find_first_of(", \t\n\r", pos);
    const std::string_view piece = text.substr(pos, cut == std::string_view::npos ? cut : cut - pos);
    if (auto value = text_coordinate(piece, font_size, extent)) values.push_back(*value);
    if (cut == std::string_view::npos) break;
    pos = cut + 1;
  }
  return values;
}

// How a viewBox is fitted into a viewport (preserveAspectRatio): x' = sx * x, shifted by
// ax (ay) of the room left over, after the box's origin is moved to the viewport's.
struct ViewBoxFit {
  double sx = 1, sy = 1;
  double ax = 0.5, ay = 0.5;
  bool x_limits = true, y_limits = true;  // the scale is the one that fits that side exactly
};

ViewBoxFit fit_view_box(std::string_view aspect, double box_w, double box_h, double view_w, double view_h) {
  ViewBoxFit fit;
  std::string_view words = trim_unicode_white_space(aspect);
  if (words.starts_with("defer")) words = trim_unicode_white_space(words.substr(5));
  const double scale_x = view_w / box_w, scale_y = view_h / box_h;
  if (words.starts_with("none")) {
    fit.sx = scale_x;
    fit.sy = scale_y;
    fit.ax = fit.ay = 0;
    return fit;
  }
  if (words.size() >= 8 && words.starts_with("x")) {
    const std::string_view along_x = words.substr(1, 3), along_y = words.substr(5, 3);
    fit.ax = along_x == "min" ? 0 : along_x == "max" ? 1 : 0.5;
    fit.ay = along_y == "min" ? 0 : along_y == "max" ? 1 : 0.5;
  }
  const bool slice = words.find("slice") != std::string_view::npos;
  const double scale = slice ? std::max(scale_x, scale_y) : std::min(scale_x, scale_y);
  fit.sx = fit.sy = scale;
  fit.x_limits = scale == scale_x;
  fit.y_limits = scale == scale_y;
  return fit;
}

// A fill or stroke: the colour that writers without gradients paint (nothing: none) and,
// when the paint is a gradient, its definition; and its opacity (fill-opacity or
// stroke-opacity, which are inherited apart from the paint).
struct PaintSlot {
  std::optional<SvgColor> color;
  SvgGradientDefRef gradient;
  double opacity = 1;
  // currentColor: `color` is the colour property of the element that paints, taken anew by
  // every element the paint is inherited by.
  bool current = false;
};

// The attributes a shape element may carry, as read in document order.
struct ShapeAttributes {
  std::array<double, 4> numbers{};  // x1 y1 x2 y2 | x y width height | r cx cy | rx ry cx cy
  // x and y of a text as written (lengths in font units are read once its size is known)
  std::optional<std::string> text_x, text_y;
  // the corner radii of a rect as written (resolved against the viewport when it is drawn)
  std::optional<std::string> rx, ry;
  PaintSlot stroke;
  PaintSlot fill;
  std::optional<double> stroke_width;
  SvgColor color = 0;  // the colour property, which currentColor paints with
  Transform transform = kIdentity;
  std::optional<std::string> data;  // d or points
  double opacity = 1;               // the element's own `opacity`
  bool even_odd = false;            // fill-rule
  SvgStrokeForm stroke_form;
};

// Index of a number attribute for the element, or -1.
int number_slot(Element element, std::string_view key) {
  static constexpr std::array<std::string_view, 4> kLine = {"x1", "y1", "x2", "y2"};
  static constexpr std::array<std::string_view, 4> kRect = {"x", "y", "width", "height"};
  static constexpr std::array<std::string_view, 4> kCircle = {"r", "cx", "cy", ""};
  static constexpr std::array<std::string_view, 4> kEllipse = {"rx", "ry", "cx", "cy"};
  const std::array<std::string_view, 4>* names = nullptr;
  switch (element) {
    case Element::Line: names = &kLine; break;
    case Element::Rect: names = &kRect; break;
    case Element::Circle: names = &kCircle; break;
    case Element::Ellipse: names = &kEllipse; break;
    default: return -1;
  }
  for (std::size_t i = 0; i < names->size(); ++i) {
    if (!(*names)[i].empty() && (*names)[i] == key) return static_cast<int>(i);
  }
  return -1;
}

// A paint applied to what an element has: a gradient paints itself (its mean colour where
// no gradient is drawn); a reference to anything else paints its fallback colour, or nothing.
void apply_style_paint(const SvgStylePaint& paint, PaintSlot& target, SvgPaintServers& servers) {
  if (std::holds_alternative<SvgPaintUnset>(paint)) return;
  target.gradient.reset();
  target.current = std::holds_alternative<SvgPaintCurrent>(paint);
  if (std::holds_alternative<SvgPaintNone>(paint)) target.color.reset();
  if (const SvgColor* color = std::get_if<SvgColor>(&paint)) target.color = *color;
  if (const SvgPaintServer* server = std::get_if<SvgPaintServer>(&paint)) {
    target.gradient = servers.gradient(*server->id);
    target.color = target.gradient ? target.gradient->mean : server->fallback;
  }
}

// Paints that are currentColor take the element's colour property, once all of its own
// declarations are read.
void take_current_color(PaintSlot& paint, SvgColor color) {
  if (paint.current) paint.color = color;
}

// A `color` attribute or declaration applied to the element's colour: one that cannot be
// read ("inherit", "currentColor") leaves the inherited one.
void apply_color(std::string_view value, SvgColor& color) {
  if (const std::optional<SvgColor> read = parse_svg_color(value)) color = *read;
}

bool is_blank(std::string_view text) { return std::ranges::all_of(text, is_xml_white_space); }

// A stroke width as written: a number, px or pt (both taken as user units).
std::optional<double> stroke_width_of(std::string_view value) { return parse_svg_length_suffix(value, "px", "pt"); }

// The fill, stroke and stroke width an element passes on to its content: SVG's initial fill
// is black, its initial stroke none and its initial stroke width 1, and all are inherited.
// `group_opacity` is the product of the `opacity` of the element and of those enclosing it.
struct InheritedPaint {
  PaintSlot fill{SvgColor{0}, nullptr};
  PaintSlot stroke;
  SvgColor color = 0;  // the colour property, initially black
  SvgFontState font;   // the font settings, inherited too
  double stroke_width = kDefaultStrokeWidth;
  double group_opacity = 1;
  bool even_odd = false;  // fill-rule, inherited too
  SvgStrokeForm stroke_form;
};

// The opacities of a style applied to what an element has (its fill, its stroke, its own
// opacity).
void apply_style_opacities(const SvgStyle& style, PaintSlot* fill, PaintSlot* stroke, double& opacity) {
  if (fill && style.fill_opacity) fill->opacity = *style.fill_opacity;
  if (stroke && style.stroke_opacity) stroke->opacity = *style.stroke_opacity;
  if (style.opacity) opacity = *style.opacity;
}

// An opacity attribute applied as apply_style_opacities applies a declaration: true when
// `key` is one.
bool apply_opacity_attribute(std::string_view key, std::string_view value, PaintSlot* fill, PaintSlot* stroke,
                             double& opacity) {
  if (key != "fill-opacity" && key != "stroke-opacity" && key != "opacity") return false;
  const std::optional<double> read = parse_svg_opacity(value);
  if (!read) return true;
  if (key == "opacity") {
    opacity = *read;
  } else if (key == "fill-opacity") {
    if (fill) fill->opacity = *read;
  } else if (stroke) {
    stroke->opacity = *read;
  }
  return true;
}

// The paint of an element's content: the inherited one with the element's own presentation
// attributes, then what the document's style sheets give it, then its `style` declarations
// applied, as the cascade orders them (a rule over an attribute, the element's own style
// over both, whatever their order in the tag).
InheritedPaint own_paint(const xml::XmlTag& tag, InheritedPaint paint, const SvgStyle& sheet,
                         SvgPaintServers& servers) {
  // Font sizes in em and percentages are shares of the parent's size.
  const double parent_size = paint.font.size;
  double opacity = 1;
  const auto apply_style = [&](const SvgStyle& style) {
    apply_style_paint(style.fill, paint.fill, servers);
    apply_style_paint(style.stroke, paint.stroke, servers);
    if (style.stroke_width) paint.stroke_width = *style.stroke_width;
    if (style.even_odd) paint.even_odd = *style.even_odd;
    if (style.color) paint.color = *style.color;
    apply_svg_font_style(style, parent_size, paint.font);
    apply_svg_stroke_form(style, paint.stroke_form);
    apply_style_opacities(style, &paint.fill, &paint.stroke, opacity);
  };
  std::optional<std::string> own_style;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string key = ascii_lower(item->attr.key);
    const std::string value = xml::attr_value_text(item->attr);
    if (apply_opacity_attribute(key, value, &paint.fill, &paint.stroke, opacity) ||
        apply_svg_stroke_form(key, value, paint.stroke_form) ||
        apply_svg_font_setting(key, value, parent_size, paint.font)) {
      continue;
    }
    if (key == "fill" || key == "stroke") {
      apply_style_paint(parse_svg_paint(value), key == "fill" ? paint.fill : paint.stroke, servers);
    } else if (key == "stroke-width") {
      if (auto width = stroke_width_of(value)) paint.stroke_width = *width;
    } else if (key == "color") {
      apply_color(value, paint.color);
    } else if (key == "fill-rule") {
      if (auto rule = parse_svg_even_odd(value)) paint.even_odd = *rule;
    } else if (key == "style") {
      own_style = value;
    }
  }
  apply_style(sheet);
  if (own_style) apply_style(parse_svg_style(*own_style));
  take_current_color(paint.fill, paint.color);
  take_current_color(paint.stroke, paint.color);
  paint.group_opacity *= opacity;
  return paint;
}

ShapeAttributes read_shape_attributes(Element element, const xml::XmlTag& tag, const InheritedPaint& inherited,
                                      const SvgStyle& sheet, SvgPaintServers& servers) {
  ShapeAttributes a;
  const bool has_fill = element != Element::Line;
  const bool has_stroke = element != Element::Text;
  if (has_fill) a.fill = inherited.fill;
  if (has_stroke) a.stroke = inherited.stroke;
  if (has_stroke) a.stroke_width = inherited.stroke_width;
  a.color = inherited.color;
  a.even_odd = inherited.even_odd;
  a.stroke_form = inherited.stroke_form;
  PaintSlot* const fill = has_fill ? &a.fill : nullptr;
  PaintSlot* const stroke = has_stroke ? &a.stroke : nullptr;
  // Presentation attributes, then the style sheets' rules, then the element's own `style`,
  // as the cascade orders them.
  const auto apply_style = [&](const SvgStyle& style) {
    if (has_stroke) apply_style_paint(style.stroke, a.stroke, servers);
    if (has_fill) apply_style_paint(style.fill, a.fill, servers);
    if (has_stroke && style.stroke_width) a.stroke_width = style.stroke_width;
    if (style.color) a.color = *style.color;
    if (style.even_odd) a.even_odd = *style.even_odd;
    apply_svg_stroke_form(style, a.stroke_form);
    apply_style_opacities(style, fill, stroke, a.opacity);
  };
  std::optional<std::string> own_style;
  // The radii of an ellipse are `auto` (NaN here) unless given: each then takes the other's.
  if (element == Element::Ellipse) a.numbers[0] = a.numbers[1] = std::numeric_limits<double>::quiet_NaN();
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string key = ascii_lower(item->attr.key);
    const std::string value = xml::attr_value_text(item->attr);
    if (element == Element::Text && (key == "x" || key == "y")) {
      (key == "x" ? a.text_x : a.text_y) = value;
    } else if (element == Element::Rect && (key == "rx" || key == "ry")) {
      (key == "rx" ? a.rx : a.ry) = value;
    } else if (const int slot = number_slot(element, key); slot >= 0) {
      const bool automatic =
          element == Element::Ellipse && slot < 2 && ascii_lower(trim_unicode_white_space(value)) == "auto";
      a.numbers[static_cast<std::size_t>(slot)] =
          automatic ? std::numeric_limits<double>::quiet_NaN() : shape_number(value);
    } else if (apply_opacity_attribute(key, value, fill, stroke, a.opacity)) {
      continue;
    } else if (key == "fill" && has_fill) {
      apply_style_paint(parse_svg_paint(value), a.fill, servers);
    } else if (key == "stroke" && has_stroke) {
      apply_style_paint(parse_svg_paint(value), a.stroke, servers);
    } else if (key == "stroke-width" && has_stroke) {
      a.stroke_width = stroke_width_of(value).value_or(kDefaultStrokeWidth);
    } else if (key == "color") {
      apply_color(value, a.color);
    } else if (key == "fill-rule") {
      a.even_odd = parse_svg_even_odd(value).value_or(a.even_odd);
    } else if (apply_svg_stroke_form(key, value, a.stroke_form)) {
      continue;
    } else if (key == "transform") {
      a.transform = parse_svg_transform(value);
    } else if (key == "style") {
      own_style = value;
    } else if ((key == "d" && element == Element::Path) ||
               (key == "points" && (element == Element::Polygon || element == Element::Polyline))) {
      a.data = value;
    }
  }
  apply_style(sheet);
  if (own_style) apply_style(parse_svg_style(*own_style));
  take_current_color(a.fill, a.color);
  take_current_color(a.stroke, a.color);
  return a;
}

// Path data of the outline of a shape drawn as a path (an ellipse, a rounded rect under
// rotation or skew): commands and numbers in their shortest round-trip form, each followed
// by a space.
class OutlineData {
 public:
  OutlineData& command(char c) {
    d_ += c;
    d_ += ' ';
    return *this;
  }
  OutlineData& num(double v) {
    append_shortest_decimal(d_, v);
    d_ += ' ';
    return *this;
  }
  // An elliptical arc with radii rx and ry along the axes to (x, y).
  OutlineData& arc(double rx, double ry, bool large, bool sweep, double x, double y) {
    command('A').num(rx).num(ry);
    d_ += large ? "0 1 " : "0 0 ";
    d_ += sweep ? "1 " : "0 ";
    return num(x).num(y);
  }
  std::string close() {
    d_ += 'Z';
    return std::move(d_);
  }

 private:
  std::string d_;
};

// A width drawn under a transform: scaled as the transform scales areas, by the square
// root of its determinant's magnitude (exact for uniform scales and rotations).
double transformed_width(double width, const Transform& m) {
  return width * std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
}

// The opacities a shape paints with: its fill and stroke opacity times its own opacity and
// those of the groups it stands in. A paint whose opacity comes to 0 paints nothing (a text
// keeps its fill, which writers of text need: its opacity 0 says it is not painted).
void settle_opacities(ShapeAttributes& a, double group_opacity, bool keep_unpainted) {
  for (PaintSlot* slot : {&a.fill, &a.stroke}) {
    slot->opacity *= group_opacity * a.opacity;
    if (!(slot->opacity > 0)) {
      slot->opacity = 0;
      if (!keep_unpainted) slot->color.reset();
    }
  }
}

// The fill an element passes on, as its text is painted.
PaintSlot drawn_fill(const InheritedPaint& paint) {
  PaintSlot fill = paint.fill;
  fill.opacity *= paint.group_opacity;
  return fill;
}

template <typename Entity>
Entity with_fill_opacity(Entity entity, const ShapeAttributes& a) {
  entity.fill_opacity = a.fill.opacity;
  entity.stroke_opacity = a.stroke.opacity;
  return entity;
}

struct TextRecord {
  SvgLayer layer;
  std::string text;
  double x = 0, y = 0;
  double font_size = kDefaultFontSize;
  PaintSlot fill;
  Transform matrix = kIdentity;
  SvgTextAnchor anchor = SvgTextAnchor::Start;
  SvgFontFace face{};  // that of the characters to come
  // Whether any of the text was read under xml:space="preserve", and whether its last byte
  // is a space of the default rule (which goes when the run ends) or a CR that a line feed
  // would join.
  bool preserved = false;
  bool soft_tail = false;
  bool after_cr = false;
  // The text's pieces as read: the first starts at byte 0. `rise` is how far dy has moved
  // the current baseline up.
  struct Piece {
    std::size_t start = 0;
    double font_size = kDefaultFontSize;
    double rise = 0;
    PaintSlot fill;
    SvgFontFace face{};
  };
  std::vector<Piece> pieces{};
  double rise = 0;
  // An x list gives each of the characters that follow an x of its own: those still to
  // come (the next last), and the characters placed so far (their bytes in `text`).
  std::vector<double> pending_x{};
  std::vector<std::pair<std::size_t, double>> placed_x{};
  // A y or dy list moves the baseline under each character it reaches: the rise of each
  // character still to come (the next last; NaN: the baseline stays).
  std::vector<double> pending_rise{};
  std::size_t list_owner = 0;  // the span (counted by depth) whose lists these are, 0: the text's

  // The characters from byte `from` on, just added, take the pending x values and rises.
  void place_characters(std::size_t from) {
    for (std::size_t at = from; at < text.size() && (!pending_x.empty() || !pending_rise.empty());) {
      if (!pending_x.empty()) {
        placed_x.emplace_back(at, pending_x.back());
        pending_x.pop_back();
      }
      if (!pending_rise.empty()) {
        const double to = pending_rise.back();
        pending_rise.pop_back();
        if (!std::isnan(to) && to != rise) {
          rise = to;
          mark_piece_at(at);
        }
      }
      at += decode_utf8_at(text, at).length;
    }
  }

  // Pending x values for the characters that follow, the first one's included (it is where
  // the text or the span starts).
  void take_x_list(std::vector<double> list) {
    pending_x.assign(list.rbegin(), list.rend());
    placed_x.clear();
  }

  // Pending rises for the characters that follow, from a y list (absolute; the first is
  // where the baseline already is) and a dy list (each shift from the character before; the
  // first is already applied).
  void take_rise_lists(const std::vector<double>& ys, const std::vector<double>& dys) {
    const std::size_t n = std::max(ys.size(), dys.size());
    std::vector<double> rises(n, std::numeric_limits<double>::quiet_NaN());
    double shift = 0;
    for (std::size_t k = 1; k < n; ++k) {
      if (k < dys.size()) shift += dys[k];
      const double y = ys.empty() ? 0 : ys[0] - ys[std::min(k, ys.size() - 1)];
      rises[k] = rise + y - shift;
    }
    pending_rise.assign(rises.rbegin(), rises.rend());
  }

  // A new piece from byte `at` (not before the last piece's start) in the current size,
  // fill and rise.
  void mark_piece_at(std::size_t at) {
    Piece piece{at, font_size, rise, fill, face};
    if (!pieces.empty() && pieces.back().start == at) {
      pieces.back() = std::move(piece);
    } else {
      pieces.push_back(std::move(piece));
    }
  }

  // A new piece at the end of the text in the current size, fill and rise (the last one
  // changed instead when no text has come since it began).
  void mark_piece() {
    Piece piece{text.size(), font_size, rise, fill, face};
    if (!pieces.empty() && pieces.back().start == text.size()) {
      pieces.back() = std::move(piece);
    } else {
      pieces.push_back(std::move(piece));
    }
  }
};

// The id a property that refers to an element ("url(#id)") names, by its attribute, then
// its `style` declaration; nothing for none.
std::optional<std::string> url_reference(const xml::XmlTag& tag, std::string_view property) {
  std::optional<std::string> id;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string key = ascii_lower(item->attr.key);
    if (key == property) {
      id = parse_svg_clip_reference(xml::attr_value_text(item->attr));
    } else if (key == "style") {
      for_each_svg_style_declaration(xml::attr_value_text(item->attr),
                                     [&](const std::string& name, std::string_view v) {
                                       if (name == property) id = parse_svg_clip_reference(v);
                                     });
    }
  }
  return id;
}

// The element's own transform attribute (identity when it has none).
Transform own_transform(const xml::XmlTag& tag) {
  Transform own = kIdentity;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (item->ok() && ascii_lower(item->attr.key) == "transform")
      own = parse_svg_transform(xml::attr_value_text(item->attr));
  }
  return own;
}

// What a use element refers to and where it places it: its href (as written, trimmed), its
// x and y (unprefixed ones only) and its transform.
struct UsePlacement {
  std::string href;
  double x = 0, y = 0;
  Transform transform = kIdentity;
};

UsePlacement use_placement(const xml::XmlTag& tag) {
  UsePlacement use;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string key = ascii_lower(local_key(item->attr.key));
    const std::string value = xml::attr_value_text(item->attr);
    if (key == "href") {
      use.href = std::string(trim_unicode_white_space(value));
    } else if (key == "x" && item->attr.key.find(':') == std::string_view::npos) {
      use.x = number_or_zero(value);
    } else if (key == "y" && item->attr.key.find(':') == std::string_view::npos) {
      use.y = number_or_zero(value);
    } else if (key == "transform") {
      use.transform = parse_svg_transform(value);
    }
  }
  return use;
}

class SvgGeometryReader {
 public:
  SvgGeometryReader(std::string_view text, const SvgReadLimits& limits)
      : limits_(limits), text_(text), reader_(text, reader_options()), servers_(text, &sheet_), filters_(text) {}

  Result<SvgGeometry> run() {
    if (limits_.max_events == 0) return events_error();
    events_ = 1;
    if (contains_ascii_ci(text_, "<style")) read_style_sheets();
    LQ_TRY(read_events(reader_, 0, false));
    return std::move(geometry_);
  }

 private:
  // Reads the events of one reader: the document, or the element a `use` refers to (an
  // instance, whose nesting starts at `depth_offset`). Content of definition elements is
  // passed over; an instance's own root is drawn when it is a symbol.
  Status read_events(xml::XmlReader& reader, std::size_t depth_offset, bool instance) {
    std::size_t hidden_at = 0;  // the depth of the definition element being passed over, 0: none
    bool at_root = instance;
    // Open switch elements: their depth, and whether their child to draw was met.
    std::vector<std::pair<std::size_t, bool>> switches;
    for (;;) {
      auto next = reader.next();
      // Malformed XML ends the reading; what was read so far is the result.
      if (!next.ok()) break;
      const xml::XmlEvent& ev = *next;
      if (ev.kind == xml::XmlEventKind::Eof) break;
      // White space between elements is read for the texts it separates and not counted
      // as an event of its own.
      if (ev.kind == xml::XmlEventKind::Text && is_blank(ev.content)) {
        if (text_record_ && hidden_at == 0) LQ_TRY(preserve_space_ ? append_text(ev.content, true) : append_text(" "));
        continue;
      }
      if (++events_ > limits_.max_events) return events_error();
      switch (ev.kind) {
        case xml::XmlEventKind::Start:
        case xml::XmlEventKind::Empty: {
          const bool empty = ev.kind == xml::XmlEventKind::Empty;
          const std::uint64_t level = depth_offset + reader.depth() + (empty ? 1 : 0);
          if (level > limits_.max_depth) {
            return ConvertError::limit("SVG nesting depth exceeds " + std::to_string(limits_.max_depth));
          }
          if (!empty) {
            paints_.push_back(paint_);
            paint_ = own_paint(ev.tag, paint_, sheet_style(ev.tag), servers_);
            spaces_.push_back(preserve_space_);
            preserve_space_ = own_space_rule(ev, preserve_space_);
          }
          const bool drawn_root =
              at_root && (is_symbol_element(ev.tag.name) || (mask_root_ && ascii_lower(ev.tag.name) == "mask"));
          at_root = false;
          if (hidden_at != 0) break;
          if (!drawn_root && is_definition_element(ev.tag.name)) {
            if (!empty) hidden_at = reader.depth();
            break;
          }
          if (passed_over_in_switch(switches, reader.depth() + (empty ? 1 : 0), ev.tag)) {
            if (!empty) hidden_at = reader.depth();
            break;
          }
          if (!empty && is_switch_element(ev.tag.name)) switches.emplace_back(reader.depth(), false);
          if (may_hide(ev) && !displayed(ev.tag, sheet_style(ev.tag))) {
            if (!empty) hidden_at = reader.depth();
            break;
          }
          if (ev.raw.find("filter") != std::string_view::npos && has_filter_effect(ev.tag)) {
            // A filter that draws nothing of the element the page can draw leaves it out.
            if (!take_filter(ev.tag, level)) {
              if (!empty) hidden_at = reader.depth();
              break;
            }
          }
          if (!drawn_root && ev.raw.find("mask") != std::string_view::npos) take_mask(ev.tag, level);
          if (is_use_element(ev.tag.name)) {
            LQ_TRY(add_instance(ev.tag, depth_offset + reader.depth()));
          } else {
            LQ_TRY(start_element(ev.tag, empty));
          }
          if (empty) LQ_TRY(close_effects(level - 1));
          break;
        }
        case xml::XmlEventKind::End:
          LQ_TRY(close_effects(depth_offset + reader.depth()));
          if (!paints_.empty()) {
            paint_ = paints_.back();
            paints_.pop_back();
          }
          if (!spaces_.empty()) {
            preserve_space_ = spaces_.back();
            spaces_.pop_back();
          }
          if (hidden_at != 0) {
            if (reader.depth() < hidden_at) hidden_at = 0;
            break;
          }
          if (!switches.empty() && reader.depth() < switches.back().first) switches.pop_back();
          LQ_TRY(end_element(element_here(ev.tag.name)));
          break;
        case xml::XmlEventKind::Text:
        case xml::XmlEventKind::CData:
          if (text_record_ && hidden_at == 0) LQ_TRY(append_text(utf8_lossy(ev.content), true));
          break;
        case xml::XmlEventKind::Reference:
          // "AT&amp;T" is "AT&T": predefined entities and character references are text
          // too; a reference to any other entity has no text to give.
          if (text_record_ && hidden_at == 0) {
            std::string resolved;
            if (!xml::append_reference(ev.content, resolved)) LQ_TRY(append_text(resolved));
          }
          break;
        default: break;  // comments, declarations, processing instructions: nothing to read
      }
    }
    return ok_status();
  }

  // A switch draws the first of its child elements whose conditions hold, and none of the
  // others: whether the element at `depth` is such a child passed over. `switches` holds the
  // depth of each open switch and whether its child to draw was met.
  static bool passed_over_in_switch(std::vector<std::pair<std::size_t, bool>>& switches, std::size_t depth,
                                    const xml::XmlTag& tag) {
    if (switches.empty() || switches.back().first + 1 != depth) return false;
    if (switches.back().second || !svg_conditions_hold(tag)) return true;
    switches.back().second = true;
    return false;
  }

  // The filter of an element at `level`: a shadow opens over the entities it draws, one not
  // drawn whole is counted; false when the element is to be left out.
  bool take_filter(const xml::XmlTag& tag, std::size_t level) {
    const std::optional<std::string> id = url_reference(tag, "filter");
    const SvgFilterEffect* effect = id ? filters_.find(*id) : nullptr;
    if (effect == nullptr) {
      ++geometry_.filters_dropped;
      return true;
    }
    if (effect->kind == SvgFilterEffect::Kind::Omitted) {
      ++geometry_.filters_omitted;
      return false;
    }
    if (effect->approximated) ++geometry_.filters_dropped;
    if (effect->kind != SvgFilterEffect::Kind::Shadow) return true;
    // The shadow's offset and blur are in the element's user space: its transform applied.
    const Transform m = svg_matrix_multiply(matrix_, own_transform(tag));
    SvgGeometry::Shadow shadow;
    shadow.first = geometry_.entities.size();
    shadow.dx = m[0] * effect->dx + m[2] * effect->dy;
    shadow.dy = m[1] * effect->dx + m[3] * effect->dy;
    shadow.blur = effect->blur * std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    shadow.color = effect->color;
    shadow.opacity = effect->opacity;
    shadow.with_source = effect->with_source;
    open_shadows_.push_back(OpenShadow{level, shadow, effect->own_colour});
    return true;
  }

  // The one colour a shadow in an entity's own paint takes: its fill, else its stroke, else
  // black; a gradient's only when all its stops have that colour (a shadow shaded by its
  // stops' opacity). Nothing for a gradient of several colours, which one colour would not
  // stand for.
  static std::optional<SvgColor> entity_paint(const SvgEntity& entity) {
    const auto uniform = [](const SvgGradientRef& gradient, SvgColor colour) -> std::optional<SvgColor> {
      if (!gradient) return colour;
      for (const SvgGradientStop& stop : gradient->stops) {
        if (stop.color != gradient->stops.front().color) return std::nullopt;
      }
      return gradient->stops.empty() ? colour : gradient->stops.front().color;
    };
    return std::visit(
        [&](const auto& e) -> std::optional<SvgColor> {
          if constexpr (requires { e.fill_gradient; }) {
            if (e.fill) return uniform(e.fill_gradient, *e.fill);
          }
          if constexpr (requires { e.stroke_gradient; }) {
            if (e.stroke) return uniform(e.stroke_gradient, *e.stroke);
          }
          return SvgColor{0};
        },
        entity);
  }

  // The masks of the elements open: their levels, the first entity and picture each masks,
  // the mask element's span in the document and the masked element's user space.
  struct OpenMask {
    std::size_t level = 0;
    std::size_t first = 0;
    std::size_t first_image = 0;
    std::pair<std::size_t, std::size_t> span;
    Transform matrix = kIdentity;
  };

  // Closes the shadows and masks of the elements deeper than `level`, over what they drew.
  Status close_effects(std::size_t level) {
    while (!open_shadows_.empty() && open_shadows_.back().level > level) {
      SvgGeometry::Shadow shadow = open_shadows_.back().shadow;
      const bool own_colour = open_shadows_.back().own_colour;
      open_shadows_.pop_back();
      const std::size_t end = geometry_.entities.size();
      if (!own_colour) {
        shadow.end = end;
        if (end > shadow.first) geometry_.shadows.push_back(shadow);
        continue;
      }
      // The element itself blurred or moved: each entity's shadow in its own paint; an
      // entity of several colours is drawn as it is, the filter dropped.
      bool dropped = false;
      for (std::size_t i = shadow.first; i < end; ++i) {
        const std::optional<SvgColor> colour = entity_paint(geometry_.entities[i]);
        if (!colour) {
          dropped = true;
          continue;
        }
        SvgGeometry::Shadow own = shadow;
        own.first = i;
        own.end = i + 1;
        own.color = *colour;
        geometry_.shadows.push_back(own);
      }
      if (dropped) ++geometry_.filters_dropped;
    }
    while (!open_masks_.empty() && open_masks_.back().level > level) {
      OpenMask mask = std::move(open_masks_.back());
      open_masks_.pop_back();
      LQ_TRY(finish_mask(mask));
    }
    return ok_status();
  }

  // The mask an element at `level` names (attribute or `style`): opened over the entities
  // it draws when it names a mask element of the document.
  void take_mask(const xml::XmlTag& tag, std::size_t level) {
    const std::optional<std::string> id = url_reference(tag, "mask");
    if (!id || mask_depth_ >= kMaxMaskDepth) return;
    index_ids();
    const auto found = ids_.find(*id);
    if (found == ids_.end()) return;
    open_masks_.push_back(OpenMask{level, geometry_.entities.size(), geometry_.images.size(), found->second,
                                   svg_matrix_multiply(matrix_, own_transform(tag))});
  }

  // The attributes of a mask element that place it: its units, its region as written
  // (x, y, width, height; missing ones take -10%, -10%, 120%, 120%) and its type.
  struct MaskPlacement {
    bool region_in_box = true;    // maskUnits objectBoundingBox (the default)
    bool content_in_box = false;  // maskContentUnits objectBoundingBox
    bool alpha = false;
    std::array<std::string, 4> region{"-10%", "-10%", "120%", "120%"};
  };

  static MaskPlacement mask_placement(const xml::XmlTag& tag) {
    MaskPlacement out;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      const std::string value = ascii_lower(trim_unicode_white_space(xml::attr_value_text(item->attr)));
      if (key == "maskunits") out.region_in_box = value != "userspaceonuse";
      if (key == "maskcontentunits") out.content_in_box = value == "objectboundingbox";
      if (key == "mask-type" && value == "alpha") out.alpha = true;
      if (key == "style" && value.find("mask-type") != std::string::npos && value.find("alpha") != std::string::npos) {
        out.alpha = true;
      }
      static constexpr std::array<std::string_view, 4> kRegion{"x", "y", "width", "height"};
      for (std::size_t k = 0; k < kRegion.size(); ++k) {
        if (key == kRegion[k] && !value.empty()) out.region[k] = value;
      }
    }
    return out;
  }

  // The mask's region as a clip of the page: its rectangle in the masked element's user
  // space (fractions of its box `box` for objectBoundingBox units, else lengths with
  // percentages of the viewport), mapped to the page. A region of no extent lets nothing
  // through (a clip of no parts), a negative size is taken as missing; nothing when the region cannot be placed (a box
  // unit of an element without a box, or a value that is no length), which leaves the mask whole.
  std::optional<SvgClip> mask_region(const MaskPlacement& placement, const std::optional<SvgBox>& box,
                                     const Transform& matrix) const {
    std::array<double, 4> r{};
    for (std::size_t k = 0; k < r.size(); ++k) {
      const double extent = placement.region_in_box ? 1.0 : (k % 2 == 0 ? geometry_.width : geometry_.height);
      std::optional<double> value = viewport_length(placement.region[k], extent);
      // A negative size is an error of the file: the size it would have had.
      if (k >= 2 && value && *value < 0) value = viewport_length("120%", extent);
      if (!value) return std::nullopt;
      r[k] = *value;
    }
    if (placement.region_in_box) {
      if (!box || !(box->width > 0) || !(box->height > 0)) return std::nullopt;
      r = {box->x + r[0] * box->width, box->y + r[1] * box->height, r[2] * box->width, r[3] * box->height};
    }
    SvgClip clip;
    if (!(r[2] > 0) || !(r[3] > 0)) return clip;
    std::vector<std::pair<double, double>> outline;
    for (const auto& [u, v] :
         {std::pair{r[0], r[1]}, {r[0] + r[2], r[1]}, {r[0] + r[2], r[1] + r[3]}, {r[0], r[1] + r[3]}, {r[0], r[1]}}) {
      outline.push_back(svg_matrix_apply(matrix, u, v));
    }
    clip.parts.push_back(SvgClipPart{{std::move(outline)}, false});
    return clip;
  }

  // Whether what was drawn from entity `first` on lies inside the one outline of `region`
  // (a parallelogram), strokes widened by twice their width for their joins: such a region
  // cuts nothing and is not written.
  bool within_region(const SvgClip& region, std::size_t first) const {
    if (region.parts.size() != 1 || region.parts[0].subpaths.size() != 1) return false;
    const std::vector<std::pair<double, double>>& outline = region.parts[0].subpaths[0];
    if (outline.size() < 4) return false;
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0, margin = 0;
    for (std::size_t i = first; i < geometry_.entities.size(); ++i) {
      for_each_entity_corner(geometry_.entities[i], true, [&](double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      });
      std::visit(
          [&margin](const auto& e) {
            if constexpr (requires { e.stroke_width; }) {
              if (e.stroke) margin = std::max(margin, 2 * e.stroke_width);
            }
          },
          geometry_.entities[i]);
    }
    if (!(x1 >= x0) || !(y1 >= y0) || !std::isfinite(margin)) return false;
    // Inside a convex outline: on the same side of each of its edges.
    double side = 0;
    for (const auto& [px, py] : {std::pair{x0 - margin, y0 - margin},
                                 {x1 + margin, y0 - margin},
                                 {x1 + margin, y1 + margin},
                                 {x0 - margin, y1 + margin}}) {
      for (std::size_t k = 0; k + 1 < outline.size(); ++k) {
        const auto [ax, ay] = outline[k];
        const auto [bx, by] = outline[k + 1];
        const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        if (cross == 0) continue;
        if (side == 0) side = cross;
        if ((cross > 0) != (side > 0)) return false;
      }
    }
    return true;
  }

  // What the mask element draws, read as a symbol's content is (its own paint the initial
  // one), in the masked element's user space (or its bounding box's, maskContentUnits
  // objectBoundingBox), within the mask's region; its events and points count each time it
  // masks, as a use's do.
  Status finish_mask(const OpenMask& open) {
    const std::size_t end = geometry_.entities.size();
    if (end <= open.first) return ok_status();
    const auto [start, stop] = open.span;
    xml::XmlReader probe(text_.substr(start, stop - start), reader_options());
    auto first = probe.next();
    if (!first.ok() || !first->is_tag() || ascii_lower(first->tag.local_name()) != "mask") return ok_status();
    const MaskPlacement placement = mask_placement(first->tag);
    const std::optional<SvgBox> box = drawn_box(DrawnFrom{open.first, open.first_image}, open.matrix);
    Transform content = open.matrix;
    if (placement.content_in_box) {
      if (!box || !(box->width > 0) || !(box->height > 0)) return ok_status();
      content = svg_matrix_multiply(open.matrix, Transform{box->width, 0, 0, box->height, box->x, box->y});
    }
    std::optional<SvgClip> region = mask_region(placement, box, open.matrix);
    SvgGeometry::Mask mask;
    mask.first = open.first;
    mask.end = end;
    mask.alpha = placement.alpha;
    const std::size_t images = geometry_.images.size();
    const std::size_t shadows = geometry_.shadows.size();
    const Transform saved_matrix = matrix_;
    const InheritedPaint saved_paint = paint_;
    const std::size_t saved_paints = paints_.size();
    const std::size_t saved_groups = saved_layers_.size();
    const std::size_t saved_clips = group_clips_.size();
    matrix_ = content;
    paint_ = InheritedPaint{};
    ++mask_depth_;
    const bool saved_root = mask_root_;
    mask_root_ = true;
    xml::XmlReader reader(text_.substr(start, stop - start), reader_options());
    const Status status = read_events(reader, open.level, true);
    mask_root_ = saved_root;
    --mask_depth_;
    saved_layers_.resize(std::min(saved_layers_.size(), saved_groups));
    saved_matrices_.resize(std::min(saved_matrices_.size(), saved_groups));
    group_clips_.resize(std::min(group_clips_.size(), saved_clips));
    paints_.resize(std::min(paints_.size(), saved_paints));
    paint_ = saved_paint;
    matrix_ = saved_matrix;
    LQ_TRY(status);
    // The mask's own drawing is no entity of the page: moved into the mask, with the
    // pictures and shadows read with it left out; what it draws outside its region lets
    // nothing through.
    geometry_.images.resize(std::min(geometry_.images.size(), images));
    geometry_.shadows.resize(std::min(geometry_.shadows.size(), shadows));
    if (region && end < geometry_.entities.size() && !within_region(*region, end) &&
        geometry_.clips.size() < std::numeric_limits<std::uint32_t>::max()) {
      LQ_TRY(charge(sizeof(SvgClip) + sizeof(ClipPath)));
      geometry_.clips.push_back(std::move(*region));
      const auto index = static_cast<std::uint32_t>(geometry_.clips.size());
      for (std::size_t i = end; i < geometry_.entities.size(); ++i) {
        clip_within(index, std::visit([](auto& e) -> std::uint32_t& { return e.clip; }, geometry_.entities[i]));
      }
    }
    for (std::size_t i = end; i < geometry_.entities.size(); ++i)
      mask.content.push_back(std::move(geometry_.entities[i]));
    geometry_.entities.resize(end);
    geometry_.masks.push_back(std::move(mask));
    return ok_status();
  }

  // Whether the element asks for a filter effect (a `filter` attribute or declaration of its
  // `style` other than none).
  static bool has_filter_effect(const xml::XmlTag& tag) {
    const auto effect = [](std::string_view value) {
      const std::string_view v = trim_unicode_white_space(value);
      return !v.empty() && ascii_lower(v) != "none";
    };
    bool found = false;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      if (key == "filter") {
        found = found || effect(xml::attr_value_text(item->attr));
      } else if (key == "style") {
        for_each_svg_style_declaration(xml::attr_value_text(item->attr),
                                       [&](const std::string& name, std::string_view v) {
                                         if (name == "filter") found = found || effect(v);
                                       });
      }
    }
    return found;
  }

  // Byte ranges of the elements that carry an id (the first element of an id wins), read
  // once, when the first `use` is met.
  void index_ids() {
    if (ids_indexed_) return;
    ids_indexed_ = true;
    xml::XmlReader reader(text_, reader_options());
    std::vector<std::pair<std::string_view, std::size_t>> open;  // id (may be empty), start offset
    for (;;) {
      auto next = reader.next();
      if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
      const xml::XmlEvent& ev = *next;
      if (ev.kind == xml::XmlEventKind::Start || ev.kind == xml::XmlEventKind::Empty) {
        std::string_view id;
        xml::XmlAttrIter it = ev.tag.attrs(false);
        while (auto item = it.next()) {
          if (item->ok() && item->attr.key == "id") id = item->attr.raw_value;
        }
        if (ev.kind == xml::XmlEventKind::Empty) {
          if (!id.empty()) ids_.emplace(std::string(id), std::make_pair(ev.offset, ev.offset + ev.raw.size()));
        } else {
          open.emplace_back(id, ev.offset);
        }
      } else if (ev.kind == xml::XmlEventKind::End && !open.empty()) {
        const auto [id, start] = open.back();
        open.pop_back();
        if (!id.empty()) ids_.emplace(std::string(id), std::make_pair(start, ev.offset + ev.raw.size()));
      }
    }
  }

  // A `use` element draws the element it refers to ("#id" in this document) where it
  // stands: under the current transform, its own transform and a shift by its x and y.
  // References to other files are never followed, and a chain that returns to an element
  // it is already drawing stops there.
  Status add_instance(const xml::XmlTag& tag, std::size_t depth) {
    const UsePlacement use = use_placement(tag);
    const std::string& href = use.href;
    const double x = use.x, y = use.y;
    const Transform transform = use.transform;
    if (href.size() < 2 || href[0] != '#' || active_uses_.size() >= kMaxUseDepth) return ok_status();
    index_ids();
    const auto found = ids_.find(href.substr(1));
    if (found == ids_.end()) return ok_status();
    for (const auto& active : active_uses_) {
      if (active == found->first) return ok_status();
    }
    const auto [start, end] = found->second;
    const Transform saved_matrix = matrix_;
    const SvgLayer saved_layer = layer_;
    const std::size_t saved_groups = saved_layers_.size();
    const InheritedPaint saved_paint = paint_;
    const std::size_t saved_paints = paints_.size();
    const bool saved_space = preserve_space_;
    const std::size_t saved_spaces = spaces_.size();
    // The copy inherits from the `use` element, not from where its original stands.
    paint_ = own_paint(tag, paint_, sheet_style(tag), servers_);
    preserve_space_ = space_rule_of(tag, preserve_space_);
    matrix_ = svg_matrix_multiply(svg_matrix_multiply(matrix_, transform), Transform{1, 0, 0, 1, x, y});
    active_uses_.push_back(found->first);
    xml::XmlReader reader(text_.substr(start, end - start), reader_options());
    const std::optional<PendingClip> clip = pending_clip(tag, svg_matrix_multiply(saved_matrix, transform));
    const std::size_t saved_clips = group_clips_.size();
    const Status status = read_events(reader, depth, true);
    active_uses_.pop_back();
    saved_layers_.resize(std::min(saved_layers_.size(), saved_groups));
    saved_matrices_.resize(std::min(saved_matrices_.size(), saved_groups));
    group_clips_.resize(std::min(group_clips_.size(), saved_clips));
    paints_.resize(std::min(paints_.size(), saved_paints));
    paint_ = saved_paint;
    spaces_.resize(std::min(spaces_.size(), saved_spaces));
    preserve_space_ = saved_space;
    matrix_ = saved_matrix;
    layer_ = saved_layer;
    LQ_TRY(status);
    return finish_clip(clip);
  }

  // The style sheets of the whole document, read before anything is drawn: a rule applies
  // wherever its sheet stands.
  void read_style_sheets() {
    xml::XmlReader reader(text_, reader_options());
    std::optional<std::string> css;  // the content of the open style element
    for (;;) {
      auto next = reader.next();
      if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
      const xml::XmlEvent& ev = *next;
      if (ev.kind == xml::XmlEventKind::Start && ascii_lower(ev.tag.name) == "style") {
        css.emplace();
      } else if (ev.kind == xml::XmlEventKind::End && css && ascii_lower(ev.tag.name) == "style") {
        sheet_.add_css(*css);
        css.reset();
      } else if (css && (ev.kind == xml::XmlEventKind::Text || ev.kind == xml::XmlEventKind::CData)) {
        *css += ev.content;
        *css += ' ';
      } else if (css && ev.kind == xml::XmlEventKind::Reference) {
        (void)xml::append_reference(ev.content, *css);
      }
    }
  }

  // What the style sheets give an element.
  SvgStyle sheet_style(const xml::XmlTag& tag) const {
    if (sheet_.empty()) return {};
    std::string_view id, classes;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      if (item->attr.key == "id") id = item->attr.raw_value;
      if (item->attr.key == "class") classes = item->attr.raw_value;
    }
    return sheet_.style_for(tag.name, id, classes);
  }

  // Text is not trimmed: the white space beside markup and references separates words.
  static xml::XmlReaderOptions reader_options() {
    xml::XmlReaderOptions options;
    options.trim_text = false;
    options.check_end_names = true;
    return options;
  }

  ConvertError events_error() const {
    return ConvertError::limit("SVG exceeds " + std::to_string(limits_.max_events) + " XML events");
  }

  ConvertError points_error() const {
    return ConvertError::limit("SVG geometry exceeds " + std::to_string(limits_.max_points) + " points");
  }

  // Charges what the drawing will hold before it is made, so that copies drawn through
  // `use` cannot grow it past the page memory budget.
  Status charge(std::uint64_t bytes) {
    if (charge_page_model(budget_, bytes)) return ok_status();
    return ConvertError::limit("SVG drawing holds more than " + std::to_string(kMaxPageModelBytes) +
                               " bytes of shapes, texts and their use copies");
  }

  // Whether xml:space on the tag asks for the preserving rule ("preserve") or the default
  // one ("default"); any other value, or none, keeps the rule of the parent.
  static bool space_rule_of(const xml::XmlTag& tag, bool inherited) {
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok() || item->attr.key != "xml:space") continue;
      const std::string_view value = trim_unicode_white_space(item->attr.raw_value);
      if (value == "preserve") return true;
      if (value == "default") return false;
    }
    return inherited;
  }

  static bool own_space_rule(const xml::XmlEvent& ev, bool inherited) {
    if (ev.raw.find("xml:space") == std::string_view::npos) return inherited;
    return space_rule_of(ev.tag, inherited);
  }

  // A piece of the open text record, charged twice: the entity's text and the page's run.
  // By default white space is collapsed as SVG collapses it: each run of spaces, tabs and
  // line breaks, within the piece or across pieces, is one space (the ends are trimmed when
  // the run is made). Under xml:space="preserve" every line break (a CR LF pair of the
  // markup one) and tab is a space and every space is kept, at the ends too.
  Status append_text(std::string_view piece, bool markup = false) {
    LQ_TRY(charge(2 * std::uint64_t{piece.size()}));
    TextRecord& record = *text_record_;
    std::string& text = record.text;
    const std::size_t from = text.size();
    if (preserve_space_) {
      for (const char c : piece) {
        if (c == '\n' && record.after_cr) {
          record.after_cr = false;
          continue;
        }
        record.after_cr = markup && c == '\r';
        text += is_xml_white_space(c) ? ' ' : c;
      }
      if (!piece.empty()) {
        record.preserved = true;
        record.soft_tail = false;
      }
      record.place_characters(from);
      return ok_status();
    }
    // Runs of other characters are copied whole; each run of white space adds at most one.
    bool soft = record.soft_tail;
    std::size_t at = 0;
    while (at < piece.size()) {
      std::size_t end = at;
      while (end < piece.size() && !is_xml_white_space(piece[end])) ++end;
      if (end > at) {
        text.append(piece.substr(at, end - at));
        soft = false;
      }
      if (end == piece.size()) break;
      while (end < piece.size() && is_xml_white_space(piece[end])) ++end;
      if (!text.empty() && text.back() != ' ') {
        text += ' ';
        soft = true;
      }
      at = end;
    }
    record.soft_tail = soft;
    if (!piece.empty()) record.after_cr = false;
    record.place_characters(from);
    return ok_status();
  }

  // What a run set in the face holds of its family: the page copies it into each run.
  static std::uint64_t family_bytes(const SvgFontFace& face) { return face.family ? face.family->size() : 0; }

  // Counts the points of a new entity against the budget, and charges the entity's record,
  // the page node it becomes and its points (as numbers and as path text).
  Status take_points(std::uint64_t count) {
    if (count > limits_.max_points - points_) return points_error();
    points_ += count;
    constexpr std::uint64_t kPointBytes = sizeof(std::pair<double, double>) + 24;
    return charge(sizeof(SvgEntity) + sizeof(Node) + count * kPointBytes);
  }

  // The element a tag is here: a link (`a`) outside a text is a group, its transform,
  // opacity and clip over what it holds; inside a text it is the text's run.
  Element element_here(std::string_view raw_name) const {
    const Element element = element_of(raw_name);
    if (element == Element::Other && !text_record_ && (raw_name == "a" || raw_name.ends_with(":a"))) {
      return Element::G;
    }
    return element;
  }

  Status start_element(const xml::XmlTag& tag, bool empty) {
    const Element element = element_here(tag.name);
    switch (element) {
      case Element::G:
        start_group(tag);
        if (empty) return end_element(Element::G);
        return ok_status();
      case Element::Svg:
        start_svg(tag);
        if (empty) return end_element(Element::Svg);
        return ok_status();
      case Element::Text:
        start_text(tag, empty);
        if (empty) return end_element(Element::Text);
        return ok_status();
      case Element::Tspan: {
        const std::size_t restores = span_restores_.size();
        LQ_TRY(start_tspan(tag, empty));
        if (!empty) span_opened_.push_back(span_restores_.size() > restores);
        return ok_status();
      }
      case Element::Other: return ok_status();
      case Element::TextPath:
        if (empty) return ok_status();
        return start_text_path(tag);
      case Element::Image: return add_image(tag, empty || paints_.empty() ? paint_ : paints_.back());
      default: {
        // The element's own paint is read again over what its parent passes on.
        const InheritedPaint& parent = empty || paints_.empty() ? paint_ : paints_.back();
        const SvgStyle sheet = sheet_style(tag);
        ShapeAttributes a = read_shape_attributes(element, tag, parent, sheet, servers_);
        settle_opacities(a, parent.group_opacity, false);
        const std::size_t first = geometry_.entities.size();
        LQ_TRY(add_shape(element, a));
        if (!asks_for_clip(tag)) return ok_status();
        const std::optional<ClipRef> clip = clip_reference(tag, sheet);
        return clip ? clip_entities(*clip, {first, geometry_.images.size()}, svg_matrix_multiply(matrix_, a.transform))
                    : ok_status();
      }
    }
  }

  Status end_element(Element element) {
    if (element == Element::G || element == Element::Svg) {
      if (!group_clips_.empty()) {
        std::optional<PendingClip> clip = std::move(group_clips_.back());
        group_clips_.pop_back();
        LQ_TRY(finish_clip(std::move(clip)));
      }
      if (!saved_layers_.empty()) {
        layer_ = std::move(saved_layers_.back());
        saved_layers_.pop_back();
      }
      if (!saved_matrices_.empty()) {
        matrix_ = saved_matrices_.back();
        saved_matrices_.pop_back();
      }
    } else if (element == Element::Tspan && !span_opened_.empty()) {
      // The size and fill of a placed or shifted span end with it; its rise stays (dy moves
      // the text).
      const bool restore = span_opened_.back();
      span_opened_.pop_back();
      if (restore && !span_restores_.empty()) {
        // A span's lists hold for its own characters only.
        if (text_record_ && text_record_->list_owner == span_restores_.size()) {
          text_record_->pending_x.clear();
          text_record_->pending_rise.clear();
          text_record_->list_owner = 0;
        }
        if (text_record_) {
          text_record_->font_size = span_restores_.back().font_size;
          text_record_->fill = span_restores_.back().fill;
          text_record_->face = span_restores_.back().face;
          text_record_->mark_piece();
        }
        span_restores_.pop_back();
      }
    } else if (element == Element::TextPath) {
      return end_text_path();
    } else if (element == Element::Text && text_record_) {
      text_path_.reset();
      const TextRecord record = std::move(*text_record_);
      text_record_.reset();
      LQ_TRY(add_text(record));
      std::optional<PendingClip> clip = std::move(text_clip_);
      text_clip_.reset();
      return finish_clip(std::move(clip));
    }
    return ok_status();
  }

  // The open text record begins again, empty, where it stands.
  static void restart(TextRecord& record) {
    record.text.clear();
    record.placed_x.clear();
    record.pending_x.clear();
    record.pending_rise.clear();
    record.preserved = record.soft_tail = record.after_cr = false;
    record.rise = 0;
    record.pieces.clear();
    record.mark_piece();
  }

  // A `textPath` sets its text along the path it refers to ("#id", a `path` element of
  // this document with its own transform, in the text's user space), from its startOffset
  // (a length, or a percentage of the path's length). The text before it is a run of its
  // own. A reference to anything else leaves its text in the text where it stands.
  Status start_text_path(const xml::XmlTag& tag) {
    if (!text_record_ || text_path_) return ok_status();
    std::optional<std::string> href, linked, start_offset;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      if (key == "href") {
        href = xml::attr_value_text(item->attr);
      } else if (local_key(key) == "href") {
        linked = xml::attr_value_text(item->attr);
      } else if (key == "startoffset") {
        start_offset = xml::attr_value_text(item->attr);
      }
    }
    if (!href) href = std::move(linked);
    if (!href) return ok_status();
    const std::string_view target = trim_unicode_white_space(*href);
    if (target.size() < 2 || target[0] != '#') return ok_status();
    index_ids();
    const auto found = ids_.find(std::string(target.substr(1)));
    if (found == ids_.end()) return ok_status();
    const auto [start, end] = found->second;
    xml::XmlReader reader(text_.substr(start, end - start), reader_options());
    auto first = reader.next();
    if (!first.ok() || (first->kind != xml::XmlEventKind::Start && first->kind != xml::XmlEventKind::Empty) ||
        element_of(first->tag.name) != Element::Path) {
      return ok_status();
    }
    std::string d;
    Transform transform = kIdentity;
    xml::XmlAttrIter path_it = first->tag.attrs(false);
    while (auto item = path_it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      if (key == "d") d = xml::attr_value_text(item->attr);
      if (key == "transform") transform = parse_svg_transform(xml::attr_value_text(item->attr));
    }
    // The path is read again for every text set on it; its points count against the budget.
    auto subpaths = parse_svg_path_data_bounded(d, limits_.max_points - points_);
    if (!subpaths) return points_error();
    for (const SvgSubpath& subpath : *subpaths) points_ += subpath.points.size();
    TextRecord& record = *text_record_;
    const Transform to_page = svg_matrix_multiply(record.matrix, transform);
    PathWalk walk(*subpaths, to_page);
    if (walk.empty()) return ok_status();
    double offset = 0;
    if (start_offset) {
      const std::string_view written = trim_unicode_white_space(*start_offset);
      if (written.ends_with('%')) {
        offset = xml::parse_decimal_f64(written.substr(0, written.size() - 1)).value_or(0) * walk.length() / 100;
      } else {
        // A length of the text's user space, as long on the page as the transform makes it.
        offset = svg_length_in_user_units(written).value_or(0) * transformed_width(1, record.matrix);
      }
    }
    if (!std::isfinite(offset)) offset = 0;
    LQ_TRY(add_text(record));
    restart(record);
    text_path_ = OpenTextPath{std::move(walk), offset};
    return ok_status();
  }

  // The text gathered since the textPath began, set along its path word by word, each word
  // in the size and fill of its first character. The text after it starts over where the
  // text element stands.
  Status end_text_path() {
    if (!text_path_ || !text_record_) return ok_status();
    const OpenTextPath path = std::move(*text_path_);
    text_path_.reset();
    TextRecord& record = *text_record_;
    std::string_view text = record.text;
    if (!record.preserved) text = trim_unicode_white_space(text);
    const std::size_t lead = static_cast<std::size_t>(text.data() - record.text.data());
    const std::vector<TextRecord::Piece> pieces = kept_pieces(record, lead, text.size());
    const auto piece_at = [&pieces, &record](std::size_t byte) -> TextRecord::Piece {
      const TextRecord::Piece* found = nullptr;
      for (const TextRecord::Piece& piece : pieces) {
        if (piece.start > byte) break;
        found = &piece;
      }
      return found ? *found : TextRecord::Piece{0, record.font_size, 0, record.fill, record.face};
    };
    const double share = record.anchor == SvgTextAnchor::Middle ? 0.5 : record.anchor == SvgTextAnchor::End ? 1 : 0;
    const std::vector<PathWord> words = place_words_on_path(text, path.walk, path.offset, share,
                                                            [&](std::size_t byte) { return piece_at(byte).font_size; });
    for (const PathWord& word : words) {
      LQ_TRY(take_points(1));
      const TextRecord::Piece piece = piece_at(word.start);
      LQ_TRY(charge(family_bytes(piece.face)));
      LQ_ASSIGN_OR_RETURN(SvgGradientRef gradient, bind(piece.fill, std::nullopt, record.matrix));
      SvgText entity;
      entity.layer = record.layer;
      entity.text = std::string(text.substr(word.start, word.size));
      entity.x = word.x;
      entity.y = word.y;
      entity.font_size = piece.font_size;
      entity.fill = piece.fill.color;
      entity.fill_gradient = std::move(gradient);
      entity.fill_opacity = piece.fill.opacity;
      entity.face = piece.face;
      entity.angle = word.angle;
      if (word.advance > 0) entity.advance = word.advance;
      geometry_.entities.push_back(std::move(entity));
    }
    restart(record);
    return ok_status();
  }

  // One run of a text: nothing when it holds only white space. Spaces kept under
  // xml:space="preserve" stay at its ends; those of the default rule go.
  // Its pieces as they stand on the text kept (`lead` bytes dropped at the front, `size`
  // bytes kept), each piece that still holds text, in its size and fill.
  static std::vector<TextRecord::Piece> kept_pieces(const TextRecord& record, std::size_t lead, std::size_t size) {
    const auto alike = [](const TextRecord::Piece& a, const TextRecord::Piece& b) {
      return a.font_size == b.font_size && a.rise == b.rise && same_svg_font_face(a.face, b.face) &&
             a.fill.color == b.fill.color && a.fill.gradient == b.fill.gradient && a.fill.opacity == b.fill.opacity;
    };
    std::vector<TextRecord::Piece> kept;
    for (const TextRecord::Piece& piece : record.pieces) {
      const std::size_t start = piece.start > lead ? std::min(piece.start - lead, size) : 0;
      if (!kept.empty() && kept.back().start == start) kept.pop_back();
      if (start >= size && !kept.empty()) continue;
      if (!kept.empty() && alike(kept.back(), piece)) continue;
      kept.push_back(piece);
      kept.back().start = start;
    }
    return kept;
  }

  Status add_text(const TextRecord& record) {
    std::string_view text = record.text;
    if (!record.preserved) {
      text = trim_unicode_white_space(text);
    } else if (record.soft_tail) {
      text.remove_suffix(1);
    }
    if (trim_unicode_white_space(text).empty()) return ok_status();
    LQ_TRY(take_points(1));
    const std::size_t lead = static_cast<std::size_t>(text.data() - record.text.data());
    std::vector<TextRecord::Piece> pieces = kept_pieces(record, lead, text.size());
    const TextRecord::Piece first =
        pieces.empty() ? TextRecord::Piece{0, record.font_size, 0, record.fill, record.face} : pieces.front();
    // The first piece's rise moves the text's baseline; the others are raised from there.
    const auto [x, y] = svg_matrix_apply(record.matrix, record.x, record.y - first.rise);
    // The box of a text is not known here: only a gradient in user space is drawn on it.
    LQ_ASSIGN_OR_RETURN(SvgGradientRef gradient, bind(first.fill, std::nullopt, record.matrix));
    LQ_TRY(charge(family_bytes(first.face)));
    SvgText entity{
        record.layer, std::string(text), x, y, first.font_size, first.fill.color, record.anchor, std::move(gradient),
        {},           first.fill.opacity};
    entity.face = first.face;
    entity.shape = {record.matrix[0], record.matrix[1], record.matrix[2], record.matrix[3]};
    const std::vector<double> glyph_x = placed_glyphs(record, lead, text);
    // Where the placed characters end: a piece starts there, whose characters follow them.
    std::size_t placed_end = 0;
    for (std::size_t i = 0; i < glyph_x.size(); ++i) placed_end += decode_utf8_at(text, placed_end).length;
    if (!glyph_x.empty() && pieces.empty()) pieces.push_back(first);
    if (!glyph_x.empty() && placed_end < text.size()) {
      auto after = std::ranges::find_if(pieces, [&](const TextRecord::Piece& p) { return p.start >= placed_end; });
      if (after == pieces.end() || after->start != placed_end) {
        TextRecord::Piece split = *(after - 1);
        split.start = placed_end;
        pieces.insert(after, split);
      }
    }
    if (pieces.size() > 1 || !glyph_x.empty()) {
      LQ_TRY(charge(pieces.size() * (sizeof(SvgTextSpan) + sizeof(TextRun)) + glyph_x.size() * 2 * sizeof(double)));
      std::size_t glyph = 0;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TextRecord::Piece& piece = pieces[i];
        LQ_ASSIGN_OR_RETURN(SvgGradientRef own, bind(piece.fill, std::nullopt, record.matrix));
        LQ_TRY(charge(family_bytes(piece.face)));
        entity.spans.push_back({piece.start, piece.font_size, piece.rise - first.rise, piece.fill.color, std::move(own),
                                piece.fill.opacity});
        entity.spans.back().face = piece.face;
        const std::size_t end = std::min(i + 1 < pieces.size() ? pieces[i + 1].start : text.size(), placed_end);
        for (std::size_t at = piece.start; at < end && glyph < glyph_x.size(); at += decode_utf8_at(text, at).length) {
          entity.spans.back().glyph_x.push_back(glyph_x[glyph++]);
        }
      }
    }
    geometry_.entities.push_back(std::move(entity));
    return ok_status();
  }

  // The page x of each character from the text's start that an x list placed, as long as
  // each has one; nothing when fewer than two are placed or the text is turned or skewed
  // (its characters would leave the line) or mirrored.
  static std::vector<double> placed_glyphs(const TextRecord& record, std::size_t lead, std::string_view text) {
    std::vector<double> glyph_x;
    const Transform& m = record.matrix;
    if (record.placed_x.size() < 2 || !(m[0] > 0) || m[1] != 0 || m[2] != 0) return glyph_x;
    auto next = std::ranges::lower_bound(record.placed_x, lead, {}, [](const auto& p) { return p.first; });
    for (std::size_t at = 0; at < text.size() && next != record.placed_x.end() && next->first == lead + at;
         at += decode_utf8_at(text, at).length, ++next) {
      glyph_x.push_back(m[0] * next->second + m[4]);
    }
    if (glyph_x.size() < 2) glyph_x.clear();
    return glyph_x;
  }

  // A `tspan` that places itself (x or y, dx or dy: the first length of each list, in the
  // span's own font size for em and ex) starts a run of its own there, in its own fill and
  // size; the text before it is one run. Other spans continue the run they stand in, their
  // characters in their own fill and size.
  Status start_tspan(const xml::XmlTag& tag, bool empty) {
    if (!text_record_) return ok_status();
    std::array<std::optional<std::string>, 4> written;  // x y dx dy
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      if (key != "x" && key != "y" && key != "dx" && key != "dy") continue;
      written[key == "x" ? 0 : key == "y" ? 1 : key == "dx" ? 2 : 3] = xml::attr_value_text(item->attr);
    }
    TextRecord& record = *text_record_;
    // The span's font settings, inherited from the text (a size in em or a percentage is a
    // share of the text's); an open span's are what it passes on already.
    const SvgFontState font = empty ? own_paint(tag, paint_, sheet_style(tag), servers_).font : paint_.font;
    const double size = font.size > 0 ? font.size : record.font_size;
    std::array<std::optional<double>, 4> at;
    bool placed = false;
    for (std::size_t i = 0; i < at.size(); ++i) {
      if (!written[i]) continue;
      at[i] = first_text_coordinate(trim_unicode_white_space(*written[i]), size,
                                    i % 2 == 0 ? geometry_.width : geometry_.height);
      placed = placed || at[i].has_value();
    }
    // Along a path the words are placed by the path alone; a span there gives its words
    // its size and fill.
    if (text_path_) at = {};
    if (!placed && !text_path_) {
      if (empty) return ok_status();
      // The span's size, fill and face hold until it ends.
      span_restores_.push_back({record.font_size, record.fill, record.face});
      record.font_size = size;
      record.fill = drawn_fill(paint_);
      record.face = font.face;
      record.mark_piece();
      return ok_status();
    }
    const std::optional<double> x = at[0], y = at[1];
    const double dx = at[2].value_or(0), dy = at[3].value_or(0);
    // The span's size, fill and face hold until it ends.
    span_restores_.push_back({record.font_size, record.fill, record.face});
    if (!x && !y) {
      // Shifted only: the span continues the text, lowered by dy (dx is not drawn: where
      // the text before it ends is not known here).
      record.font_size = size;
      record.fill = drawn_fill(paint_);
      record.face = font.face;
      record.rise -= dy;
      record.mark_piece();
      if (!text_path_ && written[3]) {
        take_rise_lists(record, std::nullopt, written[3], size);
        record.list_owner = span_restores_.size();
      }
      return ok_status();
    }
    LQ_TRY(add_text(record));
    record.text.clear();
    record.preserved = record.soft_tail = record.after_cr = false;
    record.x = x.value_or(record.x) + dx;
    record.y = y.value_or(record.y) + dy;
    record.fill = drawn_fill(paint_);
    record.font_size = size;
    record.face = font.face;
    // A span placed on its own starts a chunk of text, anchored as the span asks.
    record.anchor = font.anchor;
    record.rise = 0;
    record.pieces.clear();
    record.mark_piece();
    record.placed_x.clear();
    record.pending_rise.clear();
    if (x) take_x_list(record, *written[0], size);
    take_rise_lists(record, written[1], written[3], size);
    record.list_owner = span_restores_.size();
    return ok_status();
  }

  void start_group(const xml::XmlTag& tag) {
    SvgLayer layer = layer_;
    Transform transform = kIdentity;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      if (key == "id") {
        std::string_view id = item->attr.raw_value;
        while (id.starts_with(kLayerIdPrefix)) id.remove_prefix(kLayerIdPrefix.size());
        layer = id.empty() ? layer_ : SvgLayer(utf8_lossy(id));
      } else if (key == "transform") {
        transform = parse_svg_transform(xml::attr_value_text(item->attr));
      }
    }
    saved_layers_.push_back(layer_);
    saved_matrices_.push_back(matrix_);
    layer_ = std::move(layer);
    matrix_ = svg_matrix_multiply(matrix_, transform);
    group_clips_.push_back(pending_clip(tag, matrix_));
  }

  // An `svg` element sets up a viewport. The outermost one is the page: its viewBox is
  // fitted into its width and height (user units, which are CSS pixels: a length in pt,
  // pc, in, cm or mm is converted; a missing one follows the viewBox's shape) as
  // preserveAspectRatio asks, centred and whole by default, and the page is that viewport
  // in viewBox units, so the drawing keeps its scale and its origin lands where a viewer
  // puts it. Without a viewBox the page is the width and height. A nested `svg` is drawn
  // at its x and y with its viewBox fitted into its own width and height.
  void start_svg(const xml::XmlTag& tag) {
    std::optional<double> x, y, width, height;
    std::optional<std::array<double, 4>> box;
    std::string aspect;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      const std::string value = xml::attr_value_text(item->attr);
      if (key == "width" || key == "height") {
        const std::optional<double> size = svg_length_in_user_units(value);
        if (size && *size > 0) (key == "width" ? width : height) = *size;
      } else if (key == "x" || key == "y") {
        (key == "x" ? x : y) = svg_length_in_user_units(value);
      } else if (key == "viewbox") {
        const std::vector<double> numbers = number_list(value);
        if (numbers.size() >= 4 && numbers[2] > 0 && numbers[3] > 0) {
          box = std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
        }
      } else if (key == "preserveaspectratio") {
        aspect = ascii_lower(value);
      }
    }
    Transform transform = kIdentity;
    if (box && !std::ranges::all_of(*box, [](double v) { return std::isfinite(v); })) {
      // A box beyond every number: the page takes its size (and is reduced to the largest
      // page), the drawing stays as it is.
      if (!root_read_) {
        geometry_.width = (*box)[2];
        geometry_.height = (*box)[3];
      }
    } else if (box) {
      const auto [min_x, min_y, box_w, box_h] = *box;
      const double view_w = width.value_or(height ? *height * box_w / box_h : box_w);
      const double view_h = height.value_or(width ? *width * box_h / box_w : box_h);
      const ViewBoxFit fit = fit_view_box(aspect, box_w, box_h, view_w, view_h);
      if (root_read_) {
        const double shift_x = fit.ax * (view_w - box_w * fit.sx) - min_x * fit.sx;
        const double shift_y = fit.ay * (view_h - box_h * fit.sy) - min_y * fit.sy;
        transform = Transform{fit.sx, 0, 0, fit.sy, shift_x, shift_y};
      } else {
        // The page counts in viewBox units along x: the viewport divided by the x scale.
        const double unit = fit.sx;
        const double page_w = fit.x_limits ? box_w : view_w / unit;
        const double page_h = fit.y_limits && fit.sx == fit.sy ? box_h : view_h / unit;
        const double ratio = fit.sy / unit;
        const double shift_x = fit.ax * (page_w - box_w) - min_x;
        const double shift_y = fit.ay * (page_h - box_h * ratio) - min_y * ratio;
        transform = Transform{1, 0, 0, ratio, shift_x, shift_y};
        geometry_.width = page_w;
        geometry_.height = page_h;
      }
    } else if (!root_read_) {
      if (width) geometry_.width = *width;
      if (height) geometry_.height = *height;
    }
    if (root_read_) {
      transform = svg_matrix_multiply(Transform{1, 0, 0, 1, x.value_or(0), y.value_or(0)}, transform);
    }
    root_read_ = true;
    saved_layers_.push_back(layer_);
    saved_matrices_.push_back(matrix_);
    matrix_ = svg_matrix_multiply(matrix_, transform);
    group_clips_.push_back(pending_clip(tag, matrix_));
  }

  void start_text(const xml::XmlTag& tag, bool empty) {
    const InheritedPaint& parent = paints_.empty() ? paint_ : paints_.back();
    ShapeAttributes a = read_shape_attributes(Element::Text, tag, parent, sheet_style(tag), servers_);
    settle_opacities(a, parent.group_opacity, true);
    // Its font settings, inherited from its parents (an open text's are what it passes on).
    const SvgFontState font = empty ? own_paint(tag, paint_, sheet_style(tag), servers_).font : paint_.font;
    const double size = font.size;
    const auto coordinate = [&](const std::optional<std::string>& written, double extent) {
      if (!written) return 0.0;
      return first_text_coordinate(trim_unicode_white_space(*written), size, extent).value_or(0.0);
    };
    // A record still open is dropped: texts do not nest.
    text_path_.reset();
    text_record_ =
        TextRecord{layer_, {},     coordinate(a.text_x, geometry_.width),     coordinate(a.text_y, geometry_.height),
                   size,   a.fill, svg_matrix_multiply(matrix_, a.transform), font.anchor};
    text_record_->face = font.face;
    text_record_->mark_piece();
    text_clip_ = pending_clip(tag, text_record_->matrix);
    if (a.text_x) take_x_list(*text_record_, *a.text_x, size);
    take_rise_lists(*text_record_, a.text_y, std::nullopt, size);
  }

  // The y and dy lists of a text or a span: the baseline under each character they reach.
  void take_rise_lists(TextRecord& record, const std::optional<std::string>& ys, const std::optional<std::string>& dys,
                       double size) const {
    constexpr std::size_t kMaxListed = 1 << 20;
    const auto list = [&](const std::optional<std::string>& written) {
      if (!written) return std::vector<double>{};
      return text_coordinates(trim_unicode_white_space(*written), size, geometry_.height, kMaxListed);
    };
    const std::vector<double> y_list = list(ys), dy_list = list(dys);
    if (y_list.size() < 2 && dy_list.size() < 2) {
      record.pending_rise.clear();
      return;
    }
    record.take_rise_lists(y_list, dy_list);
  }

  // The x list of a text or a span: each of its characters at its own x (beyond the list,
  // the characters follow the last one placed). A list of one value is the start only.
  void take_x_list(TextRecord& record, std::string_view written, double size) const {
    constexpr std::size_t kMaxListed = 1 << 20;
    std::vector<double> list = text_coordinates(trim_unicode_white_space(written), size, geometry_.width, kMaxListed);
    if (list.size() < 2) {
      record.pending_x.clear();
      return;
    }
    record.take_x_list(std::move(list));
  }

  // A gradient of a paint as it is drawn on a shape with this box (nothing: the colour),
  // charged with its stops and those of the page's definition it becomes.
  Result<SvgGradientRef> bind(const PaintSlot& paint, const std::optional<SvgBox>& box, const Transform& m) {
    if (!paint.gradient || !paint.color) return SvgGradientRef{};
    SvgGradientRef bound = bind_svg_gradient(*paint.gradient, box, m, geometry_.width, geometry_.height);
    if (bound) {
      constexpr std::uint64_t kStopBytes = sizeof(SvgGradientStop) + sizeof(GradientStop) + 8;
      LQ_TRY(charge(2 * sizeof(SvgGradient) + bound->stops.size() * kStopBytes));
    }
    return bound;
  }

  struct Gradients {
    SvgGradientRef fill, stroke;
  };
  Result<Gradients> bind_paints(const ShapeAttributes& a, const std::optional<SvgBox>& box, const Transform& m) {
    LQ_ASSIGN_OR_RETURN(SvgGradientRef fill, bind(a.fill, box, m));
    LQ_ASSIGN_OR_RETURN(SvgGradientRef stroke, bind(a.stroke, box, m));
    return Gradients{std::move(fill), std::move(stroke)};
  }

  static std::optional<SvgBox> box_of(const std::vector<std::pair<double, double>>& points) {
    if (points.empty()) return std::nullopt;
    double x0 = points.front().first, x1 = x0, y0 = points.front().second, y1 = y0;
    for (const auto& [x, y] : points) {
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
    return SvgBox{x0, y0, x1 - x0, y1 - y0};
  }

  // `form`: the shape's stroke form as drawn (drawn_stroke_form), its dashes counted for this
  // polyline. `joined`: the polyline is a further subpath of the path of the polyline before it.
  Status add_polyline(std::vector<std::pair<double, double>> points, bool closed, const ShapeAttributes& a,
                      const Transform& m, const Gradients& gradients, SvgStrokeForm form, bool joined = false) {
    for (auto& [x, y] : points) {
      const auto mapped = svg_matrix_apply(m, x, y);
      x = mapped.first;
      y = mapped.second;
    }
    geometry_.entities.push_back(
        with_fill_opacity(SvgPolyline{layer_, std::move(points), closed, a.stroke.color, a.fill.color,
                                      drawn_stroke_width(a, m), gradients.stroke, gradients.fill},
                          a));
    auto& polyline = std::get<SvgPolyline>(geometry_.entities.back());
    polyline.joined = joined;
    polyline.even_odd = a.even_odd;
    polyline.stroke_form = std::move(form);
    return ok_status();
  }

  static double drawn_stroke_width(const ShapeAttributes& a, const Transform& m) {
    return transformed_width(a.stroke_width.value_or(kDefaultStrokeWidth), m);
  }

  // The stroke form of a shape drawn under `m`, its dashes counted for one drawn entity.
  Result<SvgStrokeForm> drawn_stroke_form(const ShapeAttributes& a, const Transform& m) {
    LQ_TRY(count_dashes(a));
    return scaled_stroke_form(a, m);
  }

  // What one drawn entity's copy of the shape's dashes takes: each dash length is a number
  // of the page, and counts as a point.
  Status count_dashes(const ShapeAttributes& a) {
    if (!a.stroke_form.dashes) return ok_status();
    const std::uint64_t count = a.stroke_form.dashes->size();
    if (count > limits_.max_points - points_) return points_error();
    points_ += count;
    return charge(count * (sizeof(double) + 24));
  }

  // The stroke form of a shape drawn under `m`: its dashes and their offset scaled as its
  // stroke width is.
  static SvgStrokeForm scaled_stroke_form(const ShapeAttributes& a, const Transform& m) {
    SvgStrokeForm form = a.stroke_form;
    if (!form.dashes) {
      form.dash_offset = 0;
      return form;
    }
    const double scale = transformed_width(1, m);
    form.dash_offset *= scale;
    if (scale != 1) {
      std::vector<double> scaled = *form.dashes;
      double sum = 0;
      for (double& dash : scaled) sum += dash *= scale;
      form.dashes = sum > 0 && std::isfinite(sum) ? std::make_shared<const std::vector<double>>(std::move(scaled))
                                                  : SvgDashArray{};
    }
    if (!form.dashes || !std::isfinite(form.dash_offset)) {
      form.dashes.reset();
      form.dash_offset = 0;
    }
    return form;
  }

  Status add_shape(Element element, const ShapeAttributes& a) {
    const Transform m = svg_matrix_multiply(matrix_, a.transform);
    switch (element) {
      case Element::Line: {
        // A line without a stroke is drawn in the default ink, one whose stroke opacity is 0
        // not at all.
        if (!(a.stroke.opacity > 0)) return ok_status();
        LQ_TRY(take_points(2));
        const auto [x1, y1] = svg_matrix_apply(m, a.numbers[0], a.numbers[1]);
        const auto [x2, y2] = svg_matrix_apply(m, a.numbers[2], a.numbers[3]);
        const SvgBox box{std::min(a.numbers[0], a.numbers[2]), std::min(a.numbers[1], a.numbers[3]),
                         std::fabs(a.numbers[2] - a.numbers[0]), std::fabs(a.numbers[3] - a.numbers[1])};
        LQ_ASSIGN_OR_RETURN(SvgGradientRef gradient, bind(a.stroke, box, m));
        LQ_ASSIGN_OR_RETURN(SvgStrokeForm form, drawn_stroke_form(a, m));
        geometry_.entities.push_back(SvgLine{layer_, x1, y1, x2, y2, a.stroke.color,
                                             transformed_width(a.stroke_width.value_or(kDefaultStrokeWidth), m),
                                             std::move(gradient), a.stroke.opacity});
        std::get<SvgLine>(geometry_.entities.back()).stroke_form = std::move(form);
        return ok_status();
      }
      case Element::Rect: return add_rect(a, m);
      case Element::Circle: return add_circle(a, m);
      case Element::Ellipse: return add_ellipse(a, m);
      case Element::Path: return add_path(a, m);
      case Element::Polygon:
      case Element::Polyline: return add_point_list(a, m, element == Element::Polygon);
      default: return ok_status();
    }
  }

  // A corner radius as written: a length, or a percentage of the viewport's `extent` (its
  // width for rx, its height for ry). Nothing (`auto`) when it is absent, negative or unread.
  static std::optional<double> corner_radius(const std::optional<std::string>& written, double extent) {
    if (!written) return std::nullopt;
    const std::string_view t = trim_unicode_white_space(*written);
    std::optional<double> radius;
    if (t.ends_with('%')) {
      if (auto share = xml::parse_decimal_f64(t.substr(0, t.size() - 1))) radius = *share * extent / 100;
    } else {
      radius = svg_length_in_user_units(t);
    }
    if (!radius || !std::isfinite(*radius) || *radius < 0) return std::nullopt;
    return radius;
  }

  // The corner radii of a rect as SVG resolves them: a radius that is auto takes the other
  // one (both auto: square corners), and each is at most half its side. Square corners
  // when either comes to 0.
  std::pair<double, double> corner_radii(const ShapeAttributes& a, double w, double h) const {
    std::optional<double> rx = corner_radius(a.rx, geometry_.width), ry = corner_radius(a.ry, geometry_.height);
    if (!rx) rx = ry;
    if (!ry) ry = rx;
    if (!rx) return {0, 0};
    const double used_x = std::min(*rx, w / 2), used_y = std::min(*ry, h / 2);
    if (!(used_x > 0 && used_y > 0)) return {0, 0};
    return {used_x, used_y};
  }

  Status add_rect(const ShapeAttributes& a, const Transform& m) {
    const auto [x, y, w, h] = a.numbers;
    if (!(w > 0 && h > 0)) return ok_status();
    LQ_ASSIGN_OR_RETURN(const Gradients gradients, bind_paints(a, SvgBox{x, y, w, h}, m));
    const std::pair<double, double> radii = corner_radii(a, w, h);
    const double rx = radii.first, ry = radii.second;
    if (m[0] > 0 && m[3] > 0 && std::fabs(m[1]) < kAxisEpsilon && std::fabs(m[2]) < kAxisEpsilon) {
      LQ_TRY(take_points(rx > 0 ? 9 : 1));
      LQ_ASSIGN_OR_RETURN(SvgStrokeForm form, drawn_stroke_form(a, m));
      const auto [cx, cy] = svg_matrix_apply(m, x, y);
      geometry_.entities.push_back(
          with_fill_opacity(SvgRect{layer_, cx, cy, m[0] * w, m[3] * h, a.stroke.color, a.fill.color,
                                    drawn_stroke_width(a, m), gradients.stroke, gradients.fill},
                            a));
      auto& rect = std::get<SvgRect>(geometry_.entities.back());
      rect.rx = m[0] * rx;
      rect.ry = m[3] * ry;
      rect.stroke_form = std::move(form);
      return ok_status();
    }
    if (rx > 0) {
      // Under rotation or skew the outline is the path of its sides and quarter arcs.
      OutlineData d;
      d.command('M').num(x + rx).num(y).command('H').num(x + w - rx).arc(rx, ry, false, true, x + w, y + ry);
      d.command('V').num(y + h - ry).arc(rx, ry, false, true, x + w - rx, y + h);
      d.command('H').num(x + rx).arc(rx, ry, false, true, x, y + h - ry);
      d.command('V').num(y + ry).arc(rx, ry, false, true, x + rx, y);
      ShapeAttributes outline = a;
      outline.data = d.close();
      return add_path(outline, m);
    }
    LQ_TRY(take_points(5));
    LQ_ASSIGN_OR_RETURN(SvgStrokeForm form, drawn_stroke_form(a, m));
    return add_polyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, true, a, m, gradients,
                        std::move(form));
  }

  Status add_circle(const ShapeAttributes& a, const Transform& m) {
    const double r = a.numbers[0], cx = a.numbers[1], cy = a.numbers[2];
    if (!(r > 0)) return ok_status();
    LQ_ASSIGN_OR_RETURN(const Gradients gradients, bind_paints(a, SvgBox{cx - r, cy - r, 2 * r, 2 * r}, m));
    if (std::fabs(m[1]) < kAxisEpsilon && std::fabs(m[2]) < kAxisEpsilon &&
        std::fabs(std::fabs(m[0]) - std::fabs(m[3])) < kUniformScaleEpsilon) {
      LQ_TRY(take_points(1));
      LQ_ASSIGN_OR_RETURN(SvgStrokeForm form, drawn_stroke_form(a, m));
      const auto [x, y] = svg_matrix_apply(m, cx, cy);
      geometry_.entities.push_back(
          with_fill_opacity(SvgCircle{layer_, x, y, std::fabs(m[0]) * r, a.stroke.color, a.fill.color,
                                      drawn_stroke_width(a, m), gradients.stroke, gradients.fill},
                            a));
      std::get<SvgCircle>(geometry_.entities.back()).stroke_form = std::move(form);
      return ok_status();
    }
    LQ_TRY(take_points(kCircleSegments + 1));
    std::vector<std::pair<double, double>> points;
    points.reserve(kCircleSegments + 1);
    for (int k = 0; k <= kCircleSegments; ++k) {
      const double theta = 2 * std::numbers::pi * k / kCircleSegments;
      points.emplace_back(cx + r * std::cos(theta), cy + r * std::sin(theta));
    }
    LQ_ASSIGN_OR_RETURN(SvgStrokeForm form, drawn_stroke_form(a, m));
    return add_polyline(std::move(points), true, a, m, gradients, std::move(form));
  }

  // An ellipse is the path of its outline, two arcs; a circle when its radii are equal. A
  // radius that is `auto` is the other one; one that is not above 0 draws nothing. A dashed
  // outline starts where SVG starts an ellipse's dashes, at its right end, and runs on
  // clockwise.
  Status add_ellipse(const ShapeAttributes& a, const Transform& m) {
    double rx = a.numbers[0], ry = a.numbers[1];
    if (std::isnan(rx)) rx = ry;
    if (std::isnan(ry)) ry = rx;
    if (!(rx > 0 && ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return ok_status();
    const double cx = a.numbers[2], cy = a.numbers[3];
    ShapeAttributes outline = a;
    if (rx == ry) {
      outline.numbers = {rx, cx, cy, 0};
      return add_circle(outline, m);
    }
    const bool dashed = a.stroke_form.dashes != nullptr;
    const double side = dashed ? rx : -rx;
    OutlineData d;
    d.command('M').num(cx + side).num(cy);
    d.arc(rx, ry, true, dashed, cx - side, cy).arc(rx, ry, true, dashed, cx + side, cy);
    outline.data = d.close();
    return add_path(outline, m);
  }

  // A length of a viewport's `extent` (its width for x, its height for y): a length in user
  // units or a percentage. Nothing when it is neither (`auto` included).
  static std::optional<double> viewport_length(std::string_view written, double extent) {
    const std::string_view t = trim_unicode_white_space(written);
    if (!t.ends_with('%')) return svg_length_in_user_units(t);
    const std::optional<double> share = xml::parse_decimal_f64(t.substr(0, t.size() - 1));
    if (!share || !std::isfinite(*share * extent)) return std::nullopt;
    return *share * extent / 100;
  }

  // An `image` draws the PNG or JPEG picture its data URI holds, fitted into its box (x, y,
  // width and height; a missing width or height follows the picture's shape, both missing
  // are its size in pixels, one user unit each) as preserveAspectRatio asks. `href` wins
  // over `xlink:href`. A picture that is not embedded, or whose pixels pass the limits, is
  // counted and left out.
  Status add_image(const xml::XmlTag& tag, const InheritedPaint& parent) {
    std::optional<std::string> href, linked, width, height;
    double x = 0, y = 0;
    std::string aspect;
    Transform transform = kIdentity;
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      std::string value = xml::attr_value_text(item->attr);
      if (key == "href") {
        href = std::move(value);
      } else if (local_key(key) == "href") {
        linked = std::move(value);
      } else if (key == "x" || key == "y") {
        (key == "x" ? x : y) = viewport_length(value, key == "x" ? geometry_.width : geometry_.height).value_or(0);
      } else if (key == "width" || key == "height") {
        (key == "width" ? width : height) = std::move(value);
      } else if (key == "preserveaspectratio") {
        aspect = ascii_lower(value);
      } else if (key == "transform") {
        transform = parse_svg_transform(value);
      }
    }
    if (!href) href = std::move(linked);
    if (!href || trim_unicode_white_space(*href).empty()) return ok_status();
    const double opacity = std::min(own_paint(tag, parent, sheet_style(tag), servers_).group_opacity, 1.0);
    // A missing (or `auto`) width or height is NaN until the picture's shape gives it.
    constexpr double kAuto = std::numeric_limits<double>::quiet_NaN();
    double view_w = width ? viewport_length(*width, geometry_.width).value_or(kAuto) : kAuto;
    double view_h = height ? viewport_length(*height, geometry_.height).value_or(kAuto) : kAuto;
    // Only a box of some size at some opacity draws anything.
    if (!(view_w > 0 || std::isnan(view_w)) || !(view_h > 0 || std::isnan(view_h)) || !(opacity > 0)) {
      return ok_status();
    }
    LQ_TRY(charge(href->size()));
    std::optional<SvgPicture> picture = read_svg_picture(*href, kMaxSvgImagePixels);
    if (!picture) {
      ++geometry_.images_not_pictures;
      return ok_status();
    }
    if (picture->notice) geometry_.picture_notices.push_back(std::move(*picture->notice));
    const std::uint64_t pixels = std::uint64_t{picture->width} * picture->height;
    if (pixels > kMaxSvgImagePixels || pixels > kMaxSvgPageImagePixels - image_pixels_) {
      ++geometry_.images_too_large;
      return ok_status();
    }
    image_pixels_ += pixels;
    const double pw = picture->width, ph = picture->height;
    if (std::isnan(view_w)) view_w = std::isnan(view_h) ? pw : view_h * pw / ph;
    if (std::isnan(view_h)) view_h = view_w * ph / pw;
    const ViewBoxFit fit = fit_view_box(aspect, pw, ph, view_w, view_h);
    const double drawn_w = pw * fit.sx, drawn_h = ph * fit.sy;
    if (!(drawn_w > 0 && drawn_h > 0) || !std::isfinite(drawn_w) || !std::isfinite(drawn_h)) return ok_status();
    SvgImage image;
    image.before = geometry_.entities.size();
    image.x = x + fit.ax * (view_w - drawn_w);
    image.y = y + fit.ay * (view_h - drawn_h);
    image.width = drawn_w;
    image.height = drawn_h;
    image.transform = svg_matrix_multiply(matrix_, transform);
    image.opacity = opacity;
    image.orientation = picture->orientation;
    // A sliced picture is larger than its box on one side (not by rounding).
    constexpr double kOverflow = 1 + 1e-9;
    if (drawn_w > view_w * kOverflow || drawn_h > view_h * kOverflow)
      image.clip = std::array<double, 4>{x, y, view_w, view_h};
    // The entity and the page's node each hold the data URI.
    LQ_TRY(charge(2 * picture->href.size() + sizeof(SvgImage) + sizeof(Node)));
    image.href = std::make_shared<const std::string>(std::move(picture->href));
    const Transform drawn_in = image.transform;
    geometry_.images.push_back(std::move(image));
    if (!asks_for_clip(tag)) return ok_status();
    const std::optional<ClipRef> clip = clip_reference(tag, sheet_style(tag));
    return clip ? clip_entities(*clip, {geometry_.entities.size(), geometry_.images.size() - 1}, drawn_in)
                : ok_status();
  }

  Status add_path(const ShapeAttributes& a, const Transform& m) {
    if (!a.data || a.data->empty()) return ok_status();
    auto subpaths = parse_svg_path_data_bounded(*a.data, limits_.max_points - points_);
    if (!subpaths) return points_error();
    // The box of the whole path, all its subpaths together.
    std::optional<SvgBox> box;
    for (const SvgSubpath& subpath : *subpaths) {
      const std::optional<SvgBox> own = box_of(subpath.points);
      if (!own) continue;
      if (!box) {
        box = own;
        continue;
      }
      const double x0 = std::min(box->x, own->x), y0 = std::min(box->y, own->y);
      const double x1 = std::max(box->x + box->width, own->x + own->width);
      const double y1 = std::max(box->y + box->height, own->y + own->height);
      box = SvgBox{x0, y0, x1 - x0, y1 - y0};
    }
    LQ_ASSIGN_OR_RETURN(const Gradients gradients, bind_paints(a, box, m));
    // The subpaths are one outline: the first drawn one starts it, the others join it. They
    // share one scaled dash list; each counts its own copy.
    const SvgStrokeForm form = scaled_stroke_form(a, m);
    bool joined = false;
    for (SvgSubpath& subpath : *subpaths) {
      if (subpath.points.empty()) continue;
      LQ_TRY(take_points(subpath.points.size()));
      LQ_TRY(count_dashes(a));
      LQ_TRY(add_polyline(std::move(subpath.points), subpath.closed, a, m, gradients, form, joined));
      joined = true;
    }
    return ok_status();
  }

  Status add_point_list(const ShapeAttributes& a, const Transform& m, bool closed) {
    if (!a.data) return ok_status();
    const std::vector<double> numbers = number_list(*a.data);
    if (numbers.size() < 2) return ok_status();
    LQ_TRY(take_points(numbers.size() / 2));
    std::vector<std::pair<double, double>> points;
    points.reserve(numbers.size() / 2);
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) points.emplace_back(numbers[i], numbers[i + 1]);
    LQ_ASSIGN_OR_RETURN(const Gradients gradients, bind_paints(a, box_of(points), m));
    LQ_ASSIGN_OR_RETURN(SvgStrokeForm form, drawn_stroke_form(a, m));
    return add_polyline(std::move(points), closed, a, m, gradients, std::move(form));
  }

  // Where what an element draws starts: its first entity and its first picture.
  struct DrawnFrom {
    std::size_t entity = 0, image = 0;
  };

  // A clip an element asks for (clip-path): the clipPath's id, where what it draws starts and
  // its user space. Drawn when the element ends.
  struct PendingClip {
    ClipRef id;
    DrawnFrom first;
    Transform matrix = kIdentity;
  };

  // What a clipPath element holds: its shapes' outlines in its own content space (each
  // shape's transform applied), whether that space is the clipped element's bounding box
  // (clipPathUnits="objectBoundingBox") and the element's own transform.
  struct ClipContent {
    bool bounding_box = false;
    Transform transform = kIdentity;
    struct Part {
      std::vector<SvgSubpath> subpaths;
      bool even_odd = false;  // its clip-rule
    };
    std::vector<Part> parts;
  };

  // The clipPath element `id` names (nothing when it names none). Its rect, circle, ellipse,
  // path, polygon and polyline children are read (a rect's corners square), each with its
  // clip-rule, which it inherits from the clipPath; hidden ones (display none) and other
  // content are passed over. Its events and points count against the budgets each time a
  // clip is drawn, as a `use` copy's do.
  Result<std::optional<ClipContent>> read_clip_content(const std::string& id) {
    index_ids();
    const auto found = ids_.find(id);
    if (found == ids_.end()) return std::optional<ClipContent>{};
    const auto [start, end] = found->second;
    xml::XmlReader reader(text_.substr(start, end - start), reader_options());
    auto first = reader.next();
    if (!first.ok() || (first->kind != xml::XmlEventKind::Start && first->kind != xml::XmlEventKind::Empty) ||
        ascii_lower(first->tag.local_name()) != "clippath") {
      return std::optional<ClipContent>{};
    }
    ClipContent content;
    xml::XmlAttrIter it = first->tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string key = ascii_lower(item->attr.key);
      const std::string value = xml::attr_value_text(item->attr);
      if (key == "clippathunits") content.bounding_box = trim_unicode_white_space(value) == "objectBoundingBox";
      if (key == "transform") content.transform = parse_svg_transform(value);
    }
    const bool rule = clip_rule_of(first->tag, sheet_style(first->tag), false);
    if (first->kind == xml::XmlEventKind::Empty) return std::optional<ClipContent>(std::move(content));
    const std::size_t child_depth = reader.depth() + 1;
    for (;;) {
      auto next = reader.next();
      if (!next.ok() || next->kind == xml::XmlEventKind::Eof) break;
      const xml::XmlEvent& ev = *next;
      if (++events_ > limits_.max_events) return events_error();
      if (ev.kind != xml::XmlEventKind::Start && ev.kind != xml::XmlEventKind::Empty) continue;
      if (reader.depth() + (ev.kind == xml::XmlEventKind::Empty ? 1 : 0) != child_depth) continue;
      if (is_use_element(ev.tag.name)) {
        LQ_TRY(add_clip_use(content, ev.tag, rule));
        continue;
      }
      LQ_TRY(add_clip_part(content, ev.tag, kIdentity, rule));
    }
    return std::optional<ClipContent>(std::move(content));
  }

  // One shape of a clipPath as a part of its content, under `outer` (a use's placement) and
  // the shape's own transform; a hidden shape or another element adds nothing.
  Status add_clip_part(ClipContent& content, const xml::XmlTag& tag, const Transform& outer, bool rule) {
    const Element element = element_of(tag.name);
    if (element == Element::Other || element == Element::G || element == Element::Svg) return ok_status();
    const SvgStyle sheet = sheet_style(tag);
    if (!displayed(tag, sheet)) return ok_status();
    const ShapeAttributes a = read_shape_attributes(element, tag, InheritedPaint{}, {}, servers_);
    std::vector<SvgSubpath> part;
    const auto [n0, n1, n2, n3] = a.numbers;
    const auto ring = [&part](double cx, double cy, double rx, double ry) {
      SvgSubpath ellipse{{}, true};
      for (int k = 0; k <= kCircleSegments; ++k) {
        const double theta = 2 * std::numbers::pi * k / kCircleSegments;
        ellipse.points.emplace_back(cx + rx * std::cos(theta), cy + ry * std::sin(theta));
      }
      part.push_back(std::move(ellipse));
    };
    if (element == Element::Rect && n2 > 0 && n3 > 0) {
      part.push_back({{{n0, n1}, {n0 + n2, n1}, {n0 + n2, n1 + n3}, {n0, n1 + n3}, {n0, n1}}, true});
    } else if (element == Element::Circle && n0 > 0) {
      ring(n1, n2, n0, n0);
    } else if (element == Element::Ellipse) {
      const double rx = std::isnan(n0) ? n1 : n0, ry = std::isnan(n1) ? n0 : n1;
      if (rx > 0 && ry > 0) ring(n2, n3, rx, ry);
    } else if (element == Element::Path && a.data) {
      auto subpaths = parse_svg_path_data_bounded(*a.data, limits_.max_points - points_);
      if (!subpaths) return points_error();
      part = std::move(*subpaths);
    } else if ((element == Element::Polygon || element == Element::Polyline) && a.data) {
      const std::vector<double> numbers = number_list(*a.data);
      SvgSubpath outline{{}, true};
      for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) outline.points.emplace_back(numbers[i], numbers[i + 1]);
      part.push_back(std::move(outline));
    }
    const Transform to_content = svg_matrix_multiply(outer, a.transform);
    std::uint64_t count = 0;
    for (SvgSubpath& subpath : part) {
      count += subpath.points.size();
      for (auto& [x, y] : subpath.points) std::tie(x, y) = svg_matrix_apply(to_content, x, y);
    }
    if (count == 0) return ok_status();
    LQ_TRY(take_points(count));
    content.parts.push_back({std::move(part), clip_rule_of(tag, sheet, rule)});
    return ok_status();
  }

  // A use inside a clipPath clips as the shape it uses: that shape (not a group or a symbol,
  // as a clip path holds shapes only) placed by the use's transform and its x and y, its
  // clip-rule the use's when it gives none.
  Status add_clip_use(ClipContent& content, const xml::XmlTag& use, bool rule) {
    const SvgStyle use_sheet = sheet_style(use);
    if (!displayed(use, use_sheet)) return ok_status();
    const UsePlacement placement = use_placement(use);
    const std::string& href = placement.href;
    if (href.size() < 2 || href[0] != '#') return ok_status();
    index_ids();
    const auto found = ids_.find(href.substr(1));
    if (found == ids_.end()) return ok_status();
    const auto [start, end] = found->second;
    xml::XmlReader reader(text_.substr(start, end - start), reader_options());
    auto first = reader.next();
    if (!first.ok() || !first->is_tag()) return ok_status();
    if (++events_ > limits_.max_events) return events_error();
    const Transform outer = svg_matrix_multiply(placement.transform, Transform{1, 0, 0, 1, placement.x, placement.y});
    return add_clip_part(content, first->tag, outer, clip_rule_of(use, use_sheet, rule));
  }

  // The content of the clipPath `ref` names, as read_clip_content reads it. What a style
  // sheet's rule names is read once and kept, so that every element the rule styles costs no
  // more than its share of the budgets, which it is charged as a clip read again is.
  Result<std::optional<ClipContent>> clip_content(const ClipRef& ref) {
    if (!ref.from_sheet) return read_clip_content(*ref.id);
    if (const auto kept = sheet_clips_.find(ref.id.get()); kept != sheet_clips_.end()) {
      const auto& [content, events] = kept->second;
      if (events > limits_.max_events - events_) return events_error();
      events_ += events;
      if (content) {
        for (const ClipContent::Part& part : content->parts) {
          std::uint64_t count = 0;
          for (const SvgSubpath& subpath : part.subpaths) count += subpath.points.size();
          LQ_TRY(take_points(count));
        }
      }
      return content;
    }
    const std::uint64_t events_before = events_;
    LQ_ASSIGN_OR_RETURN(std::optional<ClipContent> content, read_clip_content(*ref.id));
    sheet_clips_.emplace(ref.id.get(), std::make_pair(content, events_ - events_before));
    return content;
  }

  // The box of what was drawn from `first` on (entities and pictures), in the user space
  // that `m` maps to the page; nothing under a degenerate transform. A text's box is the one
  // the sans face sets it in, a picture's the box it is fitted into.
  std::optional<SvgBox> drawn_box(DrawnFrom first, const Transform& m) const {
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return std::nullopt;
    const Transform inverse{m[3] / det,
                            -m[1] / det,
                            -m[2] / det,
                            m[0] / det,
                            (m[2] * m[5] - m[3] * m[4]) / det,
                            (m[1] * m[4] - m[0] * m[5]) / det};
    std::vector<std::pair<double, double>> points;
    const auto corner = [&](double x, double y) { points.push_back(svg_matrix_apply(inverse, x, y)); };
    for (std::size_t i = first.entity; i < geometry_.entities.size(); ++i) {
      for_each_entity_corner(geometry_.entities[i], true, corner);
    }
    for (std::size_t i = first.image; i < geometry_.images.size(); ++i) {
      const SvgImage& image = geometry_.images[i];
      const auto [x, y, w, h] = image.clip.value_or(std::array<double, 4>{image.x, image.y, image.width, image.height});
      for (const auto& [u, v] : {std::pair{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}) {
        const auto [px, py] = svg_matrix_apply(image.transform, u, v);
        corner(px, py);
      }
    }
    return box_of(points);
  }

  // What was drawn from `first` on, by an element whose user space `m` maps to the page, is
  // clipped by the clipPath `id` names (within any clip it already has). A reference to no
  // clipPath clips nothing; a bounding-box clip of nothing with an extent clips nothing.
  Status clip_entities(const ClipRef& id, DrawnFrom first, const Transform& m) {
    if ((first.entity >= geometry_.entities.size() && first.image >= geometry_.images.size()) ||
        geometry_.clips.size() >= std::numeric_limits<std::uint32_t>::max()) {
      return ok_status();
    }
    LQ_ASSIGN_OR_RETURN(std::optional<ClipContent> content, clip_content(id));
    if (!content) return ok_status();
    Transform to_page = m;
    if (content->bounding_box) {
      const std::optional<SvgBox> box = drawn_box(first, m);
      if (!box || !(box->width > 0) || !(box->height > 0)) return ok_status();
      to_page = svg_matrix_multiply(m, Transform{box->width, 0, 0, box->height, box->x, box->y});
    }
    to_page = svg_matrix_multiply(to_page, content->transform);
    SvgClip clip;
    for (ClipContent::Part& part : content->parts) {
      SvgClipPart outline{{}, part.even_odd};
      for (SvgSubpath& subpath : part.subpaths) {
        for (auto& [x, y] : subpath.points) std::tie(x, y) = svg_matrix_apply(to_page, x, y);
        outline.subpaths.push_back(std::move(subpath.points));
      }
      clip.parts.push_back(std::move(outline));
    }
    LQ_TRY(charge(sizeof(SvgClip) + sizeof(ClipPath)));
    geometry_.clips.push_back(std::move(clip));
    const auto index = static_cast<std::uint32_t>(geometry_.clips.size());
    for (std::size_t i = first.entity; i < geometry_.entities.size(); ++i) {
      clip_within(index, std::visit([](auto& e) -> std::uint32_t& { return e.clip; }, geometry_.entities[i]));
    }
    for (std::size_t i = first.image; i < geometry_.images.size(); ++i) clip_within(index, geometry_.images[i].region);
    return ok_status();
  }

  // Puts what is drawn in region `own` (0: none) within region `index` as well: the
  // outermost region of its chain gets `index` as parent (parents always come later, so a
  // chain never returns to itself).
  void clip_within(std::uint32_t index, std::uint32_t& own) {
    if (own == 0) {
      own = index;
      return;
    }
    std::uint32_t top = own;
    while (geometry_.clips[top - 1].parent != 0) top = geometry_.clips[top - 1].parent;
    if (top != index) geometry_.clips[top - 1].parent = index;
  }

  // Whether the element may be hidden: it names a display, or a style sheet gives some.
  bool may_hide(const xml::XmlEvent& ev) const {
    return sheet_.has_display() || ev.raw.find("display") != std::string_view::npos;
  }

  // Whether the tag may ask for a clip: it names one, or a style sheet gives some.
  bool asks_for_clip(const xml::XmlTag& tag) const {
    return sheet_.has_clips() || tag.attributes.find("clip-path") != std::string_view::npos;
  }

  // The clip the tag asks for, of what it draws from now on in user space `m`.
  std::optional<PendingClip> pending_clip(const xml::XmlTag& tag, const Transform& m) const {
    if (!asks_for_clip(tag)) return std::nullopt;
    std::optional<ClipRef> ref = clip_reference(tag, sheet_style(tag));
    if (!ref) return std::nullopt;
    return PendingClip{std::move(*ref), {geometry_.entities.size(), geometry_.images.size()}, m};
  }

  Status finish_clip(std::optional<PendingClip> pending) {
    return pending ? clip_entities(pending->id, pending->first, pending->matrix) : ok_status();
  }

  SvgReadLimits limits_;
  std::string_view text_;
  xml::XmlReader reader_;
  std::uint64_t events_ = 0;
  bool ids_indexed_ = false;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> ids_;
  // The clipPaths the style sheets' rules name, as read the first time, with the events
  // that reading counted.
  std::unordered_map<const std::string*, std::pair<std::optional<ClipContent>, std::uint64_t>> sheet_clips_;
  std::vector<std::string_view> active_uses_;  // the ids being drawn through `use`, outermost first
  SvgGeometry geometry_;
  std::uint64_t points_ = 0;
  std::uint64_t image_pixels_ = 0;  // of the pictures drawn so far
  ConversionBudget budget_;
  SvgLayer layer_{std::string(kDefaultLayer)};
  Transform matrix_ = kIdentity;
  std::vector<SvgLayer> saved_layers_;
  std::vector<Transform> saved_matrices_;
  // The clip of each open group or `svg` (beside saved_layers_), and that of the open text.
  std::vector<std::optional<PendingClip>> group_clips_;
  std::optional<PendingClip> text_clip_;
  std::optional<TextRecord> text_record_;
  // The path of the open textPath and where its text starts on it.
  struct OpenTextPath {
    PathWalk walk;
    double offset = 0;
  };
  std::optional<OpenTextPath> text_path_;
  // For each open tspan, whether it is a shifted span whose size and fill are restored when
  // it ends; and those to restore, innermost last.
  std::vector<bool> span_opened_;
  struct SpanRestore {
    double font_size = kDefaultFontSize;
    PaintSlot fill;
    SvgFontFace face;
  };
  std::vector<SpanRestore> span_restores_;
  bool root_read_ = false;  // the outermost `svg` element has set the page
  SvgStyleSheet sheet_;
  SvgPaintServers servers_;
  SvgFilters filters_;
  // The shadows of the elements open (their levels, counted from the document's root),
  // each over the entities from `first` on.
  struct OpenShadow {
    std::size_t level = 0;
    SvgGeometry::Shadow shadow;
    bool own_colour = false;  // each entity's shadow in its own paint
  };
  std::vector<OpenShadow> open_shadows_;
  std::vector<OpenMask> open_masks_;
  // Masks read inside masks, and whether the element read as a drawn root is a mask.
  static constexpr std::size_t kMaxMaskDepth = 4;
  std::size_t mask_depth_ = 0;
  bool mask_root_ = false;
  InheritedPaint paint_;                // what the open element passes on
  std::vector<InheritedPaint> paints_;  // that of each enclosing open element
  bool preserve_space_ = false;         // xml:space="preserve" holds for the open element
  std::vector<bool> spaces_;            // that of each enclosing open element
};

}  // namespace

SvgLayer::SvgLayer() {
  static const std::shared_ptr<const std::string> kDefault = std::make_shared<const std::string>(kDefaultLayer);
  name_ = kDefault;
}
SvgLayer::SvgLayer(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}

Result<SvgGeometry> read_svg_geometry(std::string_view text, const SvgReadLimits& limits) {
  return SvgGeometryReader(text, limits).run();
}

}  // namespace lq
