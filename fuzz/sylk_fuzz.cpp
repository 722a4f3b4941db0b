// Runs the SYLK converter over arbitrary bytes (ID, cell, format, bounds, end and metadata
// records, quoted fields, formulas), with every page written by the page writer, and the
// sniffer over the same head. Every input must end in pages or an error without faults; a
// success carries at most the four SYLK warnings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bio_chem/bio_chem.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)lq::sniff_sylk(std::span(data, std::min<std::size_t>(size, 4096)));
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = lq::convert_sylk_bytes(std::span(data, size), options, sink);
  if (result.ok()) lq::fuzz::check(result->size() <= 4 && sink.pages >= 1);
  return 0;
}
