// TopoJSON topologies: shared arcs decoded once, every member of "objects" rebuilt as a
// GeoJSON geometry in a Feature, and the collection drawn through the map renderer.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/read_input.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/topojson.hpp"

namespace lq {

namespace topojson {

namespace {

constexpr std::uint64_t kMaxTopoJsonInputBytes = 33554432;
constexpr std::size_t kReservedFeatures = 4096;

struct Topology {
  TopoTransform transform;
  std::vector<DecodedArc> arcs;
  TopoCounters counters;
};

Result<std::pair<double, double>> read_transform_pair(const JsonValue* value, std::string_view path,
                                                      std::string_view message) {
  if (value == nullptr || !value->is_array() || value->elements.size() != 2) {
    return topojson_error(std::string(path) + " must be a two-element array");
  }
  double v[2];
  for (int i = 0; i < 2; ++i) {
    const JsonValue& e = value->elements[static_cast<std::size_t>(i)];
    if (!e.is_number()) return topojson_error(message);
    v[i] = geo::json_number_value(e);
    if (!std::isfinite(v[i])) return topojson_error(message);
  }
  return std::pair<double, double>(v[0], v[1]);
}

Status count_expanded(TopoCounters& counters) {
  geo::saturating_increment(counters.expanded_positions);
  if (counters.expanded_positions > counters.expanded_cap) {
    return ConvertError::limit("TopoJSON expands to more than " + std::to_string(counters.expanded_cap) + " positions");
  }
  return {};
}

Result<GeoJsonValue> read_topojson_point(const JsonValue* value, Topology& topo) {
  if (value == nullptr || !value->is_array() || value->elements.size() < 2) {
    return topojson_error("TopoJSON point position must contain at least x and y");
  }
  LQ_ASSIGN_OR_RETURN(double x, read_topojson_ordinate(value->elements[0], 0));
  LQ_ASSIGN_OR_RETURN(double y, read_topojson_ordinate(value->elements[1], 0));
  for (std::size_t i = 2; i < value->elements.size(); ++i) {
    LQ_TRY(read_topojson_ordinate(value->elements[i], 0));
    topo.counters.extra_ordinates = true;
  }
  if (topo.transform.quantized) {
    x = x * topo.transform.scale_x + topo.transform.translate_x;
    y = y * topo.transform.scale_y + topo.transform.translate_y;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      return topojson_error("TopoJSON point transforms to a non-finite coordinate");
    }
  }
  LQ_TRY(count_expanded(topo.counters));
  if (outside_degree_bounds(x, y)) topo.counters.outside_degrees = true;
  return geojson_position(x, y);
}

// The arc a reference names: k >= 0 is arc k forwards, k < 0 arc ~k backwards.
Result<std::pair<const DecodedArc*, bool>> resolve_arc(const JsonValue& reference, const Topology& topo) {
  if (!reference.is_number() || reference.number_kind == JsonValue::NumberKind::Float ||
      (reference.number_kind == JsonValue::NumberKind::Unsigned &&
       reference.unsigned_number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    return topojson_error("TopoJSON arc reference must be an integer");
  }
  bool reversed = false;
  std::uint64_t index = 0;
  if (reference.number_kind == JsonValue::NumberKind::Signed && reference.signed_number < 0) {
    reversed = true;
    // The one's complement never overflows, even for the most negative value.
    index = static_cast<std::uint64_t>(~reference.signed_number);
  } else {
    index = reference.number_kind == JsonValue::NumberKind::Signed ? static_cast<std::uint64_t>(reference.signed_number)
                                                                   : reference.unsigned_number;
  }
  if (index >= topo.arcs.size()) return topojson_error("TopoJSON geometry references an arc outside the arcs array");
  return std::pair<const DecodedArc*, bool>(&topo.arcs[index], reversed);
}

Result<GeoJsonValue> stitch_topojson_arcs(const JsonValue& references, Topology& topo) {
  std::vector<GeoJsonValue> positions;
  bool have_last = false;
  TopoPoint last;
  for (const JsonValue& reference : references.elements) {
    LQ_ASSIGN_OR_RETURN(auto resolved, resolve_arc(reference, topo));
    const DecodedArc& arc = *resolved.first;
    const bool reversed = resolved.second;
    const std::size_t n = arc.size();
    for (std::size_t k = 0; k < n; ++k) {
      const TopoPoint& p = arc[reversed ? n - 1 - k : k];
      if (k == 0 && have_last) {
        if (p.x != last.x || p.y != last.y) {
          return topojson_error("TopoJSON arcs used in one path do not share a matching endpoint");
        }
        continue;  // the shared endpoint occurs once
      }
      LQ_TRY(count_expanded(topo.counters));
      positions.push_back(geojson_position(p.x, p.y));
    }
    if (n > 0) {
      last = arc[reversed ? 0 : n - 1];
      have_last = true;
    }
  }
  return geojson_array(std::move(positions));
}

// An "arcs" member that must be an array, else `message`.
Result<const JsonValue*> arcs_array(const JsonValue& geometry, std::string_view message) {
  const JsonValue* arcs = geometry.member("arcs");
  if (arcs == nullptr || !arcs->is_array()) return topojson_error(message);
  return arcs;
}

// Rings of one polygon: an array of arc reference arrays.
Result<GeoJsonValue> stitch_rings(const JsonValue& rings, std::string_view ring_message, Topology& topo) {
  std::vector<GeoJsonValue> out;
  out.reserve(rings.elements.size());
  for (const JsonValue& ring : rings.elements) {
    if (!ring.is_array()) return topojson_error(ring_message);
    LQ_ASSIGN_OR_RETURN(GeoJsonValue stitched, stitch_topojson_arcs(ring, topo));
    out.push_back(std::move(stitched));
  }
  return geojson_array(std::move(out));
}

Result<GeoJsonValue> topojson_geometry_to_geojson(const JsonValue& geometry, unsigned depth, Topology& topo) {
  if (depth > kMaxCollectionDepth) {
    return ConvertError::limit("TopoJSON GeometryCollection nesting exceeds " + std::to_string(kMaxCollectionDepth));
  }
  geo::saturating_increment(topo.counters.geometries);
  if (topo.counters.geometries > kMaxGeometries) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxGeometries) + " geometries");
  }
  if (!geometry.is_object()) return topojson_error("Topology object member must be a geometry object");
  // TopoJSON writes a geometry without coordinates as {"type": null}: it draws nothing, as
  // a GeoJSON Feature without geometry draws nothing.
  const JsonValue* type_value = geometry.member("type");
  if (type_value != nullptr && type_value->is_null()) return GeoJsonValue{};
  const std::string* type = geo::string_member(geometry, "type");
  if (type == nullptr) return topojson_error("TopoJSON geometry is missing a string type");

  if (*type == "Point") {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue position, read_topojson_point(geometry.member("coordinates"), topo));
    return geojson_geometry("Point", std::move(position));
  }
  if (*type == "MultiPoint") {
    const JsonValue* coordinates = geometry.member("coordinates");
    if (coordinates == nullptr || !coordinates->is_array()) {
      return topojson_error("TopoJSON MultiPoint is missing its coordinates array");
    }
    std::vector<GeoJsonValue> points;
    points.reserve(coordinates->elements.size());
    for (const JsonValue& element : coordinates->elements) {
      LQ_ASSIGN_OR_RETURN(GeoJsonValue position, read_topojson_point(&element, topo));
      points.push_back(std::move(position));
    }
    return geojson_geometry("MultiPoint", geojson_array(std::move(points)));
  }
  if (*type == "LineString") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs, arcs_array(geometry, "TopoJSON LineString is missing its arcs array"));
    LQ_ASSIGN_OR_RETURN(GeoJsonValue line, stitch_topojson_arcs(*arcs, topo));
    return geojson_geometry("LineString", std::move(line));
  }
  if (*type == "MultiLineString") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs,
                        arcs_array(geometry, "TopoJSON MultiLineString is missing its arcs array"));
    LQ_ASSIGN_OR_RETURN(GeoJsonValue lines,
                        stitch_rings(*arcs, "TopoJSON MultiLineString member must be an arc array", topo));
    return geojson_geometry("MultiLineString", std::move(lines));
  }
  if (*type == "Polygon") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs, arcs_array(geometry, "TopoJSON Polygon is missing its arcs array"));
    LQ_ASSIGN_OR_RETURN(GeoJsonValue rings, stitch_rings(*arcs, "TopoJSON Polygon ring must be an arc array", topo));
    return geojson_geometry("Polygon", std::move(rings));
  }
  if (*type == "MultiPolygon") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs, arcs_array(geometry, "TopoJSON MultiPolygon is missing its arcs array"));
    std::vector<GeoJsonValue> polygons;
    polygons.reserve(arcs->elements.size());
    for (const JsonValue& polygon : arcs->elements) {
      if (!polygon.is_array()) return topojson_error("TopoJSON MultiPolygon member must be a ring array");
      LQ_ASSIGN_OR_RETURN(GeoJsonValue rings,
                          stitch_rings(polygon, "TopoJSON MultiPolygon ring must be an arc array", topo));
      polygons.push_back(std::move(rings));
    }
    return geojson_geometry("MultiPolygon", geojson_array(std::move(polygons)));
  }
  if (*type == "GeometryCollection") {
    const JsonValue* geometries = geometry.member("geometries");
    if (geometries == nullptr || !geometries->is_array()) {
      return topojson_error("TopoJSON GeometryCollection is missing its geometries array");
    }
    std::vector<GeoJsonValue> members;
    members.reserve(geometries->elements.size());
    // The recursion is bounded by the collection depth limit checked on entry.
    for (const JsonValue& member : geometries->elements) {
      LQ_ASSIGN_OR_RETURN(GeoJsonValue converted, topojson_geometry_to_geojson(member, depth + 1, topo));
      if (!converted.is_null()) members.push_back(std::move(converted));
    }
    return geojson_collection(std::move(members));
  }
  return ConvertError::unsupported("TopoJSON geometry type '" + *type + "' is unsupported");
}

Status read_topology_transform(const JsonValue& root, TopoTransform& transform) {
  const JsonValue* t = root.member("transform");
  if (t == nullptr) return {};
  if (!t->is_object()) return topojson_error("transform must be an object");
  LQ_ASSIGN_OR_RETURN(auto scale, read_transform_pair(t->member("scale"), "transform.scale",
                                                      "transform scale values must be finite numbers"));
  LQ_ASSIGN_OR_RETURN(auto translate, read_transform_pair(t->member("translate"), "transform.translate",
                                                          "transform translate values must be finite numbers"));
  transform.quantized = true;
  transform.scale_x = scale.first;
  transform.scale_y = scale.second;
  transform.translate_x = translate.first;
  transform.translate_y = translate.second;
  return {};
}

Status decode_topology_arcs(const JsonValue& root, Topology& topo) {
  const JsonValue* arcs = root.member("arcs");
  if (arcs == nullptr || !arcs->is_array()) return topojson_error("Topology is missing its arcs array");
  if (arcs->elements.size() > kMaxArcs) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxArcs) + " arcs");
  }
  topo.arcs.reserve(arcs->elements.size());
  for (std::size_t i = 0; i < arcs->elements.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(DecodedArc arc, decode_topojson_arc(arcs->elements[i], i, topo.transform, topo.counters));
    topo.arcs.push_back(std::move(arc));
  }
  return {};
}

Result<std::vector<GeoJsonValue>> convert_topology_objects(const JsonValue& root, Topology& topo) {
  const JsonValue* objects = root.member("objects");
  if (objects == nullptr || !objects->is_object()) return topojson_error("Topology is missing its objects object");
  if (objects->members.size() > kMaxObjects) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxObjects) + " objects");
  }
  if (objects->members.empty()) return topojson_error("Topology contains no geometry objects");
  std::vector<GeoJsonValue> features;
  features.reserve(std::min(objects->members.size(), kReservedFeatures));
  // Members are held in ascending byte order of their names, the order of the Features.
  for (const JsonMember& member : objects->members) {
    LQ_ASSIGN_OR_RETURN(GeoJsonValue geometry, topojson_geometry_to_geojson(member.value, 0, topo));
    if (features.size() >= kMaxFeatures) {
      return ConvertError::limit("TopoJSON expands to more than " + std::to_string(kMaxFeatures) + " root objects");
    }
    features.push_back(geojson_feature(std::move(geometry)));
  }
  return features;
}

}  // namespace

}  // namespace topojson

ConvertResult convert_topojson_text(std::string_view text, PageSink& sink) {
  using namespace topojson;
  LQ_TRY(prescan_geojson_text(text));
  JsonParseResult parsed = parse_json(text);
  if (!parsed.value) return topojson_error("invalid JSON: " + parsed.error);
  JsonValue& root = *parsed.value;
  const std::string* type = geo::string_member(root, "type");
  if (type == nullptr || *type != "Topology") return topojson_error("root object must have type 'Topology'");
  Topology topo;
  LQ_TRY(read_topology_transform(root, topo.transform));
  LQ_TRY(decode_topology_arcs(root, topo));
  topo.counters.expanded_cap =
      std::max(kMaxExpandedPositions, kExpansionPerDecodedPosition * topo.counters.decoded_arc_positions);
  // The arcs are the bulk of a topology's text; their tree is not read again once decoded.
  for (JsonMember& m : root.members) {
    if (m.name == "arcs") std::vector<JsonValue>().swap(m.value.elements);
  }
  LQ_ASSIGN_OR_RETURN(std::vector<GeoJsonValue> features, convert_topology_objects(root, topo));
  // The topology's own tree is no longer needed once its Features are built.
  parsed.value.reset();
  topo.arcs = {};

  // A topology whose positions cannot be longitude/latitude is pre-projected (screen
  // coordinates, as d3 draws them: y down, north up).
  MapRenderOptions options;
  options.planar = topo.counters.outside_degrees;
  options.y_down = options.planar;
  options.max_positions = std::max(kMaxGeoJsonPositions, topo.counters.expanded_cap);
  Warnings notices;
  notices.emplace_back("TopoJSON object properties, identifiers, bounding boxes, and topology metadata are omitted");
  if (!options.planar) {
    notices.emplace_back(
        "TopoJSON coordinates are treated as WGS 84 longitude/latitude; no CRS metadata or reprojection is available");
  }
  if (topo.counters.extra_ordinates) notices.emplace_back("TopoJSON coordinate ordinates beyond x/y were omitted");
  const GeoJsonValue collection = geojson_feature_collection(std::move(features));
  return render_geojson_map_with(collection, "topojson", "TopoJSON Map Preview", "TopoJSON", std::move(notices),
                                 options, sink);
}

ConvertResult convert_topojson(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, topojson::kMaxTopoJsonInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "TopoJSON input"));
  return convert_topojson_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), sink);
}

}  // namespace lq
