// Runs the .prj reader of the Shapefile converter over arbitrary text: every input must end
// in a system, no system or an error without faults, and a system read must turn stored
// positions into longitude/latitude (or no place) without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "geospatial/shapefile.hpp"
#include "geospatial/wkt_crs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::Warnings notices;
  auto crs = lq::read_prj_crs(text, notices);
  if (crs.ok() && crs.value()) {
    for (const double v : {0.0, 1.0, -75.0, 500000.0, 4500000.0, 1e12}) {
      (void)lq::wkt_crs_to_lon_lat(*crs.value(), v, v * 0.5);
    }
  }
  (void)lq::read_wkt_projection_method(text);
  return 0;
}
