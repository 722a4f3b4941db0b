// Private helpers of the component code writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq::code_detail {

// Where a character of the markup stands: in text content, inside a tag, or inside a
// quoted attribute value of a tag.
enum class MarkupState { Text, Tag, Quoted };

// Steps the state over one character (`quote` holds the open quote while Quoted).
void step_markup_state(MarkupState& state, char& quote, char c);

// What the escape pass does with a brace in each place.
struct BraceRules {
  std::string_view text_open;   // replacement of '{' in text content
  std::string_view text_close;  // replacement of '}' in text content
  bool escape_quoted = false;   // replace braces in attribute values too (with the text forms)
  bool neutralize_vue_directives = false;
};

// Braces in text (and quoted values, where asked) replaced, braces elsewhere inside tags
// dropped; for Vue, directive attributes (v-*, :*, @*, #*, .*) renamed to data-*.
std::string escape_markup_braces(std::string_view text, const BraceRules& rules);

// Shared steps of the markup writers: strict UTF-8, then comments removed.
Result<std::string> decoded_without_comments(std::string_view svg);

// One page as the markup writers take it: its markup as written, without comments,
// declarations and the white space around the root; CDATA sections unwrapped into escaped
// text and `>` in text written as "&gt;" (which every target reads as the character); and
// every `style` element replaced by a placeholder (style_placeholder) so that no pass
// meant for markup touches its CSS.
struct PageMarkup {
  std::string text;
  struct Style {
    std::string start_tag;  // as written
    std::string css;        // the sheet as text: references resolved, CDATA unwrapped
  };
  std::vector<Style> styles;
};
Result<PageMarkup> read_page_markup(std::string_view svg);

// The placeholder of style i: control characters that no SVG text can hold.
std::string style_placeholder(std::size_t index);

// The text with every placeholder replaced by what `form` makes of its style element.
template <class Form>
std::string place_styles(std::string_view text, const std::vector<PageMarkup::Style>& styles, Form&& form) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const std::string token = style_placeholder(i);
    const std::size_t at = text.find(token, pos);
    if (at == std::string_view::npos) continue;
    out += text.substr(pos, at - pos);
    out += form(styles[i]);
    pos = at + token.size();
  }
  out += text.substr(pos);
  return out;
}

// A style sheet as the content of a single-file component's top-level `style` block: the
// only sequence that could end the block early ("</") is written "<\/" (an escaped solidus,
// the same CSS).
std::string sfc_style_text(std::string_view css);

// Whether the line, after its leading white space, begins with "<svg".
bool is_svg_start_line(std::string_view line);
// The line with every "<svg" replaced by "<svg" + spread.
std::string spread_props(std::string_view line, std::string_view spread);

}  // namespace lq::code_detail
