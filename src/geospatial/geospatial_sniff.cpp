#include "geospatial/geospatial_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_dbf(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_esri_ascii_grid(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_geojsonseq(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_geopackage(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_georss(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_gml(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_opencrg(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_topojson(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_wkt(std::span<const std::uint8_t>) { return false; }

}  // namespace lq
