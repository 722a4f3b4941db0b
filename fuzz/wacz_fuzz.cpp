// Runs the WACZ reader over arbitrary bytes: as a package (the ZIP opener, the manifest under
// its budget, the page list, the summary into the page writer) and, for bytes that are no
// ZIP file, as a page list on its own, so the line reader is reached without the ZIP layer.
// Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 6;
  options.max_zip_entry_bytes = 1 << 20;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.starts_with("PK")) {
    lq::fuzz::WritingSink sink;
    (void)lq::mail::convert_wacz_bytes(std::vector<std::uint8_t>(data, data + size), options, sink);
    lq::fuzz::check(sink.pages <= options.max_pages);
    return 0;
  }
  const auto pages = lq::mail::parse_wacz_pages(bytes);
  if (pages.ok()) {
    lq::fuzz::check(pages->rows.size() == pages->pages);
    for (const auto& row : pages->rows) lq::fuzz::check(row.size() == 4);
  }
  return 0;
}
