// What the TeX math parser's files share: the symbol table's look-up and the text-mode reader
// of text boxes (\text, \mbox, \textbf, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "math/tex_math.hpp"

namespace lq::math_internal {

// The character of a symbol command ("alpha" gives α); nothing for another name.
std::optional<std::string_view> math_symbol_text(std::string_view name);

// The items of a text box's argument read in text mode from the face `face`: its words,
// font switches (\rm, \bfseries, ...) and face commands (\textit{...}) setting the face of
// what follows them in their group, size commands and other commands showing nothing, and
// the formulas between dollars parsed at depth + 1 (whose errors are returned).
Status parse_math_text_box(std::string_view text, std::uint64_t depth, MathFont face, std::vector<MathNode>& items);

}  // namespace lq::math_internal
