// Runs the spreadsheet content walk over arbitrary text: sheets, repeated and clipped rows
// and cells, typed values and inline pictures, then the block renderer over its blocks on
// the page of the first sheet's master page (wrapped cells, rows over pages, bands of
// columns), every page written by the page writer. Every input must end in pages or an
// error without faults, and no sheet may hold more cells than its bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "odf/ods_internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 8;
  // The page of the first sheet's master page, the text read as a flat file; rows that need
  // more pages than the budget are refused before they are copied.
  const lq::PageGeometry page = lq::odf::ods_page_geometry(text, nullptr, 200000);
  auto content =
      lq::odf::walk_ods_content(text, 200000, nullptr, false, lq::odf::OdsPageBudget{page, options.max_pages});
  if (content.ok()) {
    for (const auto& block : content->blocks) {
      if (const auto* table = std::get_if<lq::DocumentBlock::Table>(&block.v)) {
        std::size_t cells = table->table.header.size();
        for (const auto& row : table->table.rows) cells += row.size();
        lq::fuzz::check(cells <= 200000);
      }
    }
    lq::fuzz::WritingSink sink;
    (void)lq::render_document_blocks(content->blocks, sink, options, page);
    lq::fuzz::check(sink.pages <= options.max_pages);
  }
  return 0;
}
