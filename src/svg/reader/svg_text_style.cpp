/*
 * Reads the font settings of SVG text and applies them to the state an element hands to its text.
 * Settings arrive either as a name with its raw value, which goes through the single-value
 * parsers, or as an already parsed style; both routes write the same SvgFontState. Later calls
 * overwrite earlier ones, so the caller's order of calls decides which source wins. Relative sizes
 * are taken from a separate `inherited` argument, never from the size already in the state.
 */
#include "svg/reader/svg_text_style.hpp"

#include <cmath>

#include "svg/color/svg_color.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

// Equal pointers settle the family at once, two nulls included; one null against a name differs.
// Otherwise the text is compared exactly, so "Arial" and "arial" count as different faces.
bool same_svg_font_face(const SvgFontFace& a, const SvgFontFace& b) {
  if (a.bold != b.bold || a.italic != b.italic) return false;
  if (a.family == b.family) return true;
  return a.family && b.family && *a.family == *b.family;
}

std::shared_ptr<const std::string> parse_svg_font_family(std::string_view text) {
  const std::string_view family = trim_unicode_white_space(text);
  // The limit counts bytes after trimming, and a value of exactly 256 bytes is still read.
  if (family.empty() || family.size() > kMaxSvgFontFamilyBytes || equals_ascii_ci(family, "inherit")) return nullptr;
  return std::make_shared<const std::string>(family);
}

// "bolder" and "lighter" give a fixed answer, without regard to the inherited weight.
std::optional<bool> parse_svg_font_bold(std::string_view text) {
  const std::string weight = ascii_lower(trim_unicode_white_space(text));
  if (weight == "bold" || weight == "bolder") return true;
  if (weight == "normal" || weight == "lighter") return false;
  const std::optional<double> number = xml::parse_decimal_f64(weight);
  // Written as a negated range so that a NaN is refused as well. Any number from 1 to 1000 is
  // taken: 600 gives bold, 599 does not.
  if (!number || !(*number >= 1 && *number <= 1000)) return std::nullopt;
  return *number >= 600;
}

std::optional<bool> parse_svg_font_italic(std::string_view text) {
  const std::string style = ascii_lower(trim_unicode_white_space(text));
  // The form with a trailing space admits an angle, as in "oblique 10deg"; the angle itself is
  // neither checked nor kept.
  if (style == "italic" || style == "oblique" || style.starts_with("oblique ")) return true;
  if (style == "normal") return false;
  return std::nullopt;
}

std::optional<SvgTextAnchor> parse_svg_text_anchor(std::string_view text) {
  const std::string anchor = ascii_lower(trim_unicode_white_space(text));
  if (anchor == "start") return SvgTextAnchor::Start;
  if (anchor == "middle") return SvgTextAnchor::Middle;
  if (anchor == "end") return SvgTextAnchor::End;
  return std::nullopt;
}

// Relative units become a factor of the inherited size: "150%" gives 1.5 and "3ex" gives 1.5 too,
// both marked relative. Everything else is read as a length in user units.
std::optional<SvgFontSize> parse_svg_font_size(std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  SvgFontSize size;
  std::optional<double> value;
  if (t.ends_with('%')) {
    size.relative = true;
    value = xml::parse_decimal_f64(t.substr(0, t.size() - 1));
    if (value) *value /= 100;
  } else if (t.size() > 2 && (t.ends_with("em") || t.ends_with("ex"))) {
    size.relative = true;
    value = xml::parse_decimal_f64(t.substr(0, t.size() - 2));
    if (value && t.back() == 'x') *value /= 2;
  } else {
    value = parse_svg_length_suffix(t, "px", "pt");
  }
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  size.value = *value;
  return size;
}

double resolve_svg_font_size(const SvgFontSize& size, double inherited) {
  return size.relative ? size.value * inherited : size.value;
}

// The return value tells only whether the name belongs here; true comes back even when the value
// was unreadable and the state stayed as it was.
bool apply_svg_font_setting(std::string_view name, std::string_view value, double inherited, SvgFontState& state) {
  if (name == "font-family") {
    if (auto family = parse_svg_font_family(value)) state.face.family = std::move(family);
  } else if (name == "font-weight") {
    if (auto bold = parse_svg_font_bold(value)) state.face.bold = *bold;
  } else if (name == "font-style") {
    if (auto italic = parse_svg_font_italic(value)) state.face.italic = *italic;
  } else if (name == "font-size") {
    // Using `inherited` keeps repeated settings from compounding: with 10 inherited, "2em" applied
    // twice gives 20 both times, not 40.
    if (auto size = parse_svg_font_size(value)) state.size = resolve_svg_font_size(*size, inherited);
  } else if (name == "text-anchor") {
    if (auto anchor = parse_svg_text_anchor(value)) state.anchor = *anchor;
  } else {
    return false;
  }
  return true;
}

// The values are already parsed, so only the size needs work, being resolved against `inherited`.
// Unset fields leave the state alone.
void apply_svg_font_style(const SvgStyle& style, double inherited, SvgFontState& state) {
  if (style.font_family) state.face.family = style.font_family;
  if (style.font_bold) state.face.bold = *style.font_bold;
  if (style.font_italic) state.face.italic = *style.font_italic;
  if (style.font_size) state.size = resolve_svg_font_size(*style.font_size, inherited);
  if (style.text_anchor) state.anchor = *style.text_anchor;
}

}  // namespace lq
