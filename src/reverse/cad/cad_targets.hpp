// The CAD, fabrication and mesh targets of the reverse conversion, reached from the
// dispatcher through one table.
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
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "reverse/reverse.hpp"

namespace lq {

bool is_cad_target(ReverseTarget target);

// Writes the first page's drawing to the file (buffered here and flushed).
Status write_cad_target(ReverseTarget target, const std::vector<ReversePage>& pages, ByteTarget& file);

// "{n} SVG page(s) after the first were not written; a {format} file holds one drawing",
// for a CAD target given more than one page.
std::optional<std::string> cad_pages_notice(ReverseTarget target, std::uint64_t page_count);

}  // namespace lq
