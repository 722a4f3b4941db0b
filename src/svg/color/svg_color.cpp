/*
 * Turns the text of SVG colour, paint, opacity, clip and stroke properties into typed values, and
 * gathers the declarations of a style text into one SvgStyle. The single-value parsers mostly
 * answer nullopt, or SvgPaintUnset for a paint, when they cannot read a text; the code that stores
 * results then leaves the field alone, so an earlier readable value survives. The stroke line
 * properties reach an SvgStrokeForm by two routes: directly by property name, or through a parsed
 * SvgStyle whose set fields are laid over the form. Nothing here keeps state between calls.
 */
#include "svg/color/svg_color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

// One keyword and its colour as 0xRRGGBB. Names must be in lower case, because the lookup lowers
// the text it searches for.
struct NamedColor {
  std::string_view name;
  SvgColor rgb;
};

// The colour keywords of SVG and CSS, sorted by name for the binary search.
constexpr std::array<NamedColor, 148> kNamedColors = {{
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
}};
// The binary search would silently miss a keyword that is out of order, so a misplaced entry stops
// the build instead. The array size is written out too and must grow with the table: an unfilled
// last slot would have an empty name and fail this test.
static_assert(std::ranges::is_sorted(kNamedColors, {}, &NamedColor::name));

// Rounded half away from zero and clamped to a channel; NaN counts as 0.
SvgColor channel(double v) {
  // NaN fails both comparisons below and would reach the cast, where converting it to an integer
  // is undefined. Infinities are caught by the two range tests.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= 0) return 0;
  if (r >= 255) return 255;
  return static_cast<SvgColor>(r);
}

// Removes every repeat of the suffix, so "4pxpx" with "px" gives "4". The test for an empty suffix
// is needed because removing nothing would loop forever.
std::string_view strip_trailing(std::string_view text, std::string_view suffix) {
  while (!suffix.empty() && text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
    text.remove_suffix(suffix.size());
  }
  return text;
}

// The id the argument of a url() names: the text between its parentheses, quoted or not,
// after its '#'. Nothing for a reference to anything but an element of this document.
std::optional<std::string_view> url_fragment(std::string_view argument) {
  std::string_view target = trim_unicode_white_space(argument);
  // The size test keeps a lone quote character from serving as both the opening and the closing
  // one.
  if (target.size() >= 2 && (target.front() == '\'' || target.front() == '"') && target.back() == target.front()) {
    target = trim_unicode_white_space(target.substr(1, target.size() - 2));
  }
  // A bare # names no element, and a target such as other.svg#a does not begin with #; both give
  // nothing. Otherwise the result is a view into the argument, so callers copy it to keep it.
  if (target.size() < 2 || target.front() != '#') return std::nullopt;
  return target.substr(1);
}

}  // namespace

std::optional<SvgColor> parse_svg_hex_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (text.empty() || text[0] != '#') return std::nullopt;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  if (text.size() == 4) {
    SvgColor rgb = 0;
    for (std::size_t i = 1; i < 4; ++i) {
      const int d = ascii_hex_value(text[i]);
      if (d < 0) return std::nullopt;
      // Multiplying by 17 repeats the hex digit, as 0xA * 17 is 0xAA. So #1af becomes 0x11AAFF.
      rgb = (rgb << 8) | static_cast<SvgColor>(d * 17);
    }
    return rgb;
  }
  // Six digits are shifted in four bits each and give 0xRRGGBB directly. Any length other than
  // these two, including the forms with alpha digits, ends in nullopt.
  if (text.size() == 7) {
    SvgColor rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      const int d = ascii_hex_value(text[i]);
      if (d < 0) return std::nullopt;
      rgb = (rgb << 4) | static_cast<SvgColor>(d);
    }
    return rgb;
  }
  return std::nullopt;
}

// Takes the next number off the front of args.rest, so repeated calls on the same args walk
// through the list. A piece the number reader refuses is passed over and the search goes on;
// nullopt means the list has run out.
std::optional<double> next_rgb_component(RgbArgs& args) {
  while (!args.done) {
    const std::size_t cut = args.rest.find_first_of(" ,");
    std::string_view piece = args.rest.substr(0, cut);
    if (cut == std::string_view::npos) {
      // The last piece has no separator after it and rest is not shortened, so without this flag
      // each further call would read the same piece again.
      args.done = true;
    } else {
      args.rest.remove_prefix(cut + 1);
    }
    piece = trim_unicode_white_space(piece);
    while (!piece.empty() && piece.back() == '%') piece.remove_suffix(1);
    if (auto value = xml::parse_decimal_f64(piece)) return value;
  }
  return std::nullopt;
}

std::optional<SvgColor> parse_svg_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  // These words give the same nullopt as unreadable text. A caller that must tell them apart has
  // to test for them first, as parse_svg_paint does.
  if (text.empty() || equals_ascii_ci(text, "none") || equals_ascii_ci(text, "transparent")) return std::nullopt;
  if (text[0] == '#') return parse_svg_hex_color(text);
  const std::string lower = ascii_lower(text);
  if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
    const std::size_t open = lower.find('(');
    const std::size_t close = lower.find(')', open + 1);
    if (close == std::string::npos) return std::nullopt;
    // The view points into lower, which has to outlive args. For "rgb(1,2,3)" open is 3 and close
    // is 9, so the five characters "1,2,3" are passed.
    RgbArgs args{std::string_view(lower).substr(open + 1, close - open - 1)};
    std::array<double, 3> v{};
    // Exactly three components are required. A fourth, the alpha of rgba(), is left unread, so
    // rgba(1,2,3,0.5) gives 0x010203.
    for (double& component : v) {
      auto next = next_rgb_component(args);
      if (!next) return std::nullopt;
      component = *next;
    }
    // Each channel is already within 0 to 255, so the shifted parts cannot overlap: 255, 128, 0
    // gives 0xFF8000.
    return (channel(v[0]) << 16) | (channel(v[1]) << 8) | channel(v[2]);
  }
  const auto* named = std::ranges::lower_bound(kNamedColors, std::string_view(lower), {}, &NamedColor::name);
  // The search finds the first name not less than the text, which need not be equal: "blu" lands
  // on "blue" and must be refused here.
  if (named != kNamedColors.end() && named->name == lower) return named->rgb;
  return std::nullopt;
}

// Keeps apart what parse_svg_color folds into nullopt: an explicit none is SvgPaintNone, while
// unreadable text is SvgPaintUnset, which parse_svg_style ignores.
SvgStylePaint parse_svg_paint(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (equals_ascii_ci(text, "none") || equals_ascii_ci(text, "transparent")) return SvgPaintNone{};
  if (equals_ascii_ci(text, "currentcolor")) return SvgPaintCurrent{};
  if (starts_with_ascii_ci(text, "url(")) {
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return SvgPaintUnset{};
    // What follows the closing parenthesis is the fallback colour: "url(#g) red" gives a server
    // with the id g and the fallback 0xFF0000. With nothing after it, or with none, the fallback
    // stays empty.
    std::optional<SvgColor> fallback = parse_svg_color(text.substr(close + 1));
    if (const std::optional<std::string_view> id = url_fragment(text.substr(4, close - 4)))
      return SvgPaintServer{std::make_shared<const std::string>(*id), fallback};
    // Reached when the url() names no element of this document. The fallback then becomes the
    // paint itself, and without one nothing is painted.
    if (fallback) return *fallback;
    return SvgPaintNone{};
  }
  if (auto color = parse_svg_color(text)) return *color;
  return SvgPaintUnset{};
}

std::optional<double> parse_svg_length_suffix(std::string_view text, std::string_view first, std::string_view second) {
  // The two suffixes come off in turn and only the number is kept, so "3px" and "3pt" both read as
  // 3 when the suffixes are px and pt. Any other unit stays in the text handed to the number
  // reader.
  return xml::parse_decimal_f64(strip_trailing(strip_trailing(text, first), second));
}

std::optional<double> parse_svg_opacity(std::string_view text) {
  std::string_view t = trim_unicode_white_space(text);
  const bool percent = t.ends_with('%');
  if (percent) t.remove_suffix(1);
  const std::optional<double> value = xml::parse_decimal_f64(t);
  // NaN has to be refused here because std::clamp would pass it through unchanged.
  if (!value || std::isnan(*value)) return std::nullopt;
  // The percentage is divided before clamping: 50% gives 0.5, 150% gives 1 and -1 gives 0.
  return std::clamp(percent ? *value / 100 : *value, 0.0, 1.0);
}

std::optional<std::string> parse_svg_clip_reference(std::string_view text) {
  const std::string_view v = trim_unicode_white_space(text);
  if (!v.starts_with("url(") || !v.ends_with(')')) return std::nullopt;
  // The two tests above guarantee at least the five characters of "url()", so the length cannot
  // wrap below zero. For "url(#c)" it is 7 - 5 = 2, which selects "#c".
  const std::optional<std::string_view> id = url_fragment(v.substr(4, v.size() - 5));
  if (!id) return std::nullopt;
  return std::string(*id);
}

// Has three answers: true for none, false for any other single keyword such as inline-block, and
// nullopt when the text settles nothing, as with an empty value, inherit, or text holding a digit
// or a space.
std::optional<bool> parse_svg_display_none(std::string_view text) {
  const std::string value = ascii_lower(trim_unicode_white_space(text));
  if (value.empty() || value == "inherit" ||
      !std::ranges::all_of(value, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; })) {
    return std::nullopt;
  }
  return value == "none";
}

std::optional<bool> parse_svg_even_odd(std::string_view text) {
  const std::string rule = ascii_lower(trim_unicode_white_space(text));
  if (rule == "evenodd") return true;
  if (rule == "nonzero") return false;
  return std::nullopt;
}

std::optional<SvgLineCap> parse_svg_line_cap(std::string_view text) {
  const std::string cap = ascii_lower(trim_unicode_white_space(text));
  if (cap == "butt") return SvgLineCap::Butt;
  if (cap == "round") return SvgLineCap::Round;
  if (cap == "square") return SvgLineCap::Square;
  return std::nullopt;
}

std::optional<SvgLineJoin> parse_svg_line_join(std::string_view text) {
  const std::string join = ascii_lower(trim_unicode_white_space(text));
  // The three sharp-cornered keywords all fold into Miter.
  if (join == "miter" || join == "miter-clip" || join == "arcs") return SvgLineJoin::Miter;
  if (join == "round") return SvgLineJoin::Round;
  if (join == "bevel") return SvgLineJoin::Bevel;
  return std::nullopt;
}

std::optional<double> parse_svg_miter_limit(std::string_view text) {
  const std::optional<double> limit = xml::parse_decimal_f64(trim_unicode_white_space(text));
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with limits below 1.
  if (!limit || !(*limit >= 1) || !std::isfinite(*limit)) return std::nullopt;
  return limit;
}

// An empty list means a solid line and nullopt means the text could not be read. Callers rely on
// the difference: the first replaces an earlier pattern, the second leaves it in place.
std::optional<std::vector<double>> parse_svg_dash_array(std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  if (equals_ascii_ci(t, "none")) return std::vector<double>{};
  std::vector<double> dashes;
  double sum = 0;
  std::size_t pos = 0;
  while (pos < t.size()) {
    // When no separator is left, find_first_of gives npos and the minimum turns that into the end
    // of the text. pos then moves one past the end, which ends the loop.
    const std::size_t cut = std::min(t.find_first_of(", \t\n\r\f", pos), t.size());
    const std::string_view piece = t.substr(pos, cut - pos);
    pos = cut + 1;
    // Runs of separators, such as a comma followed by a space, produce empty pieces that are not
    // entries.
    if (piece.empty()) continue;
    const std::optional<double> length = parse_svg_length_suffix(piece, "px", "pt");
    // One negative, non-finite or unreadable entry discards the whole list, not just that entry.
    if (!length || !(*length >= 0) || !std::isfinite(*length)) return std::nullopt;
    dashes.push_back(*length);
    sum += *length;
  }
  // A text that is empty or holds only separators has no entries and counts as unreadable.
  if (dashes.empty()) return std::nullopt;
  // Lengths that are all zero would give a pattern that never advances along the line, so it is
  // drawn solid. Finite lengths can still add up to infinity, which is treated the same way.
  if (!(sum > 0) || !std::isfinite(sum)) return std::vector<double>{};
  if (dashes.size() % 2 != 0) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
  return dashes;
}

// Wraps the list for sharing and keeps the three outcomes apart: nullopt for unreadable text, an
// engaged but empty SvgDashArray for a solid line, and otherwise the pattern.
std::optional<SvgDashArray> parse_svg_dashes(std::string_view text) {
  std::optional<std::vector<double>> dashes = parse_svg_dash_array(text);
  if (!dashes) return std::nullopt;
  if (dashes->empty()) return SvgDashArray{};
  return std::make_shared<const std::vector<double>>(std::move(*dashes));
}

std::optional<double> parse_svg_dash_offset(std::string_view text) {
  const std::optional<double> offset = parse_svg_length_suffix(trim_unicode_white_space(text), "px", "pt");
  // A negative offset is accepted here, unlike a negative dash length; only non-finite values are
  // refused.
  if (!offset || !std::isfinite(*offset)) return std::nullopt;
  return offset;
}

// The result tells whether the name is one of the five stroke properties, not whether the value
// could be read. An unreadable value returns true and leaves the form as it was.
bool apply_svg_stroke_form(std::string_view name, std::string_view value, SvgStrokeForm& form) {
  if (name == "stroke-linecap") {
    if (auto cap = parse_svg_line_cap(value)) form.cap = *cap;
  } else if (name == "stroke-linejoin") {
    if (auto join = parse_svg_line_join(value)) form.join = *join;
  } else if (name == "stroke-miterlimit") {
    if (auto limit = parse_svg_miter_limit(value)) form.miter_limit = limit;
  } else if (name == "stroke-dasharray") {
    // The outer optional is engaged for none as well, so an explicit none clears dashes that the
    // form already had.
    if (auto dashes = parse_svg_dashes(value)) form.dashes = std::move(*dashes);
  } else if (name == "stroke-dashoffset") {
    if (auto offset = parse_svg_dash_offset(value)) form.dash_offset = *offset;
  } else {
    return false;
  }
  return true;
}

// Lays the set fields of a parsed style over the form. Fields the style does not set keep their
// values, so styles must be applied from the weakest to the strongest.
void apply_svg_stroke_form(const SvgStyle& style, SvgStrokeForm& form) {
  if (style.line_cap) form.cap = *style.line_cap;
  if (style.line_join) form.join = *style.line_join;
  if (style.miter_limit) form.miter_limit = style.miter_limit;
  if (style.dashes) form.dashes = *style.dashes;
  if (style.dash_offset) form.dash_offset = *style.dash_offset;
}

SvgStyle parse_svg_style(std::string_view text) {
  SvgStyle style;
  // Each declaration is stored as it is visited, so of several readable ones for the same property
  // the last visited wins, while an unreadable one changes nothing. Names are compared exactly,
  // and an unknown name is passed over.
  for_each_svg_style_declaration(text, [&](const std::string& name, std::string_view value) {
    if (name == "fill-rule" || name == "clip-rule") {
      if (auto rule = parse_svg_even_odd(value)) (name == "fill-rule" ? style.even_odd : style.clip_even_odd) = rule;
    } else if (name == "clip-path") {
      // Unlike the other properties, this one is stored even when the value is no usable
      // reference, as with none. The empty string then records that a clip-path was declared
      // without naming an element, and it replaces an earlier reference.
      style.clip_path = std::make_shared<const std::string>(parse_svg_clip_reference(value).value_or(std::string()));
    } else if (name == "display") {
      if (auto none = parse_svg_display_none(value)) style.display_none = none;
    } else if (name == "stroke-linecap") {
      if (auto cap = parse_svg_line_cap(value)) style.line_cap = cap;
    } else if (name == "stroke-linejoin") {
      if (auto join = parse_svg_line_join(value)) style.line_join = join;
    } else if (name == "stroke-miterlimit") {
      if (auto limit = parse_svg_miter_limit(value)) style.miter_limit = limit;
    } else if (name == "stroke-dasharray") {
      // Tests only whether the text could be read. A solid line is stored too and can later clear
      // a pattern in apply_svg_stroke_form.
      if (auto dashes = parse_svg_dashes(value)) style.dashes = std::move(dashes);
    } else if (name == "stroke-dashoffset") {
      if (auto offset = parse_svg_dash_offset(value)) style.dash_offset = offset;
    } else if (name == "color") {
      if (auto color = parse_svg_color(value)) style.color = color;
    } else if (name == "fill" || name == "stroke") {
      SvgStylePaint& paint = name == "fill" ? style.fill : style.stroke;
      const SvgStylePaint read = parse_svg_paint(value);
      // An explicit none is not SvgPaintUnset, so it is stored and overrides an earlier colour.
      if (!std::holds_alternative<SvgPaintUnset>(read)) paint = read;
    } else if (name == "stroke-width") {
      if (auto length = parse_svg_length_suffix(value, "px", "pt")) style.stroke_width = *length;
    } else if (name == "font-size") {
      if (auto size = parse_svg_font_size(value)) style.font_size = size;
    } else if (name == "font-family") {
      if (auto family = parse_svg_font_family(value)) style.font_family = std::move(family);
    } else if (name == "font-weight") {
      if (auto bold = parse_svg_font_bold(value)) style.font_bold = bold;
    } else if (name == "font-style") {
      if (auto italic = parse_svg_font_italic(value)) style.font_italic = italic;
    } else if (name == "text-anchor") {
      if (auto anchor = parse_svg_text_anchor(value)) style.text_anchor = anchor;
    } else if (name == "fill-opacity" || name == "stroke-opacity" || name == "opacity") {
      // The three opacities share one parser and are kept in separate fields, not multiplied
      // together here.
      if (auto opacity = parse_svg_opacity(value)) {
        (name == "opacity"        ? style.opacity
         : name == "fill-opacity" ? style.fill_opacity
                                  : style.stroke_opacity) = *opacity;
      }
    }
  });
  return style;
}

}  // namespace lq
