// Shapefile reading: the SHP walk, its index check, its sidecars and polygon ring assembly.
// The converter entry is convert_shapefile (geospatial_entries.hpp); these are its parts,
// exposed for the tests and the fuzz target. Every failure is a ConvertError value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/wkt_crs.hpp"

namespace lq {

struct ShapefileStats {
  std::uint64_t positions = 0;
  std::uint64_t parts = 0;
  bool null_records = false;
  bool zm_omitted = false;
  bool open_rings_closed = false;
  bool degenerate_parts = false;
  bool orphan_holes = false;
};

struct ShapePoint {
  double x = 0;
  double y = 0;
};

// One Polygon record's rings made into a "Polygon" or "MultiPolygon" geometry, or nothing
// when no ring is kept. Holes go to the smallest containing outer ring; the containment
// test walks only the outer ring's edges near the test point's latitude (an index of edges
// in latitude bands), and the edges walked per record are bounded.
Result<std::optional<GeoJsonValue>> assemble_polygon_rings(std::span<const std::int32_t> part_indexes,
                                                           std::span<const ShapePoint> points, ShapefileStats& stats);

bool is_wgs84_geographic_prj(std::string_view text);
Result<std::uint64_t> count_shp_records(std::span<const std::uint8_t> shp);
Status check_shx_index(std::span<const std::uint8_t> shx, std::span<const std::uint8_t> shp);

// The SHP bytes walked into a FeatureCollection, with the record notices in their order.
struct ShapefileValue {
  GeoJsonValue collection;
  Warnings notices;
  bool planar = false;  // drawn as planar units: no .prj and positions beyond degree bounds
};

// How stored positions become map positions: through the .prj's system when there is one;
// without a .prj (`planar_allowed`), positions beyond degree bounds are kept and set
// `outside_degrees`, and the file is drawn in a planar frame.
struct ShpFrame {
  const WktCrs* crs = nullptr;
  bool planar_allowed = false;
  bool outside_degrees = false;
};
Result<ShapefileValue> read_shp_records(std::span<const std::uint8_t> shp, ShpFrame& frame);

// The system of a .prj text: nothing for WGS 84 in degrees (drawn as it is), a geographic or
// Transverse Mercator system with its notice appended, or an Unsupported error that names
// the projection method when there is one.
Result<std::optional<WktCrs>> read_prj_crs(std::string_view text, Warnings& notices);

// The SHP bytes drawn without sidecars (the fuzz target's entry): as convert_shapefile with
// no sidecar present.
ConvertResult convert_shp_bytes(std::span<const std::uint8_t> shp, PageSink& sink);

}  // namespace lq
