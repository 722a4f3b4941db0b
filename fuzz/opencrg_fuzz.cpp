// Runs the OpenCRG reader over arbitrary bytes and writes its pages; every input must end in
// summary pages or an error without faults, binary payloads included.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "geospatial/geospatial_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lq::fuzz::WritingSink sink;
  (void)lq::convert_opencrg_bytes(std::span<const std::uint8_t>(data, size), lq::ConvertOptions{}, sink);
  return 0;
}
