// Private helpers of the component code writers.
#pragma once

#include <string>
#include <string_view>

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

// Whether the line, after its leading white space, begins with "<svg".
bool is_svg_start_line(std::string_view line);
// The line with every "<svg" replaced by "<svg" + spread.
std::string spread_props(std::string_view line, std::string_view spread);

}  // namespace lq::code_detail
