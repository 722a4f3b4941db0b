// The font settings of SVG text: font-family, font-weight, font-style, font-size and
// text-anchor, read from attributes, `style` declarations and the style sheets, and
// inherited from the elements a text stands in (a group's font-size sets its texts').
// Lenient like the other value readers: a value that cannot be read leaves the inherited
// setting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct SvgStyle;

enum class SvgTextAnchor : std::uint8_t { Start, Middle, End };

// A font-family list longer than this is not read (the inherited family holds): a page
// copies the family into every run, and no real list comes near it.
inline constexpr std::size_t kMaxSvgFontFamilyBytes = 256;

// The face a text is set in: the family as written (a CSS family list, trimmed; null when
// none is given, which writers draw in their own default family), and whether it is bold
// (a weight of 600 or more) and italic (italic or oblique).
struct SvgFontFace {
  std::shared_ptr<const std::string> family;
  bool bold = false;
  bool italic = false;
};

// Whether two faces set text alike (families compared by their text).
bool same_svg_font_face(const SvgFontFace& a, const SvgFontFace& b);

// A font-size as written: a size in user units (a number, px or pt, both taken as user
// units), or a share of the inherited size (em, ex as half an em, a percentage).
struct SvgFontSize {
  double value = 0;
  bool relative = false;
  friend bool operator==(const SvgFontSize&, const SvgFontSize&) = default;
};

// The settings an element passes on to its text.
struct SvgFontState {
  SvgFontFace face;
  double size = 12;
  SvgTextAnchor anchor = SvgTextAnchor::Start;
};

// The readers of single values; nothing for a value they cannot read ("inherit" included).
std::shared_ptr<const std::string> parse_svg_font_family(std::string_view text);
std::optional<bool> parse_svg_font_bold(std::string_view text);    // normal, bold, bolder, lighter, 100 to 900
std::optional<bool> parse_svg_font_italic(std::string_view text);  // normal, italic, oblique
std::optional<SvgTextAnchor> parse_svg_text_anchor(std::string_view text);
// A size not finite or below 0 is not read.
std::optional<SvgFontSize> parse_svg_font_size(std::string_view text);

// The size that a written size gives, inside an element whose size is `inherited`.
double resolve_svg_font_size(const SvgFontSize& size, double inherited);

// One attribute or declaration applied to `state`, whose sizes are shares of `inherited`:
// true when `name` is one of the five settings (a value that cannot be read changes nothing).
bool apply_svg_font_setting(std::string_view name, std::string_view value, double inherited, SvgFontState& state);

// The settings a style (a style sheet's rules for an element, or a `style` attribute) gives,
// applied to `state` as apply_svg_font_setting applies them.
void apply_svg_font_style(const SvgStyle& style, double inherited, SvgFontState& state);

}  // namespace lq
