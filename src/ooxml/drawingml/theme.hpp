// DrawingML themes: the scheme colours, the major and minor Latin typefaces and the effect
// styles of a theme part, and the built-in theme that stands in when a package has none.
// A theme is a plain value, read once and then only copied and read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/font_family.hpp"
#include "core/error.hpp"
#include "ooxml/drawingml/color.hpp"
#include "ooxml/drawingml/element_stack.hpp"
#include "xml/xml_attributes.hpp"

namespace lq::dml {

struct ThemeEffectStyle {
  std::optional<RotatableShadow> outer_shadow;
  std::optional<Glow> glow;
};

struct PresentationTheme {
  std::string major_font;
  std::string minor_font;
  std::vector<ThemeEffectStyle> effect_styles;
  ThemeColors colors;
  // The kind that the major and minor Latin fonts' pitchFamily or panose name; none when
  // they name none.
  std::optional<FontKind> major_font_kind;
  std::optional<FontKind> minor_font_kind;
};

// The built-in theme: the twelve colours of the default scheme and the default family as
// both fonts, with no effect styles.
PresentationTheme default_theme();

// Reads a theme part. LimitExceeded "theme XML event limit exceeded" one event over the
// budget (at once for 0); the parser's Xml error for malformed XML.
Result<PresentationTheme> read_theme(std::span<const std::uint8_t> xml, std::uint64_t event_budget);
// The same, taking ownership of the bytes and releasing them when done.
Result<PresentationTheme> read_theme_part(std::vector<std::uint8_t> xml, std::uint64_t event_budget);

// One element inside an effect style (outerShdw, glow and the colours and modifiers inside
// them). Returns whether the element was claimed; with no current style nothing is.
bool read_theme_effect_element(const xml::XmlTag& tag, std::string_view name, const ElementStack& ancestors,
                               const ThemeColors& colors, ThemeEffectStyle* style);

}  // namespace lq::dml
