// Character references of HTML text, as Markdown and other markup readers meet them:
// the named references of HTML (the generated table of html_entity_table.cpp) and decimal
// and hexadecimal character references. Pure functions over a constant table.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct HtmlEntity {
  std::string_view name;  // without "&" and ";", case-sensitive
  std::string_view text;  // UTF-8
};
// Sorted by name bytes.
extern const std::array<HtmlEntity, 2125> kHtmlEntities;

// The text of a reference's body (what stands between "&" and ";"): a named reference, or
// "#" and 1 to 7 decimal digits, or "#x"/"#X" and 1 to 6 hexadecimal digits, where a code
// point of 0, a surrogate or one beyond U+10FFFF gives U+FFFD. Nothing for anything else.
std::optional<std::string> html_reference_text(std::string_view body);

}  // namespace lq
