// Chart pages back to CSV (the csv target of the reverse conversion): exactly from the
// chart JSON that a chart page carries as its embedded source, otherwise approximately from
// the visible text of the page.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// The CSV text of one page, every line ending with "\n"; InvalidInput "SVG is not valid
// UTF-8: ..." is the only failure.
Result<std::string> svg_to_chart_spec(std::string_view svg);

}  // namespace lq
