// The typed IFC model that the STEP and ifcXML readers fill and the geometry routines and
// converters read, and the routines of the IFC road: the readers, triangulation, placements,
// extrusion, face-set output and mapped representations. Ids are the `#n` instance numbers of
// STEP files or the element numbers the ifcXML reader gives; references between tables are
// not validated while reading, so consumers report or skip dangling ids.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/converter.hpp"

namespace lq {

using IfcId = std::uint64_t;
using IfcPoint = std::array<double, 3>;
template <class T>
using IfcTable = std::unordered_map<IfcId, T>;

// One STEP parameter value: strings, enumerations, typed parameters and other tokens are
// validated and then reduced to Unset.
struct IfcUnset {};
struct IfcValue;
using IfcList = std::vector<IfcValue>;
struct IfcValue {
  std::variant<IfcUnset, IfcId, double, IfcList> v;
  bool is_ref() const { return std::holds_alternative<IfcId>(v); }
  bool is_number() const { return std::holds_alternative<double>(v); }
  bool is_list() const { return std::holds_alternative<IfcList>(v); }
  bool is_unset() const { return std::holds_alternative<IfcUnset>(v); }
};

struct IfcProductLink {
  std::optional<IfcId> placement;
  std::optional<IfcId> representation;
};
struct IfcFaceSet {
  IfcId coordinates = 0;
  std::vector<std::array<std::uint64_t, 3>> triangles;
  std::optional<std::vector<std::uint64_t>> pn_index;
};
struct IfcPolygonFaceSet {
  IfcId coordinates = 0;
  std::vector<IfcId> faces;
  std::optional<std::vector<std::uint64_t>> pn_index;
};
struct IfcAxisPlacement {
  IfcId location = 0;
  std::optional<IfcId> axis;
  std::optional<IfcId> ref_direction;
};
struct IfcAxisPlacement2d {
  IfcId location = 0;
  std::optional<IfcId> ref_direction;
};
struct IfcPlacementLink {
  std::optional<IfcId> relative_to;
  IfcId relative_placement = 0;
};
struct IfcMapDef {
  IfcId origin = 0;
  IfcId representation = 0;
};
struct IfcMappedItemRef {
  IfcId source = 0;
  IfcId target = 0;
};
struct IfcOperator3d {
  std::optional<IfcId> axis1;
  std::optional<IfcId> axis2;
  IfcId local_origin = 0;
  double scale = 1;
  std::optional<IfcId> axis3;
};
struct IfcRectangleProfile {
  std::optional<IfcId> position;
  double x_dim = 0, y_dim = 0;
};
struct IfcCircleProfile {
  std::optional<IfcId> position;
  double radius = 0;
};
struct IfcArbitraryProfile {
  IfcId outer_curve = 0;
};
using IfcProfileDef = std::variant<IfcRectangleProfile, IfcCircleProfile, IfcArbitraryProfile>;
struct IfcExtrusion {
  std::optional<IfcId> position;
  IfcId swept_area = 0;
  IfcId direction = 0;
  double depth = 0;
};

struct IfcModel {
  std::vector<IfcProductLink> products;
  IfcTable<IfcPoint> points;
  IfcTable<std::uint8_t> point_dims;
  IfcTable<IfcPoint> directions;
  IfcTable<std::uint8_t> direction_dims;
  IfcTable<std::vector<IfcPoint>> point_lists;
  IfcTable<IfcFaceSet> triangulated_face_sets;
  IfcTable<IfcPolygonFaceSet> polygonal_face_sets;
  IfcTable<std::vector<std::uint64_t>> indexed_faces;
  IfcTable<IfcAxisPlacement> axis_placements;
  IfcTable<IfcAxisPlacement2d> axis_placements_2d;
  IfcTable<IfcPlacementLink> local_placements;
  IfcTable<std::vector<IfcId>> shape_representations;
  IfcTable<std::vector<IfcId>> product_shapes;
  IfcTable<IfcMapDef> representation_maps;
  IfcTable<IfcMappedItemRef> mapped_items;
  IfcTable<IfcOperator3d> transform_operators;
  std::unordered_set<IfcId> unsupported_operators;
  IfcTable<IfcProfileDef> profiles;
  std::unordered_set<IfcId> void_profiles;
  IfcTable<std::vector<IfcId>> polylines;
  IfcTable<IfcExtrusion> extruded_solids;
  IfcTable<std::vector<IfcPoint>> generated_point_lists;
  bool has_unsupported_geometry = false;
  // Complex (multi-type) instances skipped by the STEP reader.
  std::uint64_t complex_instances = 0;
};

// The keys of a table in ascending order, so that every walk over a table is deterministic.
template <class T>
std::vector<IfcId> sorted_ifc_ids(const IfcTable<T>& table) {
  std::vector<IfcId> ids;
  ids.reserve(table.size());
  for (const auto& entry : table) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// ---- STEP physical files ----
Result<IfcModel> read_ifc_step(std::string_view text);
// The decoder of one instance, called by the reader in file order.
struct IfcDecodeCounters {
  std::uint64_t list_points = 0;
  std::uint64_t polyline_refs = 0;
  std::uint64_t triangles = 0;
};
Status decode_ifc_entity(IfcId id, std::string_view type, IfcList& attributes, IfcModel& model,
                         IfcDecodeCounters& counters);

// ---- ifcXML ----
Result<IfcModel> parse_ifcxml(std::string_view bytes, const ConvertOptions& options);

// ---- transforms (row-major 4x4, applied to column vectors) ----
using IfcMatrix = std::array<double, 16>;
inline constexpr IfcMatrix kIfcIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
IfcMatrix multiply_ifc_matrix(const IfcMatrix& a, const IfcMatrix& b);
IfcPoint apply_ifc_matrix(const IfcMatrix& m, const IfcPoint& p);
Result<IfcMatrix> ifc_axis_placement_matrix(const IfcModel& model, IfcId id);
// The placement chain from a local placement up to the world frame, walked iteratively.
Result<IfcMatrix> resolve_ifc_placement(const IfcModel& model, IfcId id);
Result<IfcMatrix> ifc_profile_placement_2d(const IfcModel& model, IfcId id);

// ---- polygons ----
using IfcTriangles = std::vector<std::array<std::uint64_t, 3>>;
Status count_ifc_edge_check(std::uint64_t& budget);
// Triangles of a simple, planar polygon (indices 1-based into points), or nothing.
Result<std::optional<IfcTriangles>> ifc_face_polygons(const std::vector<std::uint64_t>& indices,
                                                      const std::vector<IfcPoint>& points, std::uint64_t& budget);
Result<std::vector<std::uint64_t>> map_ifc_pn_index(const std::vector<std::uint64_t>& indices,
                                                    const std::optional<std::vector<std::uint64_t>>& pn_index,
                                                    std::uint64_t point_count);

// ---- extrusion ----
struct IfcSolidMesh {
  std::vector<IfcPoint> vertices;
  IfcTriangles triangles;
};
Result<std::optional<IfcSolidMesh>> ifc_profile_outline(IfcId solid_id, const IfcExtrusion& extrusion,
                                                        const IfcModel& model, std::uint64_t& budget,
                                                        std::uint64_t allowance);
bool any_point_out_of_range(const std::vector<IfcPoint>& points);
double max_point_distance(const std::vector<IfcPoint>& points, const IfcPoint& from);

// ---- OBJ output ----
struct IfcObjOutput {
  std::string text;
  std::uint64_t vertices = 0;
  std::uint64_t triangles = 0;
  // min(67108864, max_input_bytes): the bound on the text, and the number its message names.
  std::uint64_t max_bytes = 67108864;
  // Mapped items expanded so far (a wide or deep graph of empty representations must end).
  std::uint64_t mapped_visits = 0;
};
Status ifc_triangulated_face_set(IfcObjOutput& out, const std::vector<IfcPoint>& points, const IfcFaceSet& face_set,
                                 const IfcMatrix& transform);

// The drawable face sets of a conversion (triangulated, triangulated polygonal, extruded).
struct IfcMeshTable {
  IfcTable<IfcFaceSet> sets;
  std::unordered_set<IfcId> referenced;
  bool omitted = false;
};
Status ifc_mapped_items(const std::vector<IfcId>& items, const IfcMatrix& transform, const IfcModel& model,
                        IfcMeshTable& meshes, IfcObjOutput& out);

// ---- the converter ----
struct IfcPageHook {
  PageSink* sink = nullptr;
  bool zip = false;
  bool has_sidecars = false;
};
ConvertResult convert_ifc_in_memory(std::vector<std::uint8_t> bytes, const ConvertOptions& options, bool require_xml,
                                    const IfcPageHook& hook);

}  // namespace lq
