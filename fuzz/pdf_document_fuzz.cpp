// Whole files through the PDF document stage with small caps: loading, the
// cross-reference rebuild, the page list and every page rendered, into a sink that drops
// the pages. Every input must end as pages or an error, without faults or unbounded work.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/page_sink.hpp"
#include "pdf/pdf_entries.hpp"

namespace {

class DropSink final : public lq::PageSink {
 public:
  lq::Status emit_page(lq::Page) override { return lq::ok_status(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_zip_entry_bytes = 1 << 20;
  options.max_pages = 16;
  DropSink sink;
  (void)lq::render_pdf_document(std::vector<std::uint8_t>(data, data + size), options, sink);
  return 0;
}
