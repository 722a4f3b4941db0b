// Runs the text-document readers over arbitrary text: the style scans (as styles.xml and as
// content.xml, and of the table cell and column styles), the header and footer walks, and
// the body walk with its tables, notes and inline pictures, then the block renderer over its
// blocks (wrapped table cells, rows over pages) with the frames and shapes anchored to
// pages, every page written by the page writer. Every input must end in pages or an error
// without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "blocks_html/document_blocks.hpp"
#include "fuzz_support.hpp"
#include "odf/odt_internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::uint64_t kEvents = 200000;
  lq::odf::OdtStyleSheet sheet;
  if (!lq::odf::parse_odt_styles(sheet, text, kEvents, "doctype").ok()) sheet = {};
  if (!lq::odf::parse_odt_table_styles(sheet, text, kEvents).ok()) sheet = {};
  // The same text as master styles: its headers and footers.
  for (const auto part : {lq::odf::OdtWalkPart::Headers, lq::odf::OdtWalkPart::Footers}) {
    (void)lq::odf::walk_odt_body(text, kEvents, nullptr, sheet, false, part);
  }
  auto body = lq::odf::walk_odt_body(text, kEvents, nullptr, sheet);
  if (body.ok()) {
    for (const auto& block : body->blocks) {
      if (const auto* image = std::get_if<lq::DocumentBlock::Image>(&block.v)) {
        lq::fuzz::check(image->href.starts_with("data:image/"));
      }
    }
    lq::ConvertOptions options;
    options.max_pages = 8;
    lq::fuzz::WritingSink sink;
    std::vector<std::string> warnings;
    (void)lq::odf::render_odt_pages(std::move(body->blocks), std::move(body->page_shapes), sink, options,
                                    lq::PageGeometry{}, nullptr, warnings);
    lq::fuzz::check(sink.pages <= options.max_pages);
  }
  return 0;
}
