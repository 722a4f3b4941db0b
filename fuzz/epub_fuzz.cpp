// Runs the EPUB reader over an arbitrary ZIP package: container and package document,
// manifest and spine, href resolution, chapter images under the book budgets and the HTML
// reader, then the page writer. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 6;
  options.max_xml_events = 200000;
  options.max_zip_entry_bytes = 1 << 20;
  auto package = lq::open_opc_package_bytes(std::vector<std::uint8_t>(data, data + size), options.max_zip_entry_bytes);
  if (!package.ok()) return 0;
  lq::fuzz::WritingSink sink;
  (void)lq::mail::convert_epub_package(*package, options, sink);
  lq::fuzz::check(sink.pages <= options.max_pages);
  return 0;
}
