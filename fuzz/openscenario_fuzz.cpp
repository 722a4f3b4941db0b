// Runs the OpenSCENARIO reader over arbitrary text and writes its pages; every input must
// end in summary pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "geospatial/geospatial_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::fuzz::WritingSink sink;
  (void)lq::convert_openscenario_text(text, lq::ConvertOptions{}, sink);
  return 0;
}
