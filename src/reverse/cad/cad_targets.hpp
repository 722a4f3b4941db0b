// The CAD, fabrication and mesh targets of the reverse conversion, reached from the
// dispatcher through the reverse target table (reverse/target_table.hpp).
//
// Each of these formats holds one drawing: files written one after another are not one
// valid file (a second OBJ restarts its vertex numbers, a PLY header counts only its own
// vertices, DXF and Gerber readers stop at the first end record, a second ZIP package
// hides the first). So, as with the raster targets, the file holds the first page; every
// page is still read and checked, and the report says how many were left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "reverse/reverse.hpp"

namespace lq {

// A writer of one drawing as text: the page's SVG in, one complete file appended to `out`.
using CadTextWriter = Status (*)(std::string_view svg, OutBuffer& out);

// Writes the first page's drawing to the file with `write` (buffered here and flushed).
Status write_cad_drawing(CadTextWriter write, const std::vector<ReversePage>& pages, ByteTarget& file);

// Writes the first page as a 3MF package.
Status write_threemf_drawing(const std::vector<ReversePage>& pages, ByteTarget& file);

// "{n} SVG page(s) after the first were not written; a {format} file holds one drawing",
// for a target whose file holds one drawing, given more than one page.
std::optional<std::string> cad_pages_notice(ReverseTarget target, std::uint64_t page_count);

}  // namespace lq
