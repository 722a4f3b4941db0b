// The markdown target of the reverse conversion: one SVG page back as a Markdown pipe
// table. A page that carries its embedded source gives that source back unchanged;
// otherwise the page's `text` elements are the cells, grouped into rows by their y and
// ordered by their x, the first row being the header.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// The Markdown text of one page (possibly empty); InvalidInput when it is not UTF-8.
Result<std::string> read_svg_table(std::string_view svg);

}  // namespace lq
