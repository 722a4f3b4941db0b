// The GML geometry rules, as the GeoRSS reader uses them for its GeoRSS-GML `where`
// elements. The GML converter entry itself is convert_gml (geospatial_entries.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "geospatial/geojson_map.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

// What one `where` element gave: its geometries in document order, the positions it read
// (the five of each envelope ring included) and the flags that become GeoRSS notices.
struct GeoRssWhere {
  std::vector<GeoJsonValue> geometries;
  std::uint64_t position_count = 0;
  bool extra_ordinates = false;
  bool unsupported_members = false;
  bool extension_elements = false;
};

// Converts the GML content of one GeoRSS `where` element. Positions without a reference
// system of their own read latitude first (the element starts as EPSG:4326); Envelope and
// Box become five-position polygons; every reference-system, dimension, parsing and limit
// rule of the GML reader applies, with its own counters per element.
Result<GeoRssWhere> convert_georss_where(const xml::XmlElement& where);

}  // namespace lq
