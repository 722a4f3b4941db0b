// The drawio target: one uncompressed mxfile for all pages. A page that carries the draw.io
// source it was made from gives back that source's `diagram` elements verbatim; every other
// page becomes a diagram holding one image cell of the SVG page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "reverse/reverse.hpp"

namespace lq {

inline constexpr std::size_t kMaxEmbeddedDiagramBytes = 33554432;

// The `diagram` elements of the page's embedded mxfile, each exactly as it stands in the
// source; empty when the page carries none.
Result<std::vector<std::string>> read_embedded_diagram_source(std::string_view svg);

// The whole file text.
std::string write_drawio_mxfile(const std::vector<ReversePage>& pages);

// Left to right, "%XY" with two hexadecimal digits becomes that byte; nothing else is
// decoded. InvalidInput "drawio diagram is not UTF-8 after decoding: ..." for a result that
// is not UTF-8.
Result<std::string> percent_decode_diagram_source(std::string_view text);

}  // namespace lq
