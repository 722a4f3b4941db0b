// Building blocks for readers that make a GeoJsonValue themselves (TopoJSON, WKT, the
// sequence reader, and the XML and binary map readers). Each returns a new JSON value of the
// map subset; none fails. Object members are kept sorted by name, as the JSON reader keeps
// them, so that member lookup works on built values as on parsed ones.
#pragma once

#include <string_view>
#include <vector>

#include "geospatial/geojson_map.hpp"

namespace lq {

// A JSON number holding a 64-bit float.
GeoJsonValue geojson_number(double value);
// A JSON string.
GeoJsonValue geojson_string(std::string_view text);
// A JSON array of the given elements, in order.
GeoJsonValue geojson_array(std::vector<GeoJsonValue> elements);
// The position [x, y].
GeoJsonValue geojson_position(double x, double y);
// {"type": type, "coordinates": coordinates}.
GeoJsonValue geojson_geometry(std::string_view type, GeoJsonValue coordinates);
// {"type": "GeometryCollection", "geometries": [...]}.
GeoJsonValue geojson_collection(std::vector<GeoJsonValue> geometries);
// {"type": "Feature", "geometry": geometry (null allowed), "properties": null}: draws
// nothing but its geometry and raises no metadata notice.
GeoJsonValue geojson_feature(GeoJsonValue geometry);
// {"type": "FeatureCollection", "features": [...]}.
GeoJsonValue geojson_feature_collection(std::vector<GeoJsonValue> features);

}  // namespace lq
