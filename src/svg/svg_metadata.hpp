// The root metadata of this system's own pages: `data-source-format` (the page's source
// format) and `content` (its embedded source text) on the first `svg` element. Used by the
// reverse conversion to rebuild outputs from the embedded source. Both readers stop at that
// element, so only the beginning of a document is parsed; neither fails: any problem
// (no such element, no attribute, invalid UTF-8, a bad reference, malformed XML before the
// element) gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq {

// The unescaped value of `data-source-format`, even when empty.
std::optional<std::string> read_svg_source_format(std::string_view svg);

// The unescaped value of `content`, or nothing when it is empty or only white space.
std::optional<std::string> read_svg_embedded_content(std::string_view svg);

}  // namespace lq
