// Colours and the `style` attribute of the SVG reader. Lenient by design: a value that
// cannot be read gives "absent" (or leaves a style field unset), never an error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "svg/reader/svg_text_style.hpp"

namespace lq {

// 0xRRGGBB: red in bits 16 to 23, blue in bits 0 to 7.
using SvgColor = std::uint32_t;

// Hex forms, rgb()/rgba() and the 148 colour keywords of SVG and CSS; "none", "transparent" and anything else
// unreadable give nothing.
std::optional<SvgColor> parse_svg_color(std::string_view text);

// Only the '#rgb' and '#rrggbb' forms.
std::optional<SvgColor> parse_svg_hex_color(std::string_view text);

// Iterator over the argument list of "rgb(" (the text between the parentheses).
struct RgbArgs {
  std::string_view rest;
  bool done = false;  // the last piece has been taken
};
// The next piece of the list that parses as a number (pieces split at every single ' ' and
// ',', trimmed, trailing '%' removed; a percentage counts as the plain number).
std::optional<double> next_rgb_component(RgbArgs& args);

// A paint of the `style` attribute: not given, "none", a colour, or a reference to a paint
// server of the document ("url(#g)"), with the colour written after it, if any.
struct SvgPaintUnset {};
struct SvgPaintNone {};
// "currentColor": the `color` of the element that paints (inherited as the keyword, so each
// element takes its own).
struct SvgPaintCurrent {};
struct SvgPaintServer {
  // Never null; shared by every element a style sheet rule paints with it.
  std::shared_ptr<const std::string> id;
  std::optional<SvgColor> fallback;
};
using SvgStylePaint = std::variant<SvgPaintUnset, SvgPaintNone, SvgColor, SvgPaintServer, SvgPaintCurrent>;

// One fill or stroke value, as attribute or declaration: "none" and "transparent" paint
// nothing; "currentColor" is SvgPaintCurrent; a reference into this document
// ("url(#g)") is a `SvgPaintServer`; another reference paints its fallback colour when one
// follows, else nothing; "inherit" and a value that cannot be read are unset, so the
// inherited paint holds.
SvgStylePaint parse_svg_paint(std::string_view text);

// An opacity value (fill-opacity, stroke-opacity, opacity): a number or a percentage,
// clamped to [0, 1]; nothing when it cannot be read.
std::optional<double> parse_svg_opacity(std::string_view text);

enum class SvgLineCap : std::uint8_t { Butt, Round, Square };
enum class SvgLineJoin : std::uint8_t { Miter, Round, Bevel };

// The shape of a stroke's ends and corners (stroke-linecap, stroke-linejoin and
// stroke-miterlimit) and its dashes (stroke-dasharray, stroke-dashoffset), all inherited; a
// miter limit not given is the viewer's default, 4. The dash lengths and the offset are in
// the user units of the element stroked, as its stroke width is: `dashes` is null (a solid
// stroke) or of even count with a sum above 0. The list is shared, so that every element
// that inherits a long one holds it without a copy.
using SvgDashArray = std::shared_ptr<const std::vector<double>>;
struct SvgStrokeForm {
  SvgLineCap cap = SvgLineCap::Butt;
  SvgLineJoin join = SvgLineJoin::Miter;
  std::optional<double> miter_limit;
  SvgDashArray dashes{};
  double dash_offset = 0;
};

struct SvgStyle {
  std::optional<bool> even_odd;  // fill-rule: evenodd (true) or nonzero (false)
  std::optional<SvgLineCap> line_cap;
  std::optional<SvgLineJoin> line_join;
  std::optional<double> miter_limit;
  std::optional<SvgDashArray> dashes;  // null: none
  std::optional<double> dash_offset;
  std::optional<double> stroke_width;
  // The font settings (svg_text_style.hpp); a family is shared by every element a style
  // sheet rule gives it to.
  std::optional<SvgFontSize> font_size;
  std::shared_ptr<const std::string> font_family;
  std::optional<bool> font_bold, font_italic;
  std::optional<SvgTextAnchor> text_anchor;
  std::optional<double> fill_opacity, stroke_opacity, opacity;
  std::optional<bool> clip_even_odd;  // clip-rule, read as fill-rule is
  // The id a clip-path names (empty: none), shared by every element a style sheet rule gives
  // it to.
  std::shared_ptr<const std::string> clip_path;
  std::optional<bool> display_none;  // display: none (true) or another value (false)
  // The `color` property, which currentColor paints with; "currentColor" and "inherit"
  // leave it unset (the inherited one holds).
  std::optional<SvgColor> color;
  SvgStylePaint stroke = SvgPaintUnset{};
  SvgStylePaint fill = SvgPaintUnset{};
};

SvgStyle parse_svg_style(std::string_view text);

// The id a clip-path value refers to ("url(#id)", the id optionally quoted); nothing for
// "none" or anything else.
std::optional<std::string> parse_svg_clip_reference(std::string_view text);

// A display value: true for "none", false for any other keyword; nothing for "inherit" or
// what is not a keyword.
std::optional<bool> parse_svg_display_none(std::string_view text);

// A fill-rule value: true for "evenodd", false for "nonzero"; nothing for any other (the
// inherited rule holds).
std::optional<bool> parse_svg_even_odd(std::string_view text);

// stroke-linecap, stroke-linejoin ("miter-clip" and "arcs" are drawn as miter) and
// stroke-miterlimit (a number of at least 1) values; nothing for any other value.
std::optional<SvgLineCap> parse_svg_line_cap(std::string_view text);
std::optional<SvgLineJoin> parse_svg_line_join(std::string_view text);
std::optional<double> parse_svg_miter_limit(std::string_view text);

// A stroke-dasharray value: "none", or lengths (numbers, px or pt as stroke widths are read)
// split at commas and white space, none negative. An odd list is repeated to an even one,
// and a list whose sum is 0 is none (an empty list). Nothing when a length cannot be read
// (percentages included) or is negative: the inherited dashes hold.
std::optional<std::vector<double>> parse_svg_dash_array(std::string_view text);
// The same as a shared list (null: none).
std::optional<SvgDashArray> parse_svg_dashes(std::string_view text);
// A stroke-dashoffset value: a length as above, negative ones included.
std::optional<double> parse_svg_dash_offset(std::string_view text);

// A stroke-linecap, stroke-linejoin, stroke-miterlimit, stroke-dasharray or stroke-dashoffset
// declaration or attribute applied to `form`: true when `name` is one of them (a value that
// cannot be read changes nothing).
bool apply_svg_stroke_form(std::string_view name, std::string_view value, SvgStrokeForm& form);

// What a style gives of the stroke form, applied to `form`.
void apply_svg_stroke_form(const SvgStyle& style, SvgStrokeForm& form);

// Calls `each(name, value)` for every "name: value" declaration of a `style` attribute, in
// order, the name trimmed and in lower case and the value trimmed; a declaration without a
// colon is passed over.
template <typename Each>
void for_each_svg_style_declaration(std::string_view text, Each&& each) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t semi = std::min(text.find(';', pos), text.size());
    const std::string_view decl = text.substr(pos, semi - pos);
    pos = semi + 1;
    const std::size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    each(ascii_lower(trim_unicode_white_space(decl.substr(0, colon))),
         trim_unicode_white_space(decl.substr(colon + 1)));
  }
}

// The unit-suffix rule for lengths: every trailing `first` removed, then every trailing
// `second`, then the rest parsed as a floating-point literal (no white space removed, no
// conversion factor: 12pt and 12px both mean 12).
std::optional<double> parse_svg_length_suffix(std::string_view text, std::string_view first, std::string_view second);

}  // namespace lq
