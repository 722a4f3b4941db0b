// The pdf target: one PDF page of exactly the SVG page's size per page, showing the page's
// PNG fallback stretched over the whole page (with a soft mask where it is transparent).
// The file is written with a classic cross-reference table, so it declares PDF 1.4.
#pragma once

#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "reverse/reverse.hpp"

namespace lq {

// Writes the whole document into `out`. InvalidInput for a page without or with a broken
// PNG fallback; Io when writing fails. What was written before an error stays written: the
// caller discards the file.
Status write_pdf_pages(const std::vector<ReversePage>& pages, ByteTarget& out);

}  // namespace lq
