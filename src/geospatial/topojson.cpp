// TopoJSON topologies: shared arcs decoded once, every member of "objects" drawn as the
// GeoJSON Feature it stands for, its arcs stitched straight into the map renderer's
// accumulator.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/read_input.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/topojson.hpp"

namespace lq {

namespace topojson {

namespace {

constexpr std::uint64_t kMaxTopoJsonInputBytes = 33554432;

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

Result<TopoPoint> read_topojson_point(const JsonValue* value, Topology& topo) {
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
  return TopoPoint{x, y};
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

Result<GeoPositionList> stitch_topojson_arcs(const JsonValue& references, Topology& topo, MapAccumulator& acc) {
  GeoPositionList positions;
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
      LQ_ASSIGN_OR_RETURN(GeoPosition position, accept_map_position(p.x, p.y, false, acc));
      positions.push_back(position);
    }
    if (n > 0) {
      last = arc[reversed ? 0 : n - 1];
      have_last = true;
    }
  }
  return positions;
}

// An "arcs" member that must be an array, else `message`.
Result<const JsonValue*> arcs_array(const JsonValue& geometry, std::string_view message) {
  const JsonValue* arcs = geometry.member("arcs");
  if (arcs == nullptr || !arcs->is_array()) return topojson_error(message);
  return arcs;
}

// Rings of one polygon (or the lines of a MultiLineString): an array of arc reference arrays.
Result<std::vector<GeoPositionList>> stitch_rings(const JsonValue& rings, std::string_view ring_message, Topology& topo,
                                                  MapAccumulator& acc) {
  std::vector<GeoPositionList> out;
  out.reserve(rings.elements.size());
  for (const JsonValue& ring : rings.elements) {
    if (!ring.is_array()) return topojson_error(ring_message);
    LQ_ASSIGN_OR_RETURN(GeoPositionList stitched, stitch_topojson_arcs(ring, topo, acc));
    out.push_back(std::move(stitched));
  }
  return out;
}

void keep_polygon(std::vector<GeoPositionList> rings, MapAccumulator& acc) {
  if (std::optional<GeoPolygon> polygon = polygon_of_rings(std::move(rings), acc)) {
    acc.polygons.push_back(std::move(*polygon));
  }
}

// The checks every geometry passes on entry, counting it: its type, or nullptr for the
// {"type": null} that TopoJSON writes for a geometry without coordinates.
Result<const std::string*> enter_geometry(const JsonValue& geometry, unsigned depth, Topology& topo) {
  if (depth > kMaxCollectionDepth) {
    return ConvertError::limit("TopoJSON GeometryCollection nesting exceeds " + std::to_string(kMaxCollectionDepth));
  }
  geo::saturating_increment(topo.counters.geometries);
  if (topo.counters.geometries > kMaxGeometries) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxGeometries) + " geometries");
  }
  if (!geometry.is_object()) return topojson_error("Topology object member must be a geometry object");
  const JsonValue* type_value = geometry.member("type");
  if (type_value != nullptr && type_value->is_null()) return static_cast<const std::string*>(nullptr);
  const std::string* type = geo::string_member(geometry, "type");
  if (type == nullptr) return topojson_error("TopoJSON geometry is missing a string type");
  return type;
}

// One geometry drawn straight into the map accumulator, counted and checked as the map
// walk counts and checks the GeoJSON geometry it stands for; false for a geometry without
// coordinates, which draws nothing (as a GeoJSON Feature without geometry draws nothing).
Result<bool> draw_topojson_geometry(const JsonValue& geometry, unsigned depth, Topology& topo, MapAccumulator& acc) {
  LQ_ASSIGN_OR_RETURN(const std::string* type, enter_geometry(geometry, depth, topo));
  if (type == nullptr) return false;
  LQ_TRY(enter_map_geometry(depth, acc));
  const auto point = [&](const JsonValue* value) -> Status {
    LQ_ASSIGN_OR_RETURN(TopoPoint p, read_topojson_point(value, topo));
    LQ_ASSIGN_OR_RETURN(GeoPosition position, accept_map_position(p.x, p.y, false, acc));
    acc.points.push_back(position);
    return {};
  };

  if (*type == "Point") {
    LQ_TRY(point(geometry.member("coordinates")));
    return true;
  }
  if (*type == "MultiPoint") {
    const JsonValue* coordinates = geometry.member("coordinates");
    if (coordinates == nullptr || !coordinates->is_array()) {
      return topojson_error("TopoJSON MultiPoint is missing its coordinates array");
    }
    for (const JsonValue& element : coordinates->elements) LQ_TRY(point(&element));
    return true;
  }
  if (*type == "LineString") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs, arcs_array(geometry, "TopoJSON LineString is missing its arcs array"));
    LQ_ASSIGN_OR_RETURN(GeoPositionList line, stitch_topojson_arcs(*arcs, topo, acc));
    keep_map_line(std::move(line), acc);
    return true;
  }
  if (*type == "MultiLineString") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs,
                        arcs_array(geometry, "TopoJSON MultiLineString is missing its arcs array"));
    LQ_ASSIGN_OR_RETURN(std::vector<GeoPositionList> lines,
                        stitch_rings(*arcs, "TopoJSON MultiLineString member must be an arc array", topo, acc));
    for (GeoPositionList& line : lines) keep_map_line(std::move(line), acc);
    return true;
  }
  if (*type == "Polygon") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs, arcs_array(geometry, "TopoJSON Polygon is missing its arcs array"));
    LQ_ASSIGN_OR_RETURN(std::vector<GeoPositionList> rings,
                        stitch_rings(*arcs, "TopoJSON Polygon ring must be an arc array", topo, acc));
    keep_polygon(std::move(rings), acc);
    return true;
  }
  if (*type == "MultiPolygon") {
    LQ_ASSIGN_OR_RETURN(const JsonValue* arcs, arcs_array(geometry, "TopoJSON MultiPolygon is missing its arcs array"));
    for (const JsonValue& polygon : arcs->elements) {
      if (!polygon.is_array()) return topojson_error("TopoJSON MultiPolygon member must be a ring array");
      LQ_ASSIGN_OR_RETURN(std::vector<GeoPositionList> rings,
                          stitch_rings(polygon, "TopoJSON MultiPolygon ring must be an arc array", topo, acc));
      keep_polygon(std::move(rings), acc);
    }
    return true;
  }
  if (*type == "GeometryCollection") {
    const JsonValue* geometries = geometry.member("geometries");
    if (geometries == nullptr || !geometries->is_array()) {
      return topojson_error("TopoJSON GeometryCollection is missing its geometries array");
    }
    // The recursion is bounded by the collection depth limit checked on entry.
    for (const JsonValue& member : geometries->elements) LQ_TRY(draw_topojson_geometry(member, depth + 1, topo, acc));
    return true;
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

// Whether a Point or MultiPoint among the objects lies beyond degree bounds (the arcs are
// checked as they are decoded): the map's frame must be known before its first geometry is
// drawn. Positions the conversion refuses are left to it to name.
bool points_outside_degrees(const JsonValue& geometry, const TopoTransform& t, unsigned depth) {
  if (depth > kMaxCollectionDepth || !geometry.is_object()) return false;
  const std::string* type = geo::string_member(geometry, "type");
  if (type == nullptr) return false;
  const auto outside = [&](const JsonValue& position) {
    if (!position.is_array() || position.elements.size() < 2) return false;
    const Result<double> x = read_topojson_ordinate(position.elements[0], 0);
    const Result<double> y = read_topojson_ordinate(position.elements[1], 0);
    if (!x.ok() || !y.ok()) return false;
    const double px = t.quantized ? *x * t.scale_x + t.translate_x : *x;
    const double py = t.quantized ? *y * t.scale_y + t.translate_y : *y;
    return std::isfinite(px) && std::isfinite(py) && outside_degree_bounds(px, py);
  };
  const JsonValue* coordinates = geometry.member("coordinates");
  if (*type == "Point") return coordinates != nullptr && outside(*coordinates);
  if (*type == "MultiPoint" && coordinates != nullptr && coordinates->is_array()) {
    return std::any_of(coordinates->elements.begin(), coordinates->elements.end(), outside);
  }
  const JsonValue* members = geometry.member("geometries");
  if (*type == "GeometryCollection" && members != nullptr && members->is_array()) {
    return std::any_of(members->elements.begin(), members->elements.end(),
                       [&](const JsonValue& m) { return points_outside_degrees(m, t, depth + 1); });
  }
  return false;
}

// One root object, drawn as the Feature it stands for: one without coordinates draws
// nothing, and like a GeoJSON Feature without geometry it hides what it held.
Status draw_root_object(const JsonValue& object, Topology& topo, MapAccumulator& acc) {
  LQ_TRY(enter_map_feature(acc));
  LQ_ASSIGN_OR_RETURN(bool drawn, draw_topojson_geometry(object, 0, topo, acc));
  if (!drawn) acc.metadata_hidden = true;
  return {};
}

Status draw_topology_objects(const JsonValue& root, Topology& topo, MapAccumulator& acc) {
  const JsonValue* objects = root.member("objects");
  if (objects == nullptr || !objects->is_object()) return topojson_error("Topology is missing its objects object");
  if (objects->members.size() > kMaxObjects) {
    return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxObjects) + " objects");
  }
  if (objects->members.empty()) return topojson_error("Topology contains no geometry objects");
  // Members are held in ascending byte order of their names, the order of the Features.
  std::size_t features = 0;
  for (const JsonMember& member : objects->members) {
    if (features++ >= kMaxFeatures) {
      return ConvertError::limit("TopoJSON expands to more than " + std::to_string(kMaxFeatures) + " root objects");
    }
    LQ_TRY(draw_root_object(member.value, topo, acc));
  }
  return {};
}

}  // namespace

}  // namespace topojson

namespace topojson {
namespace {

struct DrawnTopology {
  MapAccumulator acc;
  MapRenderOptions options;
};

// The topology's geometry drawn into the map accumulator, from its tree and, when the text
// was streamed, its raw arcs (decoded and released here).
Result<DrawnTopology> draw_topology(JsonValue& root, std::vector<RawArc>* raw_arcs, Topology& topo) {
  const std::string* type = geo::string_member(root, "type");
  if (type == nullptr || *type != "Topology") return topojson_error("root object must have type 'Topology'");
  LQ_TRY(read_topology_transform(root, topo.transform));
  if (raw_arcs == nullptr) {
    LQ_TRY(decode_topology_arcs(root, topo));
  } else {
    if (raw_arcs->size() > kMaxArcs)
      return ConvertError::limit("TopoJSON exceeds " + std::to_string(kMaxArcs) + " arcs");
    topo.arcs.reserve(raw_arcs->size());
    for (std::size_t i = 0; i < raw_arcs->size(); ++i) {
      LQ_ASSIGN_OR_RETURN(DecodedArc arc, decode_raw_arc((*raw_arcs)[i], i, topo.transform, topo.counters));
      topo.arcs.push_back(std::move(arc));
      RawArc().swap((*raw_arcs)[i]);
    }
  }
  topo.counters.expanded_cap =
      std::max(kMaxExpandedPositions, kExpansionPerDecodedPosition * topo.counters.decoded_arc_positions);
  // The arcs are the bulk of a topology's text; their tree is not read again once decoded.
  for (JsonMember& m : root.members) {
    if (m.name == "arcs") std::vector<JsonValue>().swap(m.value.elements);
  }
  // A topology whose positions cannot be longitude/latitude is pre-projected (screen
  // coordinates, as d3 draws them: y down, north up).
  if (const JsonValue* objects = root.member("objects"); objects != nullptr && objects->is_object()) {
    for (const JsonMember& m : objects->members) {
      if (topo.counters.outside_degrees) break;
      if (points_outside_degrees(m.value, topo.transform, 0)) topo.counters.outside_degrees = true;
    }
  }
  DrawnTopology drawn;
  drawn.options.planar = topo.counters.outside_degrees;
  drawn.options.y_down = drawn.options.planar;
  drawn.options.max_positions = std::max(kMaxGeoJsonPositions, topo.counters.expanded_cap);
  drawn.acc = map_accumulator_for("TopoJSON", drawn.options);
  LQ_TRY(draw_topology_objects(root, topo, drawn.acc));
  return drawn;
}

}  // namespace
}  // namespace topojson

ConvertResult convert_topojson_text(std::string_view text, PageSink& sink) {
  using namespace topojson;
  LQ_TRY(prescan_geojson_text(text));
  Topology topo;
  Result<DrawnTopology> drawn = ConvertError::invalid("");
  // The arcs are read compactly as the text streams by; a text that does not stream so
  // (invalid JSON, an arc of another shape) is read whole, and what is wrong is named there.
  if (std::optional<StreamedTopology> streamed = stream_topology_text(text)) {
    drawn = draw_topology(streamed->root, streamed->arcs_streamed ? &streamed->arcs : nullptr, topo);
  } else {
    JsonParseResult parsed = parse_json(text);
    if (!parsed.value) return topojson_error("invalid JSON: " + parsed.error);
    drawn = draw_topology(*parsed.value, nullptr, topo);
  }
  if (!drawn.ok()) return std::move(drawn).error();
  topo.arcs = {};
  Warnings notices;
  notices.emplace_back("TopoJSON object properties, identifiers, bounding boxes, and topology metadata are omitted");
  if (!drawn->options.planar) {
    notices.emplace_back(
        "TopoJSON coordinates are treated as WGS 84 longitude/latitude; no CRS metadata or reprojection is available");
  }
  if (topo.counters.extra_ordinates) notices.emplace_back("TopoJSON coordinate ordinates beyond x/y were omitted");
  return render_map_accumulator(std::move(drawn->acc), "topojson", "TopoJSON Map Preview", "TopoJSON",
                                std::move(notices), drawn->options, sink);
}

ConvertResult convert_topojson(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, topojson::kMaxTopoJsonInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "TopoJSON input"));
  return convert_topojson_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), sink);
}

}  // namespace lq
