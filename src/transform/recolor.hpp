// The monochrome switch of the SVG post-processor on CSS text and on lengths of the
// responsive switch. Text in, text out; none of these fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq {

// A declaration list ("fill:red;stroke-width:2") with every fill, color, stroke and
// stop-color that is not "none" set to `color`; pieces trimmed, joined with "; ".
std::string recolor_style_declarations(std::string_view declarations, std::string_view color);

// The text of a style element with the declarations of every rule block recoloured.
// Selectors, at-rule preludes and text outside braces are copied; a block opened inside a
// block (the rules of an at-rule) is recoloured too, the text before its brace is copied.
std::string recolor_css_text(std::string_view css, std::string_view color);

// A length in CSS pixels (px, pt, in, cm, mm, pc or no unit); nothing for other units,
// percentages and numbers that do not parse or are not finite.
std::optional<double> parse_length_px(std::string_view text);

}  // namespace lq
