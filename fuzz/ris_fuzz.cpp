// Runs the RIS converter over arbitrary bytes (TY and ER lines, tag lines, continuation
// lines, a leading byte-order mark), with every page written by the page writer, and the
// sniffer over the same head. Every input must end in pages or an error without faults.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "text_records/text_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)lq::sniff_ris(std::span(data, std::min<std::size_t>(size, 4096)));
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = lq::convert_ris_bytes(std::span(data, size), options, sink);
  if (result.ok()) lq::fuzz::check(sink.pages >= 1);
  return 0;
}
