// The map model and the map page renderer that every vector map reader draws through.
//
// A reader turns its input into one `GeoJsonValue` (a JSON tree that follows the GeoJSON
// subset below, positions [longitude, latitude] in WGS 84 degrees) and calls
// `render_geojson_map` once. The renderer validates the value with `collect_map_geometry`,
// projects it with spherical Web Mercator into a 1200 by 800 point page, draws all polygons,
// all lines and all points as at most three path nodes, and emits that one page. What the
// drawing leaves out comes back as fixed notices.
//
// The subset: a FeatureCollection of Features, one Feature, or one bare geometry; geometry
// types Point, MultiPoint, LineString, MultiLineString, Polygon, MultiPolygon and
// GeometryCollection (exact, case-sensitive). Properties, ids, bbox, crs and foreign members
// are never drawn; they only raise the metadata notice, so a reader that wants no such
// notice builds Features with "properties": null and nothing else (geojson_build.hpp).
//
// Ownership: every function borrows the value; the accumulator belongs to one render call.
// Failure: every function returns a ConvertError (InvalidInput, Unsupported or
// LimitExceeded) with the texts the messages below name; the first error ends the walk.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/page_sink.hpp"

namespace lq {

// The map model is a JSON tree; readers build it with geojson_build.hpp.
using GeoJsonValue = JsonValue;

// The limits of the walk, with the message texts they are reported in.
inline constexpr std::uint64_t kMaxGeoJsonFeatures = 100000;     // "GeoJSON has more than 100000 features"
inline constexpr std::uint64_t kMaxGeoJsonGeometries = 200000;   // "GeoJSON contains more than 200000 geometries"
inline constexpr std::uint64_t kMaxGeoJsonPositions = 500000;    // "... 500000 coordinate positions"
inline constexpr unsigned kMaxGeoJsonCollectionDepth = 16;       // "GeoJSON GeometryCollection nesting exceeds 16"
inline constexpr unsigned kMaxGeoJsonTextNesting = 64;           // prescan: "GeoJSON JSON nesting exceeds 64"
inline constexpr std::uint64_t kMaxGeoJsonTextValues = 6000000;  // prescan: "... 6000000 JSON values"
inline constexpr std::size_t kMaxMapPathBytes = 41943040;        // "GeoJSON SVG paths exceed 41943040 bytes"
inline constexpr double kWebMercatorMaxLatitude = 85.0511287798066;

// One stored position, after longitude normalisation; latitude as read (clamped only when
// projected).
struct GeoPosition {
  double lon = 0;
  double lat = 0;
};
using GeoPositionList = std::vector<GeoPosition>;
// A polygon is a list of closed rings, the first the outer one.
using GeoPolygon = std::vector<GeoPositionList>;

// What the walk collects and the renderer draws, in walk order within each kind. Counters
// saturate; `position_count` includes positions of rings and lines later dropped.
struct MapAccumulator {
  std::vector<GeoPosition> points;
  std::vector<GeoPositionList> lines;
  std::vector<GeoPolygon> polygons;
  std::uint64_t position_count = 0;
  std::uint64_t geometry_count = 0;
  std::uint64_t feature_count = 0;
  bool metadata_hidden = false;        // properties, ids, bbox, crs or foreign members were present
  bool extra_ordinates = false;        // a position had more than two ordinates
  bool rings_closed = false;           // an open ring was closed
  bool short_rings_omitted = false;    // a ring of fewer than three positions was dropped
  bool antimeridian_jumps = false;     // consecutive longitudes more than 180 degrees apart
  bool latitudes_clamped = false;      // a latitude beyond the Web Mercator clamp
  bool longitudes_normalised = false;  // a longitude beyond 180 degrees was brought back
  // Set by the renderer before the walk: a planar map takes any finite position as x and y,
  // and the walk refuses more positions than `max_positions`.
  bool planar = false;
  std::uint64_t max_positions = kMaxGeoJsonPositions;
  // The format read, as its messages name it ("Shapefile", "GML", ...): the walk refuses a
  // position outside WGS 84 in its name, or with `outside_bounds_message` when one is given.
  std::string_view format_label = "GeoJSON";
  std::string_view outside_bounds_message;
};

// Walks a whole value (FeatureCollection, Feature or bare geometry) into the accumulator.
Status collect_map_geometry(const GeoJsonValue& value, MapAccumulator& acc);
// One Feature object.
Status walk_geojson_feature(const GeoJsonValue& feature, MapAccumulator& acc);
// One geometry object; depth 0 for a root geometry or a Feature's geometry, one more per
// enclosing GeometryCollection.
Status walk_geojson_geometry(const GeoJsonValue& geometry, unsigned depth, MapAccumulator& acc);
// The ring array of one polygon: the polygon of its kept rings, or nothing when none is kept.
Result<std::optional<GeoPolygon>> read_polygon_rings(const GeoJsonValue& coordinates, MapAccumulator& acc);
// An array of positions.
Result<GeoPositionList> read_position_list(const GeoJsonValue& coordinates, MapAccumulator& acc);
// One position [longitude, latitude, ...].
Result<GeoPosition> read_geojson_position(const GeoJsonValue& value, MapAccumulator& acc);
// The walk's steps for a reader that holds its positions as numbers rather than as JSON
// (the TopoJSON reader stitches its arcs straight into position lists), each counting and
// checking as the walk above does: a Feature entered; a geometry entered at `depth`; one
// position (`extra` when it had more than two ordinates); a line kept; the rings of one
// polygon made its polygon (none when no ring is kept).
Status enter_map_feature(MapAccumulator& acc);
Status enter_map_geometry(unsigned depth, MapAccumulator& acc);
Result<GeoPosition> accept_map_position(double x, double y, bool extra, MapAccumulator& acc);
void keep_map_line(GeoPositionList line, MapAccumulator& acc);
std::optional<GeoPolygon> polygon_of_rings(std::vector<GeoPositionList> rings, MapAccumulator& acc);
// True when the value is an object with a member whose key is not among `known`.
bool has_foreign_member(const GeoJsonValue& object, std::initializer_list<std::string_view> known);
// The "coordinates" member of a geometry, or "GeoJSON object is missing 'coordinates'".
Result<const GeoJsonValue*> require_coordinates_member(const GeoJsonValue& geometry);

// The bounded scan of a raw JSON text run before it is parsed: bracket nesting above 64 and
// more than 6000000 values fail with LimitExceeded, unbalanced brackets with InvalidInput.
// It says nothing else about the text's validity.
Status prescan_geojson_text(std::string_view text);

// Draws the value as one map page (number 1, 1200 by 800 points) and emits it through the
// sink. `format_id` is the page's source format and, lower-cased, the prefix of its node ids
// ("geojson-polygons"); `title` the page title; `kind_label` names the input in the
// projection notice and the empty-map message (the label "OpenDRIVE local metres" selects
// the planar notice and the planar frame: positions are drawn as x and y unprojected).
// `notices` are the reader's; the renderer appends its own, adds every
// text once to the page's warnings and returns the whole list (repeats kept) as the
// converter's warnings. On any failure nothing is emitted; a sink error comes back unchanged.
ConvertResult render_geojson_map(const GeoJsonValue& value, std::string_view format_id, std::string_view title,
                                 std::string_view kind_label, Warnings notices, PageSink& sink);

// How a reader asks for its map to be drawn, beyond the defaults of render_geojson_map.
struct MapRenderOptions {
  // Draw the positions as planar x and y with an identity projection, for data that carries
  // no longitude/latitude (pre-projected topologies, shapefiles in metres without a .prj);
  // the projection notice then says so. `y_down` puts y downwards, as screen coordinates are.
  bool planar = false;
  bool y_down = false;
  // The walk's position cap; readers whose input bytes bound their positions may raise it.
  std::uint64_t max_positions = kMaxGeoJsonPositions;
  // What a position outside WGS 84 is refused with, when the reader knows more than that it
  // is outside (a GML whose coordinates no srsName names); empty for the plain message that
  // names the format.
  std::string_view outside_bounds_message;
};

// render_geojson_map with reader options.
ConvertResult render_geojson_map_with(const GeoJsonValue& value, std::string_view format_id, std::string_view title,
                                      std::string_view kind_label, Warnings notices, const MapRenderOptions& options,
                                      PageSink& sink);

// The same in two steps, for a reader that walks its geometry into the accumulator piece by
// piece (so that it never holds the whole value): the accumulator the walk starts from, and
// the page drawn from the filled accumulator.
MapAccumulator map_accumulator_for(std::string_view kind_label, const MapRenderOptions& options);
ConvertResult render_map_accumulator(MapAccumulator acc, std::string_view format_id, std::string_view title,
                                     std::string_view kind_label, Warnings notices, const MapRenderOptions& options,
                                     PageSink& sink);

// The projection of the renderer, for readers and tests that place things as the page does:
// x = longitude in radians, y = ln(tan(pi/4 + latitude/2)) with the latitude clamped to
// +-85.0511287798066 degrees.
struct ProjectedPoint {
  double x = 0;
  double y = 0;
};
ProjectedPoint project_web_mercator(GeoPosition position);

}  // namespace lq
