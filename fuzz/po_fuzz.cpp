// Runs the gettext PO converter over arbitrary bytes (entries, strings with every escape,
// continuations, notes, obsolete and orphaned lines), with every page written by the page
// writer, and the sniffer over the same head. Every input must end in pages or an error
// without faults; a success carries at most the three catalog warnings and the notice of
// bytes invalid in a declared legacy charset.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "text_records/text_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)lq::sniff_po(std::span(data, std::min<std::size_t>(size, 4096)));
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = lq::convert_po_bytes(std::span(data, size), options, sink);
  if (result.ok()) {
    lq::fuzz::check(result->size() <= 4);
    lq::fuzz::check(sink.pages >= 1);
  }
  return 0;
}
