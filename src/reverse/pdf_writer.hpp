// The pdf target: one PDF page of exactly the SVG page's size per page, drawn as vectors:
// shapes as PDF paths, text as text in embedded subsets of the machine's fonts (so that it
// can be searched, copied and printed sharply), embedded pictures as images. Only what PDF
// cannot draw as vectors (the results of SVG filters) becomes a picture on the page, and
// so does a whole page past the raster budget in points that uses filters, masks or
// patterns (see pdf_writer.cpp).
#pragma once

#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "reverse/reverse.hpp"

namespace lq {

// Writes the whole document into `out`, rendering each page's SVG (read from `svg`, `width`
// and `height`) as it goes, so that only one page's drawing is held at a time. The errors of
// the renderer as for the raster fallback ("SVG fallback parse failed: ...", its budgets,
// Unsupported when the renderer cannot be loaded); Io, or the target's own error (an output
// budget), when writing fails. What was written before an error stays written: the caller
// discards the file.
Status write_pdf_pages(const std::vector<ReversePage>& pages, ByteTarget& out);

}  // namespace lq
