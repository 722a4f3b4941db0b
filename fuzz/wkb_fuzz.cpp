// Runs the GeoPackageBinary and WKB decoder over arbitrary bytes, as a geometry value of a
// layer in EPSG:4326 (first byte even) or EPSG:3857 (odd), and draws what it decodes; every
// input ends in a geometry, nothing or an error without faults, and a decoded geometry
// holds only finite longitudes and latitudes in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geopackage_wkb.hpp"

namespace {

using lq::fuzz::check;

void check_positions(const lq::GeoJsonValue& value) {
  if (value.is_number()) {
    check(std::isfinite(value.float_number) && std::fabs(value.float_number) <= 180);
    return;
  }
  for (const lq::GeoJsonValue& e : value.elements) check_positions(e);
  for (const lq::JsonMember& m : value.members) check_positions(m.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool web_mercator = (data[0] & 1) != 0;
  const std::span<const std::uint8_t> blob(data + 1, size - 1);
  lq::FeatureScanTally tally;
  auto decoded = lq::decode_gpkg_geometry_blob(blob, 4326, web_mercator, tally);
  if (!decoded || !*decoded) return 0;
  check(tally.positions > 0 && tally.geometries > 0);
  check_positions(*(*decoded)->value);
  std::vector<lq::GeoJsonValue> features;
  features.push_back(lq::geojson_feature(std::move(*(*decoded)->value)));
  lq::fuzz::WritingSink sink;
  (void)lq::render_geojson_map(lq::geojson_feature_collection(std::move(features)), "geopackage", "fuzz", "GeoPackage",
                               {}, sink);
  return 0;
}
