/*
 * Assembles JSON trees in the GeoJSON shapes that the map walk reads. Scalars and arrays are
 * filled in directly, while the object makers gather named members in a vector and hand it to one
 * sorting helper, so the order in which they push members does not matter. Arguments come in by
 * value and are passed on with std::move, so a caller that moves in a large coordinate tree hands
 * it over. Geometry types and coordinates are taken as given; collect_map_geometry judges them
 * later.
 */
#include "geospatial/geojson_build.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace lq {

namespace {

// An object of the given members; the names are sorted here so that lookups find them.
GeoJsonValue sorted_geojson_object(std::vector<JsonMember> members) {
  // Names compare byte by byte, so "coordinates" comes before "type". std::sort may reorder equal
  // names, but the callers here pass distinct ones.
  std::sort(members.begin(), members.end(), [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
  GeoJsonValue v;
  v.kind = JsonValue::Kind::Object;
  v.members = std::move(members);
  return v;
}

JsonMember geojson_member(std::string_view name, GeoJsonValue value) {
  return JsonMember{std::string(name), std::move(value)};
}

}  // namespace

GeoJsonValue geojson_number(double value) {
  GeoJsonValue v;
  v.kind = JsonValue::Kind::Number;
  // Whole values are marked Float too, so the kind matches the field that is filled.
  v.number_kind = JsonValue::NumberKind::Float;
  v.float_number = value;
  return v;
}

GeoJsonValue geojson_string(std::string_view text) {
  GeoJsonValue v;
  v.kind = JsonValue::Kind::String;
  v.string = std::string(text);
  return v;
}

GeoJsonValue geojson_array(std::vector<GeoJsonValue> elements) {
  GeoJsonValue v;
  v.kind = JsonValue::Kind::Array;
  v.elements = std::move(elements);
  return v;
}

GeoJsonValue geojson_position(double x, double y) {
  std::vector<GeoJsonValue> pair;
  pair.reserve(2);
  pair.push_back(geojson_number(x));
  pair.push_back(geojson_number(y));
  return geojson_array(std::move(pair));
}

GeoJsonValue geojson_geometry(std::string_view type, GeoJsonValue coordinates) {
  std::vector<JsonMember> members;
  members.reserve(2);
  members.push_back(geojson_member("coordinates", std::move(coordinates)));
  members.push_back(geojson_member("type", geojson_string(type)));
  return sorted_geojson_object(std::move(members));
}

GeoJsonValue geojson_collection(std::vector<GeoJsonValue> geometries) {
  std::vector<JsonMember> members;
  members.reserve(2);
  members.push_back(geojson_member("geometries", geojson_array(std::move(geometries))));
  members.push_back(geojson_member("type", geojson_string("GeometryCollection")));
  return sorted_geojson_object(std::move(members));
}

GeoJsonValue geojson_feature(GeoJsonValue geometry) {
  std::vector<JsonMember> members;
  members.reserve(3);
  members.push_back(geojson_member("geometry", std::move(geometry)));
  // A default-constructed value is JSON null, which the walk does not take for metadata.
  members.push_back(geojson_member("properties", GeoJsonValue{}));
  members.push_back(geojson_member("type", geojson_string("Feature")));
  return sorted_geojson_object(std::move(members));
}

GeoJsonValue geojson_feature_collection(std::vector<GeoJsonValue> features) {
  std::vector<JsonMember> members;
  members.reserve(2);
  members.push_back(geojson_member("features", geojson_array(std::move(features))));
  members.push_back(geojson_member("type", geojson_string("FeatureCollection")));
  return sorted_geojson_object(std::move(members));
}

}  // namespace lq
