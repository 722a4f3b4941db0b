// Runs the KMZ package reader over arbitrary bytes and writes its page; every input must end
// in one map page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geospatial/geospatial_entries.hpp"
#include "map_page_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::MapPageSink sink;
  (void)lq::convert_kmz_bytes(std::vector<std::uint8_t>(data, data + size), lq::ConvertOptions{}, sink);
  return 0;
}
