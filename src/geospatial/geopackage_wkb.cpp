// The GeoPackageBinary header and the bounded, recursive WKB decoder. Every count read from
// the value is checked against the bytes left before anything is sized from it, lists start
// at no more than 4096 elements, and collections nest at most 17 levels deep.
#include "geospatial/geopackage_wkb.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "geospatial/geojson_build.hpp"
#include "geospatial/internal.hpp"

namespace lq {

namespace {

// Decodes one GeoPackage geometry blob into a GeoJSON value in longitude and latitude, or in
// planar coordinates where the caller allows them. decode_gpkg_geometry_blob checks the header,
// then hands the rest to decode_wkb_geometry, which reads one geometry's prefix and dispatches on
// its type; multi-geometries and collections call back into it for each member. A single cursor
// runs through the whole recursion and carries the byte order, the coordinate conversion and the
// tally, whose limits build up across calls that share it. An absent value stands for an empty
// geometry at every level and is not an error.
constexpr std::size_t kWkbInitialElements = 4096;
constexpr double kWebMercatorRadius = 6378137;
constexpr double kWebMercatorBound = 20037508.342789244;
// 180 divided by pi.
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kHalfPi = 1.5707963267948966;

// Indexed by the WKB base type, with 0 unused. Each Multi type stands three places after its
// member type, a spacing read_wkb_members relies on.
constexpr std::string_view kWkbTypeNames[] = {"",           "Point",           "LineString",   "Polygon",
                                              "MultiPoint", "MultiLineString", "MultiPolygon", "GeometryCollection"};

ConvertError truncated_wkb() { return invalid_geopackage("truncated WKB geometry"); }

Result<std::uint32_t> read_wkb_u32(WkbCursor& c) {
  // The length is tested ahead of the read, so a short payload ends in an error and not in a read
  // past its end.
  if (c.bytes.remaining() < 4) return truncated_wkb();
  return c.bytes.u32();
}

Result<double> read_wkb_f64(WkbCursor& c) {
  if (c.bytes.remaining() < 8) return truncated_wkb();
  return std::bit_cast<double>(c.bytes.u64());
}

// An element count; with `element_size` not 0 the bytes left must hold that many elements.
Result<std::uint32_t> read_wkb_count(WkbCursor& c, std::size_t element_size) {
  LQ_ASSIGN_OR_RETURN(const std::uint32_t n, read_wkb_u32(c));
  if (n > kMaxWkbElementCount) {
    return ConvertError::limit("GeoPackage WKB element count exceeds " + std::to_string(kMaxWkbElementCount));
  }
  // Dividing the bytes left avoids a product that could overflow. With 100 bytes left and 16 per
  // position, 100 / 16 = 6, so a count of 7 is refused.
  if (element_size != 0 && c.bytes.remaining() / element_size < n) {
    return invalid_geopackage("WKB element count exceeds the remaining payload");
  }
  return n;
}

// One position, or nothing for the empty point (x and y both NaN).
Result<std::optional<GeoJsonValue>> read_wkb_position(WkbCursor& c, int ordinates) {
  LQ_ASSIGN_OR_RETURN(const double x, read_wkb_f64(c));
  LQ_ASSIGN_OR_RETURN(const double y, read_wkb_f64(c));
  const bool empty_point = std::isnan(x) && std::isnan(y);
  // Z and M are read even though the result drops them, also for an empty point, because the
  // cursor has to end up behind the position.
  for (int i = 2; i < ordinates; ++i) {
    LQ_ASSIGN_OR_RETURN(const double extra, read_wkb_f64(c));
    if (!empty_point && !std::isfinite(extra)) return invalid_geopackage("WKB Z/M ordinates must be finite");
  }
  // Returns before the tally, so empty points use up none of the position limit. A single NaN does
  // not count as empty and fails the next test.
  if (empty_point) return std::optional<GeoJsonValue>();
  if (!std::isfinite(x) || !std::isfinite(y)) return invalid_geopackage("WKB XY coordinates must be finite");
  geo::saturating_increment(c.tally.positions);
  if (c.tally.positions > kMaxWkbPositions) {
    return ConvertError::limit("GeoPackage exceeds " + std::to_string(kMaxWkbPositions) + " coordinate positions");
  }
  double lon = x;
  double lat = y;
  if (c.web_mercator) {
    if (std::fabs(x) > kWebMercatorBound || std::fabs(y) > kWebMercatorBound) {
      return invalid_geopackage("EPSG:3857 coordinate is outside the Web Mercator world bounds");
    }
    lon = x / kWebMercatorRadius * kRadiansToDegrees;
    // Inverse Web Mercator: y = 0 gives 2 * atan(1) - pi / 2 = 0 degrees, and y at the world bound
    // gives about 85.05.
    lat = (2 * std::atan(std::exp(y / kWebMercatorRadius)) - kHalfPi) * kRadiansToDegrees;
  } else if (c.crs != nullptr) {
    const GeoPosition position = wkt_crs_to_lon_lat(*c.crs, x, y);
    lon = position.lon;
    lat = position.lat;
    // Has to precede the range test below, where a NaN would compare false and slip through.
    if (!std::isfinite(lon) || !std::isfinite(lat)) {
      return invalid_geopackage("GeoPackage geometry is outside the supported WGS 84 longitude/latitude range");
    }
  }
  // Applies to the converted values, or to x and y as stored when no conversion is set. In planar
  // mode a position beyond the degree range is kept and flagged in the tally, not refused.
  if (std::fabs(lat) > 90 || std::fabs(lon) > 180) {
    if (c.planar) {
      c.tally.outside_degrees = true;
      return std::optional<GeoJsonValue>(geojson_position(lon, lat));
    }
    return invalid_geopackage("GeoPackage geometry is outside the supported WGS 84 longitude/latitude range");
  }
  return std::optional<GeoJsonValue>(geojson_position(lon, lat));
}

Result<GeoJsonValue> read_wkb_positions(WkbCursor& c, std::uint32_t count, int ordinates) {
  std::vector<GeoJsonValue> list;
  // Reserves for at most 4096 elements whatever the count says; a longer list grows as its
  // positions are actually read.
  list.reserve(std::min<std::size_t>(count, kWkbInitialElements));
  for (std::uint32_t i = 0; i < count; ++i) {
    LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> position, read_wkb_position(c, ordinates));
    if (!position) return invalid_geopackage("empty-point NaN coordinates are not valid inside a line or ring");
    list.push_back(std::move(*position));
  }
  return geojson_array(std::move(list));
}

// Members of a multi-geometry (`member_type` 1 to 3) or of a collection (`member_type` 0).
Result<std::optional<GeoJsonValue>> read_wkb_members(WkbCursor& c, unsigned depth, std::uint32_t base) {
  // A member takes at least 5 bytes, one for the byte order and four for the type code. The count
  // has to be read here, before the loop, because each member sets the shared cursor's byte order
  // anew.
  LQ_ASSIGN_OR_RETURN(const std::uint32_t k, read_wkb_count(c, 5));
  std::vector<GeoJsonValue> kept;
  kept.reserve(std::min<std::size_t>(k, kWkbInitialElements));
  // Base 4, 5 and 6 map to entries 1, 2 and 3: Point, LineString and Polygon. The empty name for
  // base 7 means that any type may follow.
  const std::string_view expected = base == 7 ? std::string_view() : kWkbTypeNames[base - 3];
  for (std::uint32_t i = 0; i < k; ++i) {
    LQ_ASSIGN_OR_RETURN(WkbGeometry member, decode_wkb_geometry(c, depth + 1));
    // Tested before empty members are skipped, so an empty member of the wrong type is refused
    // too.
    if (!expected.empty() && member.type_name != expected) {
      return invalid_geopackage("WKB Multi" + std::string(expected) + " contains a " + std::string(member.type_name) +
                                " member");
    }
    if (!member.value) continue;
    if (expected.empty()) {
      kept.push_back(std::move(*member.value));
      continue;
    }
    // A multi-geometry stores bare coordinate arrays, so these are taken out of the member's
    // finished GeoJSON object and the rest is discarded.
    auto coordinates = std::find_if(member.value->members.begin(), member.value->members.end(),
                                    [](const JsonMember& m) { return m.name == "coordinates"; });
    if (coordinates == member.value->members.end()) {
      return invalid_geopackage("WKB multi-geometry member has no coordinates");
    }
    kept.push_back(std::move(coordinates->value));
  }
  // A container whose members are all empty is empty itself, just like one with a count of 0.
  if (kept.empty()) return std::optional<GeoJsonValue>();
  if (expected.empty()) return std::optional<GeoJsonValue>(geojson_collection(std::move(kept)));
  return std::optional<GeoJsonValue>(geojson_geometry(kWkbTypeNames[base], geojson_array(std::move(kept))));
}

Result<std::optional<GeoJsonValue>> read_wkb_body(WkbCursor& c, unsigned depth, std::uint32_t base, int ordinates) {
  // 16, 24 or 32 bytes, used to test position counts against the bytes left.
  const std::size_t position_bytes = 8 * static_cast<std::size_t>(ordinates);
  switch (base) {
    case 1: {
      LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> position, read_wkb_position(c, ordinates));
      if (!position) return std::optional<GeoJsonValue>();
      return std::optional<GeoJsonValue>(geojson_geometry("Point", std::move(*position)));
    }
    case 2: {
      LQ_ASSIGN_OR_RETURN(const std::uint32_t n, read_wkb_count(c, position_bytes));
      if (n == 1) return invalid_geopackage("WKB LineString must contain zero or at least two positions");
      if (n == 0) return std::optional<GeoJsonValue>();
      LQ_ASSIGN_OR_RETURN(GeoJsonValue line, read_wkb_positions(c, n, ordinates));
      return std::optional<GeoJsonValue>(geojson_geometry("LineString", std::move(line)));
    }
    case 3: {
      // Every ring needs at least its own count, so the ring count is checked against that.
      LQ_ASSIGN_OR_RETURN(const std::uint32_t r, read_wkb_count(c, 4));
      std::vector<GeoJsonValue> rings;
      rings.reserve(std::min<std::size_t>(r, kWkbInitialElements));
      for (std::uint32_t i = 0; i < r; ++i) {
        // Tested against what is left after the earlier rings, so rings cannot each claim the same
        // remaining bytes.
        LQ_ASSIGN_OR_RETURN(const std::uint32_t m, read_wkb_count(c, position_bytes));
        if (m == 0) return invalid_geopackage("WKB polygon contains an empty linear ring");
        LQ_ASSIGN_OR_RETURN(GeoJsonValue ring, read_wkb_positions(c, m, ordinates));
        rings.push_back(std::move(ring));
      }
      if (rings.empty()) return std::optional<GeoJsonValue>();
      return std::optional<GeoJsonValue>(geojson_geometry("Polygon", geojson_array(std::move(rings))));
    }
    // Base types 4 to 7; decode_wkb_geometry has already turned away anything outside 1 to 7.
    default: return read_wkb_members(c, depth, base);
  }
}

}  // namespace

ConvertError invalid_geopackage(std::string_view message) {
  return ConvertError::invalid("invalid GeoPackage: " + std::string(message));
}

// Reads one geometry from the cursor, leaving it just behind the last byte used. Depth is 0 for
// the outermost geometry and grows by one per member level; it is tested before anything is read,
// which bounds the recursion. Members count towards the geometry limit as well as their
// containers.
Result<WkbGeometry> decode_wkb_geometry(WkbCursor& c, unsigned depth) {
  if (depth > kMaxWkbNesting) {
    return ConvertError::limit("GeoPackage WKB geometry nesting exceeds " + std::to_string(kMaxWkbNesting));
  }
  geo::saturating_increment(c.tally.geometries);
  if (c.tally.geometries > kMaxWkbGeometries) {
    return ConvertError::limit("GeoPackage exceeds " + std::to_string(kMaxWkbGeometries) + " WKB geometries");
  }
  if (c.bytes.remaining() < 1) return truncated_wkb();
  const std::uint8_t order = c.bytes.u8();
  if (order > 1) return invalid_geopackage("WKB byte-order marker must be 0 or 1");
  // Set per geometry, since every nested one carries its own marker and may differ from its
  // container.
  c.bytes.set_order(order == 1 ? Endian::Little : Endian::Big);
  LQ_ASSIGN_OR_RETURN(const std::uint32_t code, read_wkb_u32(c));
  // The thousands give the dimension and the remainder the type: 1003 is a Polygon with Z, 2001 a
  // Point with M, and 3002 a LineString with both, at four ordinates per position.
  const std::uint32_t base = code % 1000;
  const std::uint32_t dimension = code / 1000;
  if (base < 1 || base > 7 || dimension > 3) {
    return ConvertError::unsupported("WKB geometry type code " + std::to_string(code) + " is unsupported");
  }
  const int ordinates = dimension == 0 ? 2 : dimension == 3 ? 4 : 3;
  if (ordinates > 2) c.tally.saw_zm = true;
  LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> value, read_wkb_body(c, depth, base, ordinates));
  // Also set for an empty member inside an otherwise filled container.
  if (!value) c.tally.saw_empty = true;
  return WkbGeometry{std::move(value), kWkbTypeNames[base]};
}

Result<std::optional<WkbGeometry>> decode_gpkg_geometry_blob(std::span<const std::uint8_t> blob, std::int32_t srs_id,
                                                             bool web_mercator, FeatureScanTally& tally,
                                                             const WktCrs* crs, bool planar) {
  // Eight bytes cover the fixed header: two for the magic, one each for version and flags, four
  // for the SRS id. That makes the unconditional reads below possible.
  if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P') {
    return invalid_geopackage("geometry BLOB has no GeoPackageBinary header");
  }
  if (blob[2] != 0) {
    return ConvertError::unsupported("GeoPackageBinary version " + std::to_string(blob[2]) + " is unsupported");
  }
  const std::uint8_t flags = blob[3];
  if (flags > 0x3F) return invalid_geopackage("GeoPackageBinary reserved flag bits are set");
  if ((flags & 0x20) != 0) {
    return ConvertError::unsupported("ExtendedGeoPackageBinary user-defined geometry types are unsupported");
  }
  // Bits 1 to 3 choose the envelope. Codes above 4 are refused here because the code indexes
  // kEnvelopeValues further down.
  const unsigned envelope_code = (flags >> 1) & 7;
  if (envelope_code > 4) return invalid_geopackage("GeoPackageBinary envelope code is invalid");
  const bool empty_flag = (flags & 0x10) != 0;
  // Bit 0 sets the byte order of the header only; the WKB that follows states its own.
  ByteCursor header(blob, (flags & 1) != 0 ? Endian::Little : Endian::Big);
  header.skip(4);
  const auto blob_srs = static_cast<std::int32_t>(header.u32());
  if (blob_srs != srs_id) {
    return invalid_geopackage("GeoPackageBinary SRS " + std::to_string(blob_srs) +
                              " does not match geometry column SRS " + std::to_string(srs_id));
  }
  constexpr unsigned kEnvelopeValues[] = {0, 4, 6, 6, 8};
  double envelope[8] = {};
  // Flags of 0x03 mean little-endian with envelope code 1: four doubles are read and the WKB
  // starts at byte 8 + 32 = 40.
  for (unsigned i = 0; i < kEnvelopeValues[envelope_code]; ++i) {
    if (header.remaining() < 8) return invalid_geopackage("truncated GeoPackageBinary envelope");
    envelope[i] = std::bit_cast<double>(header.u64());
    if (!std::isfinite(envelope[i])) return invalid_geopackage("GeoPackageBinary envelope contains a non-finite value");
  }
  if (envelope_code > 0 && (envelope[0] > envelope[1] || envelope[2] > envelope[3])) {
    return invalid_geopackage("GeoPackageBinary XY envelope bounds are inverted");
  }
  if (empty_flag && envelope_code != 0) return invalid_geopackage("empty GeoPackage geometry has a non-empty envelope");
  if (header.remaining() == 0) return invalid_geopackage("GeoPackageBinary geometry payload is missing");

  WkbCursor cursor{ByteCursor(blob.subspan(header.position())), tally, web_mercator, crs, planar};
  LQ_ASSIGN_OR_RETURN(WkbGeometry geometry, decode_wkb_geometry(cursor, 0));
  if (!cursor.bytes.at_end()) return invalid_geopackage("GeoPackageBinary geometry has trailing bytes");
  // Equality is the mismatch here: the flag is set yet a value was decoded, or it is clear and
  // nothing came out.
  if (empty_flag == geometry.value.has_value()) {
    return invalid_geopackage("GeoPackageBinary empty flag does not match the WKB geometry");
  }
  if (empty_flag) tally.saw_empty = true;
  if (!geometry.value) return std::optional<WkbGeometry>();
  return std::optional<WkbGeometry>(std::move(geometry));
}

}  // namespace lq
