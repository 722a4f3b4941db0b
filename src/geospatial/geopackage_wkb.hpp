// GeoPackage geometry values: the GeoPackageBinary header and the Well-Known Binary
// geometry after it, decoded into map-model geometry objects with two-dimensional positions.
// The decoder works on bytes only (no database), so the fuzz target drives it directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_cursor.hpp"
#include "core/error.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/wkt_crs.hpp"

namespace lq {

inline constexpr unsigned kMaxWkbNesting = 16;
inline constexpr std::uint64_t kMaxWkbGeometries = 200000;
inline constexpr std::uint64_t kMaxWkbPositions = 500000;
inline constexpr std::uint32_t kMaxWkbElementCount = 500000;
inline constexpr std::size_t kMaxGpkgBlobBytes = 16777216;

// What the decoding of all layers of one conversion has seen; counters saturate, flags are
// never cleared.
struct FeatureScanTally {
  std::uint64_t positions = 0;
  std::uint64_t geometries = 0;
  bool saw_zm = false;
  bool saw_empty = false;
  bool saw_null = false;
  bool saw_multi_form = false;  // a geometry in the multi (or single) form of its layer's type
  // A position of a planar layer beyond longitude/latitude bounds was read.
  bool outside_degrees = false;
};

// "invalid GeoPackage: {message}".
ConvertError invalid_geopackage(std::string_view message);

struct WkbCursor {
  ByteCursor bytes;
  FeatureScanTally& tally;
  bool web_mercator = false;
  // Set for a layer drawn from its SRS definition: each position is converted through it.
  const WktCrs* crs = nullptr;
  // Set for a layer of an undefined system: positions are taken as they are, any finite value.
  bool planar = false;
};

// A decoded geometry: the object, or nothing for an empty one, with its type name.
struct WkbGeometry {
  std::optional<GeoJsonValue> value;
  std::string_view type_name;
};

// One WKB geometry at the cursor, `depth` 0 at the top; advances past it.
Result<WkbGeometry> decode_wkb_geometry(WkbCursor& cursor, unsigned depth);

// One GeoPackageBinary value of a layer whose column SRS is `srs_id`: the header checked,
// then the WKB decoded. Nothing for an empty geometry (`saw_empty` is then set). A `planar`
// layer takes any finite position and marks the tally when one is beyond degree bounds.
Result<std::optional<WkbGeometry>> decode_gpkg_geometry_blob(std::span<const std::uint8_t> blob, std::int32_t srs_id,
                                                             bool web_mercator, FeatureScanTally& tally,
                                                             const WktCrs* crs = nullptr, bool planar = false);

}  // namespace lq
