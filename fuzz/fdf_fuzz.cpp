// Runs the FDF converter over arbitrary bytes (headers, objects with and without a
// cross-reference table, field trees, references of every kind), through the PDF object
// layer and its capped decoding, with every page written by the page writer. Every input
// must end in pages or an error without faults; a success carries the two fixed warnings.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "text_records/text_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::ConvertOptions options;
  options.max_pages = 4;
  options.max_zip_entry_bytes = 1 << 20;
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = lq::convert_fdf_bytes(std::vector<std::uint8_t>(data, data + size), options, sink);
  if (result.ok()) lq::fuzz::check(result->size() == 2 && sink.pages >= 1);
  return 0;
}
