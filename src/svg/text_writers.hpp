// What is read from a page's `text` elements, for the table and chart readers, the
// component writers and the reverse conversion: the labels, the UTF-8 check, the TeX
// escape, and the text writers DOT (also for the mermaid target) and LaTeX. A page that
// carries its embedded source gives that source back unchanged; otherwise the texts of the
// page are written, escaped for the target language so that page text can never become
// DOT or TeX syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

// The trimmed, non-empty character data of every element named exactly `text` (also from
// its child elements), in document order; raw character data only (references, CDATA and
// comments add nothing). Reading ends quietly at the first XML fault.
std::vector<std::string> collect_svg_text_labels(std::string_view svg);

// "SVG is not valid UTF-8: " and the decoder's description, when the bytes are not UTF-8.
Status check_svg_utf8(std::string_view svg);

Result<std::string> svg_to_dot(std::string_view svg);
Result<std::string> svg_to_latex(std::string_view svg);

// The text with the TeX special characters written as TeX commands.
std::string escape_latex_text(std::string_view text);

}  // namespace lq
