// Presentation and drawing styles: lengths, the text and graphic property sets, style
// inheritance, page layouts and master pages, and the shape record read from an element.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "odf/odp_internal.hpp"
#include "svg/geometry/svg_transform.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// Turns the attributes of style and shape elements into records measured in points, and works out
// what a named style finally means. parse_odp_style_props reads one property element into optional
// fields, store_odp_style files the result by name, and resolve_odp_style later merges a style
// over its ancestors, so a field nobody set has to stay unset until then. parse_odp_shape reads a
// shape's box, outline and transform. An unusable font size or stroke width is skipped, while an
// unusable length in a shape's geometry is an error. The tables belong to the caller and must be
// filled before anything is looked up in them.
constexpr std::size_t kMaxOdpStyleChain = 32;
constexpr double kMaxOdpCoordinate = 10000000;

Stroke round_stroke(std::string color, double width) {
  Stroke stroke;
  stroke.paint = PaintSolid{std::move(color), 1};
  stroke.width = width;
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Round;
  stroke.miter_limit = 4;
  return stroke;
}

// Takes the word "bold" in any case or a number from 600 to 65535, so "700" is bold and "500" is
// not. The caller stores a false result too, which lets a style switch off the bold of its parent.
bool parse_font_weight_bold(std::string_view value) {
  if (equals_ascii_ci(value, "bold")) return true;
  const std::optional<std::uint64_t> number = parse_odf_u64(value);
  return number && *number >= 600 && *number <= 65535;
}

// Sets a field only when its attribute is present and usable. A field left unset lets the parent's
// value through when the styles are merged.
void read_text_set(const xml::XmlTag& tag, OdpStyleProps& props) {
  // The else hangs on the attribute being present, not on its value: an empty font-name sets
  // nothing and still keeps font-family from being read.
  if (auto name = xml::attr_local(tag, "font-name")) {
    if (!name->empty()) props.font_family = std::move(*name);
  } else if (auto family = xml::attr_local(tag, "font-family")) {
    if (!family->empty()) props.font_family = std::move(*family);
  }
  if (const auto size = xml::attr_local(tag, "font-size")) {
    const std::optional<double> points = parse_odf_length(*size);
    // A size outside 1 to 512 points is treated as not given, so the inherited size applies.
    if (points && *points >= 1 && *points <= 512) props.font_size = points;
  }
  if (const auto color = xml::attr_local(tag, "color")) props.text_color = xml::attr_hex_color(*color, "#111827");
  if (const auto weight = xml::attr_local(tag, "font-weight")) props.bold = parse_font_weight_bold(*weight);
  // Any value but "normal" counts as italic, "oblique" included.
  if (const auto style = xml::attr_local(tag, "font-style")) props.italic = !equals_ascii_ci(*style, "normal");
}

void read_graphic_set(const xml::XmlTag& tag, OdpStyleProps& props) {
  const std::optional<std::string> fill = xml::attr_local(tag, "fill");
  // A fill of another kind stores false rather than nothing, so a style with a solid fill turns
  // off the gradient of its parent in the merge.
  if (fill) props.fill_gradient = *fill == "gradient";
  if (auto name = xml::attr_local(tag, "fill-gradient-name")) props.gradient_name = std::move(*name);
  if (auto name = xml::attr_local(tag, "opacity-name")) props.opacity_name = std::move(*name);
  if (const auto text = xml::attr_local(tag, "opacity")) {
    // The percent sign is optional: "45%" and "45" both give 0.45, and "150%" is clamped to 1.
    std::string_view value = trim_unicode_white_space(*text);
    if (value.ends_with('%')) value.remove_suffix(1);
    const std::optional<double> percent = xml::parse_decimal_f64(trim_unicode_white_space(value));
    if (percent && std::isfinite(*percent)) props.fill_opacity = std::clamp(*percent / 100, 0.0, 1.0);
  }
  // A fill of "none" wins over a fill-color on the same element; without this order the leftover
  // colour would paint the shape.
  if (fill && equals_ascii_ci(*fill, "none")) {
    props.fill = PaintNone{};
  } else if (const auto color = xml::attr_local(tag, "fill-color")) {
    props.fill = PaintSolid{xml::attr_hex_color(*color, "#ffffff"), 1};
  }
  if (const std::optional<std::string> stroke = xml::attr_local(tag, "stroke")) {
    props.stroke_drawn = !equals_ascii_ci(*stroke, "none");
  }
  if (const auto color = xml::attr_local(tag, "stroke-color")) {
    props.stroke_color = xml::attr_hex_color(*color, "#1f2937");
  }
  if (const auto text = xml::attr_local(tag, "stroke-width")) {
    const std::optional<double> parsed = parse_odf_length(*text);
    // Zero is accepted on purpose of the range test: odp_outline draws it as a hairline, which is
    // not the same as no outline.
    if (parsed && *parsed >= 0 && *parsed <= 512) props.stroke_width = *parsed;
  }
}

// Reads a length in points, with the default for an absent attribute. Text that does not parse is
// an error here, not a reason to use the default.
Result<double> read_odp_length_attr(const xml::XmlTag& tag, std::string_view name, double default_value) {
  double value = default_value;
  if (const auto text = xml::attr_local(tag, name)) {
    const std::optional<double> parsed = parse_odf_length(*text);
    if (!parsed) {
      return ConvertError::invalid("ODP shape geometry " + std::string(name) + " has an invalid unit or number");
    }
    value = *parsed;
  }
  // The default passes through this test as well. A line's x2 defaults to x plus width, so two
  // values of 8000000, each allowed alone, add up to 16000000 and are refused.
  if (!std::isfinite(value) || std::fabs(value) > kMaxOdpCoordinate) {
    return ConvertError::invalid("ODP shape " + std::string(name) + " has invalid geometry");
  }
  return value;
}

}  // namespace

// Converts a length to points: "2.54cm" and "1in" give 72, "4px" gives 3. A number without a unit
// is taken as points. The result can be negative, and callers apply their own range.
std::optional<double> parse_odf_length(std::string_view text) {
  const std::string lower = ascii_lower(trim_unicode_white_space(text));
  std::string_view number = lower;
  double factor = 1;
  // The units looked for are two letters long. The size test keeps the subtraction below from
  // wrapping on a text such as "5".
  if (lower.size() >= 2) {
    const std::string_view unit = std::string_view(lower).substr(lower.size() - 2);
    bool known = true;
    if (unit == "pt")
      factor = 1;
    else if (unit == "px")
      factor = 0.75;
    else if (unit == "in")
      factor = 72;
    else if (unit == "cm")
      factor = 72 / 2.54;
    else if (unit == "mm")
      factor = 72 / 25.4;
    else if (unit == "pc")
      factor = 12;
    else
      known = false;
    // The trim allows a space between number and unit, as in "2 cm". An unknown ending stays in
    // the text and is left to the number parser.
    if (known) number = trim_unicode_white_space(number.substr(0, number.size() - 2));
  }
  const std::optional<double> value = xml::parse_decimal_f64(number);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return *value * factor;
}

// Lays source over target, field by field. The test is whether a field is set, so false, 0 and a
// fill of none override too. A field added to OdpStyleProps must be added here as well, or it will
// be lost in inheritance.
void merge_odp_style_props(OdpStyleProps& target, const OdpStyleProps& source) {
  if (source.font_size) target.font_size = source.font_size;
  if (source.fill) target.fill = source.fill;
  if (source.stroke_drawn) target.stroke_drawn = source.stroke_drawn;
  if (source.stroke_color) target.stroke_color = source.stroke_color;
  if (source.stroke_width) target.stroke_width = source.stroke_width;
  if (source.font_family) target.font_family = source.font_family;
  if (source.text_color) target.text_color = source.text_color;
  if (source.bold) target.bold = source.bold;
  if (source.italic) target.italic = source.italic;
  if (source.fill_gradient) target.fill_gradient = source.fill_gradient;
  if (source.gradient_name) target.gradient_name = source.gradient_name;
  if (source.fill_opacity) target.fill_opacity = source.fill_opacity;
  if (source.opacity_name) target.opacity_name = source.opacity_name;
}

// Points: 0.0035cm, a tenth of a point.
constexpr double kOdpFinestStroke = 0.1;

// An outline with no word on whether it is drawn counts as drawn, black and of width 0. A caller
// that must tell "nothing said" from "drawn" asks odp_outline_unset first.
Stroke odp_outline(const OdpStyleProps& props) {
  if (!props.stroke_drawn.value_or(true)) return Stroke{};
  const double width = props.stroke_width.value_or(0);
  Stroke stroke = round_stroke(props.stroke_color.value_or("#000000"), width);
  // Width 0 is a hairline: the thinnest line the device draws, at any scale. So is a width
  // finer than a device could show (drawing stencils give 0.001cm outlines): an office suite
  // draws such a line a device pixel wide, never fainter.
  if (width < kOdpFinestStroke) {
    // A width of 0.001cm parses to about 0.028 points and ends up here, while 0.01cm, about 0.28
    // points, keeps its own width.
    stroke.width = 1;
    stroke.non_scaling = true;
  }
  return stroke;
}

// A stroke of "none" is a setting too, stored as stroke_drawn false, so it makes this return
// false.
bool odp_outline_unset(const OdpStyleProps& props) {
  return !props.stroke_drawn && !props.stroke_color && !props.stroke_width;
}

// The two sets fill separate fields, so a caller can merge a style's text and graphic properties
// in either order.
OdpStyleProps parse_odp_style_props(const xml::XmlTag& tag, OdpPropertySet set) {
  OdpStyleProps props;
  if (set == OdpPropertySet::Text) {
    read_text_set(tag, props);
  } else {
    read_graphic_set(tag, props);
  }
  return props;
}

// Collects the names from the style up to its farthest ancestor, then merges them in the opposite
// order so the nearest style wins. The chain holds pointers to the name and into the table, so
// neither may change during the call.
OdpStyleProps resolve_odp_style(const std::string& name, const OdpStyleTable& table) {
  std::vector<const std::string*> chain;
  const std::string* current = &name;
  // The chain is cut at 32 names, the style itself included, and what lies beyond adds nothing.
  while (chain.size() < kMaxOdpStyleChain) {
    bool seen = false;
    for (const std::string* earlier : chain) seen = seen || *earlier == *current;
    // A parent loop ends here: for A with parent B and B with parent A, the chain stops at A, B,
    // and B is merged before A.
    if (seen) break;
    chain.push_back(current);
    const auto parent = table.parents.find(*current);
    if (parent == table.parents.end()) break;
    current = &parent->second;
  }
  OdpStyleProps props;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto found = table.styles.find(**it);
    // A name without a stored style adds no properties, but its place in the chain does no harm to
    // the others.
    if (found != table.styles.end()) merge_odp_style_props(props, found->second);
  }
  return props;
}

// Files a style in one of two tables, so a paragraph style and a graphic style may share a name. A
// repeated name replaces the earlier properties whole. The limit holds for each table separately
// and is tested only for a new name; a style without a name is ignored.
Status store_odp_style(OdpStyleTables& tables, bool paragraph_family, const std::optional<std::string>& name,
                       const std::optional<std::string>& parent, const OdpStyleProps& props) {
  if (!name) return ok_status();
  OdpStyleTable& table = paragraph_family ? tables.paragraph : tables.graphic;
  auto found = table.styles.find(*name);
  if (found != table.styles.end()) {
    found->second = props;
  } else {
    if (table.styles.size() >= kMaxOdpStyles) {
      return ConvertError::limit(odf_limit_text("ODP style count exceeds ", kMaxOdpStyles));
    }
    table.styles.emplace(*name, props);
  }
  if (parent) table.parents[*name] = *parent;
  return ok_status();
}

// Follows the page to its master and the master to its layout. A break anywhere on that path falls
// back to the default size, then to the fixed sizes below.
std::pair<double, double> odp_page_size(const xml::XmlTag& page, const OdpStyleTables& tables, bool drawing) {
  if (const auto master = xml::attr_local(page, "master-page-name")) {
    const auto layout_name = tables.master_pages.find(*master);
    if (layout_name != tables.master_pages.end()) {
      const auto layout = tables.page_layouts.find(layout_name->second);
      if (layout != tables.page_layouts.end()) return layout->second;
    }
  }
  if (tables.default_page_size) return *tables.default_page_size;
  // Without any layout a drawing prints on an A4 portrait sheet (210 x 297 mm), a
  // presentation on a 16:9 slide.
  return drawing ? std::pair<double, double>{595.275590551, 841.88976378} : std::pair<double, double>{960, 540};
}

std::optional<OdpViewBox> read_odp_view_box(std::string_view text) {
  std::vector<double> v;
  std::string_view rest = text;
  for (PathToken t = next_path_token(rest); t.kind != PathToken::Kind::End; t = next_path_token(rest)) {
    if (t.kind != PathToken::Kind::Number) return std::nullopt;
    v.push_back(t.number);
    if (v.size() > 4) return std::nullopt;
  }
  // Written as "not greater than zero" so that a NaN is refused with zero and negative sizes;
  // map_odp_outline divides by both.
  if (v.size() != 4 || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return OdpViewBox{v[0], v[1], v[2], v[3]};
}

// Scales the points from the box to the shape's rectangle. With a box of 0 0 100 50 and a shape at
// x 10 of width 200, a point at x 25 lands on 10 + 25 * 2 = 60. The points are changed in place
// and then moved into the shape, so the caller's vector is used up.
void map_odp_outline(std::vector<SvgSubpath>& outline, const std::optional<OdpViewBox>& box, OdpShape& shape) {
  OdpViewBox from;
  if (box) {
    from = *box;
  } else {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const SvgSubpath& sub : outline) {
      for (const auto& [x, y] : sub.points) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    // Without any point the bounds are still inverted. The shape's outline stays empty, which
    // parse_odp_shape takes as nothing to draw.
    if (!(x1 >= x0)) return;
    // The floor keeps a flat outline from dividing by zero: on a horizontal line every y equals
    // y0, so all its points map to shape.y.
    from = {x0, y0, std::max(x1 - x0, 1e-9), std::max(y1 - y0, 1e-9)};
  }
  const double sx = shape.width / from.width, sy = shape.height / from.height;
  for (SvgSubpath& sub : outline) {
    for (auto& [x, y] : sub.points) {
      x = shape.x + (x - from.x) * sx;
      y = shape.y + (y - from.y) * sy;
    }
  }
  shape.outline = std::move(outline);
}

// Expects the name without its prefix. "custom-shape" is not in the list, and the walker tests for
// it separately.
bool is_odp_shape_element(std::string_view local) {
  return local == "rect" || local == "ellipse" || local == "circle" || local == "line" || local == "frame" ||
         local == "text-box" || local == "polygon" || local == "polyline" || local == "path" || local == "connector";
}

namespace {

constexpr std::uint64_t kMaxOutlinePoints = kMaxOdpOutlinePoints;

// An absent and a malformed box give the same result, and the outline is then fitted by its own
// bounds.
std::optional<OdpViewBox> read_view_box(const xml::XmlTag& tag) {
  const std::optional<std::string> text = xml::attr_local(tag, "viewBox");
  if (!text) return std::nullopt;
  return read_odp_view_box(*text);
}

// "x,y x,y ..." as one subpath.
std::optional<SvgSubpath> read_points(std::string_view text) {
  SvgSubpath sub;
  std::vector<double> numbers;
  for (PathToken t = next_path_token(text); t.kind != PathToken::Kind::End; t = next_path_token(text)) {
    if (t.kind != PathToken::Kind::Number) return std::nullopt;
    numbers.push_back(t.number);
    // Tested while reading, two numbers to a point, so that a long list is given up before it
    // fills memory.
    if (numbers.size() > 2 * kMaxOutlinePoints) return std::nullopt;
  }
  // A last number without a partner is dropped: "0,0 10,5 7" gives the points (0,0) and (10,5).
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) sub.points.emplace_back(numbers[i], numbers[i + 1]);
  if (sub.points.size() < 2) return std::nullopt;
  return sub;
}

// An angle of a transform function: radians, as the office suite writes them, unless a
// unit says degrees or grads.
std::optional<double> read_angle(std::string_view text) {
  const std::string lower = ascii_lower(text);
  std::string_view number = lower;
  double factor = 1;
  // "grad" must be tried before "rad", which is also its ending: "100grad" would otherwise leave
  // "100g". As it is, it gives 100 * pi / 200, a right angle.
  for (const auto& [unit, scale] : {std::pair<std::string_view, double>{"grad", std::numbers::pi / 200},
                                    {"deg", std::numbers::pi / 180},
                                    {"rad", 1.0}}) {
    if (number.ends_with(unit)) {
      number.remove_suffix(unit.size());
      factor = scale;
      break;
    }
  }
  const std::optional<double> value = xml::parse_decimal_f64(trim_unicode_white_space(number));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return *value * factor;
}

// The matrix of one transform function with its arguments, nothing when they do not fit it.
std::optional<Transform> transform_step(std::string_view name, const std::vector<std::string_view>& args) {
  const std::size_t n = args.size();
  if (name == "rotate" || name == "skewx" || name == "skewy") {
    if (n != 1) return std::nullopt;
    const std::optional<double> angle = read_angle(args[0]);
    if (!angle) return std::nullopt;
    // Positive angles turn counter-clockwise on the page, and skews lean the same way.
    if (name == "rotate") {
      const double c = std::cos(*angle), s = std::sin(*angle);
      // The entries are a, b, c, d, e, f, with x' = a*x + c*y + e and y' = b*x + d*y + f. With y
      // growing downwards, a quarter turn takes (1,0) to (0,-1), which is up on the page.
      return Transform{c, -s, s, c, 0, 0};
    }
    const double t = std::tan(*angle);
    // The tangent of a right angle comes out huge rather than infinite because of rounding, so the
    // size is tested as well.
    if (!std::isfinite(t) || std::fabs(t) > 1e6) return std::nullopt;
    return name == "skewx" ? Transform{1, 0, -t, 1, 0, 0} : Transform{1, -t, 0, 1, 0, 0};
  }
  if (name == "translate" || name == "scale") {
    if (n < 1 || n > 2) return std::nullopt;
    std::array<double, 2> v{};
    for (std::size_t i = 0; i < n; ++i) {
      const std::optional<double> value =
          name == "translate" ? parse_odf_length(args[i]) : xml::parse_decimal_f64(args[i]);
      if (!value || !std::isfinite(*value)) return std::nullopt;
      v[i] = *value;
    }
    // With one argument the second move is 0, but a single scale serves both directions:
    // "scale(2)" doubles width and height.
    if (name == "translate") return Transform{1, 0, 0, 1, v[0], n == 2 ? v[1] : 0};
    return Transform{v[0], 0, 0, n == 2 ? v[1] : v[0], 0, 0};
  }
  if (name == "matrix") {
    if (n != 6) return std::nullopt;
    Transform m{};
    for (std::size_t i = 0; i < 6; ++i) {
      // The first four entries are plain factors; the last two are a move and may carry units.
      const std::optional<double> value = i < 4 ? xml::parse_decimal_f64(args[i]) : parse_odf_length(args[i]);
      if (!value || !std::isfinite(*value)) return std::nullopt;
      m[i] = *value;
    }
    return m;
  }
  return std::nullopt;
}

}  // namespace

// Reads the whole list or nothing: one function that cannot be read voids the others too, since a
// partial product would put the shape in the wrong place.
std::optional<Transform> parse_odp_draw_transform(std::string_view text) {
  constexpr std::size_t kMaxFunctions = 64;
  Transform result = kIdentity;
  std::string_view rest = trim_unicode_white_space(text);
  for (std::size_t count = 0; !rest.empty(); ++count) {
    if (count >= kMaxFunctions) return std::nullopt;
    const std::size_t open = rest.find('(');
    const std::size_t close = rest.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    const std::string name = ascii_lower(trim_unicode_white_space(rest.substr(0, open)));
    std::vector<std::string_view> args;
    std::string_view list = rest.substr(open + 1, close - open - 1);
    while (!list.empty()) {
      const std::size_t cut = list.find_first_of(", \t\r\n");
      const std::string_view piece = list.substr(0, cut);
      if (!piece.empty()) args.push_back(piece);
      // No function takes more than six arguments, so reading stops at the seventh, and
      // transform_step refuses the count.
      if (cut == std::string_view::npos || args.size() > 6) break;
      list.remove_prefix(cut + 1);
    }
    const std::optional<Transform> step = transform_step(name, args);
    if (!step) return std::nullopt;
    // The functions apply to the shape in the order they are written.
    result = svg_matrix_multiply(*step, result);
    rest = trim_unicode_white_space(rest.substr(close + 1));
    if (!rest.empty() && rest.front() == ',') rest = trim_unicode_white_space(rest.substr(1));
  }
  // Steps that are fine one by one can multiply into something huge, so the product is tested at
  // the end.
  for (const double value : result) {
    if (!std::isfinite(value) || std::fabs(value) > kMaxOdpCoordinate) return std::nullopt;
  }
  return result;
}

// There are three outcomes: an error for unusable geometry, an empty optional for a shape with
// nothing to draw, and the shape itself.
Result<std::optional<OdpShape>> parse_odp_shape(std::string_view element, const xml::XmlTag& tag,
                                                std::uint64_t number) {
  OdpShape shape;
  shape.element = element;
  if (element == "line" || element == "connector") {
    LQ_ASSIGN_OR_RETURN(shape.x, read_odp_length_attr(tag, "x1", 0));
    LQ_ASSIGN_OR_RETURN(shape.y, read_odp_length_attr(tag, "y1", 0));
    LQ_ASSIGN_OR_RETURN(shape.width, read_odp_length_attr(tag, "width", 0));
    LQ_ASSIGN_OR_RETURN(shape.height, read_odp_length_attr(tag, "height", 0));
    // The width and height stand in for a missing end point: x1 of 10 and width of 30 give an x2
    // of 40.
    LQ_ASSIGN_OR_RETURN(shape.x2, read_odp_length_attr(tag, "x2", shape.x + shape.width));
    LQ_ASSIGN_OR_RETURN(shape.y2, read_odp_length_attr(tag, "y2", shape.y + shape.height));
    shape.is_line = true;
  } else {
    LQ_ASSIGN_OR_RETURN(shape.x, read_odp_length_attr(tag, "x", 0));
    LQ_ASSIGN_OR_RETURN(shape.y, read_odp_length_attr(tag, "y", 0));
    LQ_ASSIGN_OR_RETURN(shape.width, read_odp_length_attr(tag, "width", 0));
    LQ_ASSIGN_OR_RETURN(shape.height, read_odp_length_attr(tag, "height", 0));
    const bool outline = element == "polygon" || element == "polyline" || element == "path";
    // An outline may be flat in one direction, as a horizontal path is, but not in both. Other
    // shapes need a real box.
    if (outline ? (shape.width < 0 || shape.height < 0 || (shape.width == 0 && shape.height == 0))
                : (shape.width <= 0 || shape.height <= 0)) {
      return std::optional<OdpShape>{};
    }
    if (outline) {
      std::optional<std::vector<SvgSubpath>> subpaths;
      if (element == "path") {
        subpaths = parse_svg_path_data_bounded(xml::attr_local(tag, "d").value_or(std::string()), kMaxOutlinePoints);
      } else if (std::optional<SvgSubpath> points = read_points(xml::attr_local(tag, "points").value_or(""))) {
        points->closed = element == "polygon";
        // The start point is repeated at the end as well as setting the closed flag. read_points
        // returns at least two points, so front() exists.
        if (points->closed) points->points.push_back(points->points.front());
        subpaths = std::vector<SvgSubpath>{std::move(*points)};
      }
      if (!subpaths || subpaths->empty()) return std::optional<OdpShape>{};
      map_odp_outline(*subpaths, read_view_box(tag), shape);
      if (shape.outline.empty()) return std::optional<OdpShape>{};
    }
  }
  if (const std::optional<std::string> transform = xml::attr_local(tag, "transform")) {
    // An unreadable transform is ignored and the shape is kept where its own box puts it.
    if (std::optional<Transform> matrix = parse_odp_draw_transform(*transform)) shape.transform = *matrix;
  }
  shape.name = xml::attr_local(tag, "name").value_or(std::string());
  shape.style_name = xml::attr_local(tag, "style-name");
  shape.text_style_name = xml::attr_local(tag, "text-style-name");
  shape.inline_props = parse_odp_style_props(tag, OdpPropertySet::Graphic);
  shape.number = number;
  return std::optional<OdpShape>{std::move(shape)};
}

// Looks only at the names the shape itself gives. A shape without names misses nothing, and a
// missing parent further up is not reported.
bool odp_styles_missing(const OdpShape& shape, const OdpStyleTables& tables) {
  return (shape.style_name && !tables.graphic.styles.contains(*shape.style_name)) ||
         (shape.text_style_name && !tables.paragraph.styles.contains(*shape.text_style_name));
}

}  // namespace lq::odf
