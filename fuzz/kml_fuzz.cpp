// Runs the KML document reader over arbitrary text and writes its page; every input must end
// in one map page or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "geospatial/geospatial_entries.hpp"
#include "map_page_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::fuzz::MapPageSink sink;
  (void)lq::convert_kml_document(text, "kml", "KML Map Preview", {}, 1000000, sink);
  return 0;
}
