// Runs the Java properties converter over arbitrary bytes (UTF-8 or not, any line breaks,
// any escapes), with every page written by the page writer. Every input must end in pages
// or an error without faults; a success carries at most the one duplicate-key warning.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "text_records/text_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = lq::convert_properties_bytes(std::span(data, size), options, sink);
  if (result.ok()) {
    lq::fuzz::check(result->size() <= 1);
    lq::fuzz::check(sink.pages >= 1);
  }
  return 0;
}
