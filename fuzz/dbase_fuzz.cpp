// Runs the dBASE table reader over arbitrary bytes (no .cpg sidecar: the path names nothing
// that exists) and writes its pages; every input must end in pages or an error without
// faults.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "geospatial/geospatial_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::WritingSink sink;
  lq::ConvertOptions options;
  options.max_pages = 64;
  (void)lq::convert_dbf_bytes("/nonexistent-dbase-fuzz-dir/input.dbf", std::span<const std::uint8_t>(data, size),
                              options, sink);
  return 0;
}
