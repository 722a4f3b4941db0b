// The pdf target: one PDF page of exactly the SVG page's size per page, showing the page's
// PNG fallback stretched over the whole page (with a soft mask where it is transparent).
// The file is written with a classic cross-reference table, so it declares PDF 1.4.
#pragma once

#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "reverse/reverse.hpp"

namespace lq {

// The PDF image of a page from its straight-alpha RGBA pixels (width x height): the colour
// and alpha planes compressed as the writer stores them, the alpha plane only when some
// pixel is not opaque. Made as each page is read, so that pages wait in their compressed
// form.
Result<ReversePage::PdfImage> pdf_page_image(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                             std::uint32_t height);

// Writes the whole document into `out` (a page's pdf_image, else its PNG fallback). InvalidInput for a page without or
// with a broken PNG fallback; Io when writing fails. What was written before an error stays written: the caller
// discards the file.
Status write_pdf_pages(const std::vector<ReversePage>& pages, ByteTarget& out);

}  // namespace lq
