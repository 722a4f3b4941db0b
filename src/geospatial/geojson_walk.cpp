// The validation walk of the map model: a GeoJsonValue into a MapAccumulator.
#include <cmath>
#include <string>
#include <utility>

#include "geospatial/geojson_map.hpp"
#include "geospatial/internal.hpp"

namespace lq {

namespace {

using geo::json_number_value;
using geo::saturating_increment;
using geo::string_member;

// True when two neighbouring positions lie more than 180 degrees apart in longitude. From 179 to
// -179 the difference is 358, so it counts; exactly 180 does not. Lists of zero or one position
// give false.
bool longitude_jump(const GeoPositionList& positions) {
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (std::fabs(positions[i].lon - positions[i - 1].lon) > 180) return true;
  }
  return false;
}

// Reads the part of a geometry that depends on its type and stores the result in acc. The caller
// has already counted the geometry and checked its depth; depth is used here only to pass depth +
// 1 to the members of a collection. Whatever was stored before an error stays in acc.
Status walk_geometry_members(const GeoJsonValue& geometry, const std::string& type, unsigned depth,
                             MapAccumulator& acc) {
  if (type == "Point") {
    LQ_ASSIGN_OR_RETURN(const GeoJsonValue* coordinates, require_coordinates_member(geometry));
    LQ_ASSIGN_OR_RETURN(GeoPosition position, read_geojson_position(*coordinates, acc));
    acc.points.push_back(position);
    return {};
  }
  if (type == "MultiPoint") {
    LQ_ASSIGN_OR_RETURN(const GeoJsonValue* coordinates, require_coordinates_member(geometry));
    LQ_ASSIGN_OR_RETURN(GeoPositionList positions, read_position_list(*coordinates, acc));
    // An empty coordinates array is valid and adds no points.
    acc.points.insert(acc.points.end(), positions.begin(), positions.end());
    return {};
  }
  if (type == "LineString") {
    LQ_ASSIGN_OR_RETURN(const GeoJsonValue* coordinates, require_coordinates_member(geometry));
    LQ_ASSIGN_OR_RETURN(GeoPositionList line, read_position_list(*coordinates, acc));
    keep_map_line(std::move(line), acc);
    return {};
  }
  if (type == "MultiLineString") {
    // A missing member and one that is not an array share one message here, so
    // require_coordinates_member with its own text is not used.
    const GeoJsonValue* coordinates = geometry.member("coordinates");
    if (coordinates == nullptr || !coordinates->is_array()) {
      return ConvertError::invalid("GeoJSON MultiLineString coordinates must be an array");
    }
    for (const GeoJsonValue& member : coordinates->elements) {
      LQ_ASSIGN_OR_RETURN(GeoPositionList line, read_position_list(member, acc));
      keep_map_line(std::move(line), acc);
    }
    return {};
  }
  if (type == "Polygon") {
    LQ_ASSIGN_OR_RETURN(const GeoJsonValue* coordinates, require_coordinates_member(geometry));
    LQ_ASSIGN_OR_RETURN(std::optional<GeoPolygon> polygon, read_polygon_rings(*coordinates, acc));
    // No polygon comes back when every ring was too short or the array was empty; that is not an
    // error.
    if (polygon) acc.polygons.push_back(std::move(*polygon));
    return {};
  }
  if (type == "MultiPolygon") {
    const GeoJsonValue* coordinates = geometry.member("coordinates");
    if (coordinates == nullptr || !coordinates->is_array()) {
      return ConvertError::invalid("GeoJSON MultiPolygon coordinates must be an array");
    }
    for (const GeoJsonValue& member : coordinates->elements) {
      LQ_ASSIGN_OR_RETURN(std::optional<GeoPolygon> polygon, read_polygon_rings(member, acc));
      if (polygon) acc.polygons.push_back(std::move(*polygon));
    }
    return {};
  }
  if (type == "GeometryCollection") {
    const GeoJsonValue* geometries = geometry.member("geometries");
    if (geometries == nullptr || !geometries->is_array()) {
      return ConvertError::invalid("GeoJSON GeometryCollection is missing its geometries array");
    }
    // The recursion is bounded by the collection depth limit checked on entry.
    for (const GeoJsonValue& member : geometries->elements) LQ_TRY(walk_geojson_geometry(member, depth + 1, acc));
    return {};
  }
  return ConvertError::unsupported("unsupported GeoJSON geometry type '" + type + "'");
}

}  // namespace

// Compares every member with the short known list and stops at the first one not found. A value
// that is not an object has no members to report and gives false.
bool has_foreign_member(const GeoJsonValue& object, std::initializer_list<std::string_view> known) {
  if (!object.is_object()) return false;
  for (const JsonMember& m : object.members) {
    bool listed = false;
    for (std::string_view k : known) {
      if (m.name == k) {
        listed = true;
        break;
      }
    }
    if (!listed) return true;
  }
  return false;
}

// The pointer borrows from geometry and must not outlive it. A member that is present but null
// passes, and is refused by the reader that expects an array.
Result<const GeoJsonValue*> require_coordinates_member(const GeoJsonValue& geometry) {
  const GeoJsonValue* coordinates = geometry.member("coordinates");
  if (coordinates == nullptr) return ConvertError::invalid("GeoJSON object is missing 'coordinates'");
  return coordinates;
}

namespace {

// A message supplied by the reader takes the place of the general one built from the format label.
ConvertError outside_wgs84(const MapAccumulator& acc) {
  if (!acc.outside_bounds_message.empty()) return ConvertError::invalid(std::string(acc.outside_bounds_message));
  return ConvertError::invalid(std::string(acc.format_label) + " longitude/latitude is outside WGS 84 bounds");
}

// Runs after the count was raised, so exactly max_positions positions are accepted and the next
// one fails.
Status check_position_count(const MapAccumulator& acc) {
  if (acc.position_count > acc.max_positions) {
    return ConvertError::limit("GeoJSON contains more than " + std::to_string(acc.max_positions) +
                               " coordinate positions");
  }
  return {};
}

// A position of a planar map: any finite x and y, drawn unprojected.
Result<GeoPosition> count_planar_position(double x, double y, bool extra, MapAccumulator& acc) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return outside_wgs84(acc);
  }
  if (extra) acc.extra_ordinates = true;
  saturating_increment(acc.position_count);
  LQ_TRY(check_position_count(acc));
  return GeoPosition{x, y};
}

}  // namespace

// Checks the JSON shape, then leaves range and counting to accept_map_position. Ordinates after
// the second are not examined; only their presence is passed on.
Result<GeoPosition> read_geojson_position(const GeoJsonValue& value, MapAccumulator& acc) {
  if (!value.is_array() || value.elements.size() < 2) {
    return ConvertError::invalid("GeoJSON position must contain longitude and latitude");
  }
  const GeoJsonValue& lon_value = value.elements[0];
  const GeoJsonValue& lat_value = value.elements[1];
  if (!lon_value.is_number()) return ConvertError::invalid("GeoJSON longitude must be numeric");
  if (!lat_value.is_number()) return ConvertError::invalid("GeoJSON latitude must be numeric");
  return accept_map_position(json_number_value(lon_value), json_number_value(lat_value), value.elements.size() > 2,
                             acc);
}

// The largest longitude brought back by whole turns: 2777 turns and more.
constexpr double kMaxUnwrappedLongitude = 1e6;

// Every position of the walk passes through here, whether it came from JSON or from a reader that
// holds plain numbers. Planar maps branch off first, because the latitude bound and the longitude
// wrap below would refuse or alter metre coordinates.
Result<GeoPosition> accept_map_position(double lon, double lat, bool extra, MapAccumulator& acc) {
  if (acc.planar) return count_planar_position(lon, lat, extra, acc);
  if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lat) > 90) {
    return outside_wgs84(acc);
  }
  // Both 180 and -180 are in range and stay as they are.
  if (std::fabs(lon) > 180) {
    // Geometry unwrapped past the antimeridian, once or many times: back by whole turns.
    // A longitude of more turns than any unwrapped geometry makes is no position.
    if (std::fabs(lon) > kMaxUnwrappedLongitude) {
      return outside_wgs84(acc);
    }
    // Shifts by 180, takes the remainder of a full turn and shifts back. For 190 the remainder of
    // 370 is 10, giving -170. For -190 the remainder of -10 is -10, because fmod keeps the sign;
    // adding 360 gives 350 and the result is 170. An input of 540 becomes -180.
    double r = std::fmod(lon + 180, 360);
    if (r < 0) r += 360;
    lon = r - 180;
    acc.longitudes_normalised = true;
  }
  if (extra) acc.extra_ordinates = true;
  // Only the flag is set; the latitude is stored as read and clamped when it is projected.
  if (std::fabs(lat) > kWebMercatorMaxLatitude) acc.latitudes_clamped = true;
  saturating_increment(acc.position_count);
  LQ_TRY(check_position_count(acc));
  return GeoPosition{lon, lat};
}

// The first bad position fails the whole list, though the positions before it remain counted in
// acc.
Result<GeoPositionList> read_position_list(const GeoJsonValue& coordinates, MapAccumulator& acc) {
  if (!coordinates.is_array()) return ConvertError::invalid("GeoJSON coordinates must be an array");
  GeoPositionList positions;
  positions.reserve(coordinates.elements.size());
  for (const GeoJsonValue& element : coordinates.elements) {
    LQ_ASSIGN_OR_RETURN(GeoPosition position, read_geojson_position(element, acc));
    positions.push_back(position);
  }
  return positions;
}

// Reads all rings before any is judged, so the positions of a ring that is later dropped have been
// validated and counted.
Result<std::optional<GeoPolygon>> read_polygon_rings(const GeoJsonValue& coordinates, MapAccumulator& acc) {
  if (!coordinates.is_array()) return ConvertError::invalid("GeoJSON Polygon coordinates must be an array");
  std::vector<GeoPositionList> rings;
  for (const GeoJsonValue& ring_value : coordinates.elements) {
    LQ_ASSIGN_OR_RETURN(GeoPositionList ring, read_position_list(ring_value, acc));
    rings.push_back(std::move(ring));
  }
  return polygon_of_rings(std::move(rings), acc);
}

// A line of fewer than two positions is dropped without an error or a flag. The jump test comes
// after that, so dropped lines never raise the antimeridian flag.
void keep_map_line(GeoPositionList line, MapAccumulator& acc) {
  if (line.size() < 2) return;
  if (longitude_jump(line)) acc.antimeridian_jumps = true;
  acc.lines.push_back(std::move(line));
}

std::optional<GeoPolygon> polygon_of_rings(std::vector<GeoPositionList> rings, MapAccumulator& acc) {
  GeoPolygon polygon;
  for (GeoPositionList& ring : rings) {
    // Counts positions as read, before any closing: an open ring A, B, C has three and is kept.
    if (ring.size() <= 2) {
      acc.short_rings_omitted = true;
      continue;
    }
    // Compares the stored values exactly, with no tolerance, so on an unplanar map longitudes have
    // already been normalised.
    if (ring.front().lon != ring.back().lon || ring.front().lat != ring.back().lat) {
      // Turns A, B, C into A, B, C, A. Passing the vector its own element is allowed, even if
      // push_back has to reallocate.
      ring.push_back(ring.front());
      acc.rings_closed = true;
    }
    // Tested after closing, so that the edge from the last position back to the first is covered
    // too.
    if (longitude_jump(ring)) acc.antimeridian_jumps = true;
    polygon.push_back(std::move(ring));
  }
  if (polygon.empty()) return std::nullopt;
  return polygon;
}

// Depth 16 is still accepted, so a geometry may sit inside 16 collections and the seventeenth
// level fails. This check is what ends the recursion of the walk, so it has to run before any
// members are visited.
Status enter_map_geometry(unsigned depth, MapAccumulator& acc) {
  if (depth > kMaxGeoJsonCollectionDepth) {
    return ConvertError::limit("GeoJSON GeometryCollection nesting exceeds " +
                               std::to_string(kMaxGeoJsonCollectionDepth));
  }
  saturating_increment(acc.geometry_count);
  if (acc.geometry_count > kMaxGeoJsonGeometries) {
    return ConvertError::limit("GeoJSON contains more than " + std::to_string(kMaxGeoJsonGeometries) + " geometries");
  }
  return {};
}

// Uses the running count in acc, so the limit also holds for a reader that enters Features one at
// a time and never has an array to measure.
Status enter_map_feature(MapAccumulator& acc) {
  saturating_increment(acc.feature_count);
  if (acc.feature_count > kMaxGeoJsonFeatures) {
    return ConvertError::limit("GeoJSON has more than " + std::to_string(kMaxGeoJsonFeatures) + " features");
  }
  return {};
}

// The geometry is entered before its type is read, so the depth and count limits apply to
// malformed geometries as well.
Status walk_geojson_geometry(const GeoJsonValue& geometry, unsigned depth, MapAccumulator& acc) {
  LQ_TRY(enter_map_geometry(depth, acc));
  const std::string* type = string_member(geometry, "type");
  if (type == nullptr) return ConvertError::invalid("GeoJSON geometry is missing its type");
  // The members "coordinates" and "geometries" count as known whatever the type is, so a stray one
  // raises no flag.
  if (geometry.has_member("bbox") || geometry.has_member("crs") ||
      has_foreign_member(geometry, {"type", "coordinates", "geometries", "bbox", "crs"})) {
    acc.metadata_hidden = true;
  }
  return walk_geometry_members(geometry, *type, depth, acc);
}

// Serves both the elements of a FeatureCollection and a Feature at the root. The type is checked
// first, so an element of another type is never counted as a Feature.
Status walk_geojson_feature(const GeoJsonValue& feature, MapAccumulator& acc) {
  const std::string* type = string_member(feature, "type");
  if (type == nullptr || *type != "Feature") {
    return ConvertError::invalid("GeoJSON FeatureCollection contains a non-Feature member");
  }
  LQ_TRY(enter_map_feature(acc));
  const GeoJsonValue* properties = feature.member("properties");
  // Missing, null and {} properties have nothing to hide. Any other value sets the flag, including
  // a string or an array.
  if (properties != nullptr && !properties->is_null() && !(properties->is_object() && properties->members.empty())) {
    acc.metadata_hidden = true;
  } else if (feature.has_member("id") || feature.has_member("bbox") ||
             has_foreign_member(feature, {"type", "geometry", "properties", "id", "bbox"})) {
    acc.metadata_hidden = true;
  }
  const GeoJsonValue* geometry = feature.member("geometry");
  // A Feature without a geometry is accepted: it counts as a Feature but not as a geometry, and it
  // sets the metadata flag.
  if (geometry == nullptr || geometry->is_null()) {
    acc.metadata_hidden = true;
    return {};
  }
  return walk_geojson_geometry(*geometry, 0, acc);
}

// Entry point of the walk, choosing by the root type. The accumulator is added to, not reset, so
// its planar setting, position cap and message texts must be in place before the call.
Status collect_map_geometry(const GeoJsonValue& value, MapAccumulator& acc) {
  const std::string* type = string_member(value, "type");
  if (type == nullptr) return ConvertError::invalid("GeoJSON object is missing a string 'type' member");
  const bool bbox_or_crs = value.has_member("bbox") || value.has_member("crs");
  if (bbox_or_crs) acc.metadata_hidden = true;
  if (*type == "Feature") return walk_geojson_feature(value, acc);
  if (*type == "FeatureCollection") {
    // The search for foreign members is skipped when bbox or crs has already set the same flag.
    if (!bbox_or_crs && has_foreign_member(value, {"type", "features", "bbox", "crs"})) acc.metadata_hidden = true;
    const GeoJsonValue* features = value.member("features");
    if (features == nullptr || !features->is_array()) {
      return ConvertError::invalid("GeoJSON FeatureCollection is missing its features array");
    }
    // Refuses an oversized array before walking any of it, and can name the actual count, which
    // the running check in enter_map_feature cannot.
    if (features->elements.size() > kMaxGeoJsonFeatures) {
      return ConvertError::limit("GeoJSON has " + std::to_string(features->elements.size()) + " features; maximum is " +
                                 std::to_string(kMaxGeoJsonFeatures));
    }
    for (const GeoJsonValue& feature : features->elements) LQ_TRY(walk_geojson_feature(feature, acc));
    return {};
  }
  // Every other type name is treated as a bare geometry; an unknown one comes back from there as
  // Unsupported.
  return walk_geojson_geometry(value, 0, acc);
}

}  // namespace lq
