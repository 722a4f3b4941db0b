// The "cityjson" format: CityJSON city models summarised by CityObject type with object,
// geometry and level-of-detail counts. Coordinates are only checked for shape and boundary
// vertex indices only counted; nothing is drawn or transformed.
#include "json_data/json_data.hpp"

#include <map>
#include <string>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::is_object;
using json_data::is_string_equal;
using json_data::parse_rest;

// The object count is known from the member list and tested before any object is visited.
// Geometries are spread over the objects, so their cap is tested during the visit. The messages
// repeat both numbers.
constexpr std::size_t kCityMaxObjects = 100000;
constexpr std::uint64_t kCityMaxGeometries = 200000;

const JsonWalkLimits kCityLimits{"CityJSON nesting exceeds 100 levels", "CityJSON contains more than 300000 values",
                                 "CityJSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kCityStamp{
    "cityjson", "OGC CityJSON",
    "CityJSON object and geometry metadata is rendered inertly; coordinate payloads, textures, attributes and "
    "external resources are not expanded or resolved"};

// Counts for one CityObject type. `lod[n]` holds geometries whose label is exactly the digit n, 0
// to 4, and `other` those with any other string, such as "2.2". A geometry without a string label
// is in `geometries` alone, so the level counts can add up to less.
struct CityTypeCounts {
  std::uint64_t objects = 0, geometries = 0, other = 0;
  std::uint64_t lod[5] = {};
};

// Totals of the whole model beside the counts per type. The map keeps types sorted by name, so the
// table order does not depend on the order in the input. `vertex_count` is an input to the visit
// and must be set before it; the other members are filled by it.
struct CityTally {
  std::map<std::string, CityTypeCounts> types;
  std::uint64_t objects = 0, geometries = 0, boundary_arrays = 0, valid = 0, invalid = 0, vertex_count = 0;
};

// Any kind of number will do, but there must be exactly three; the values themselves are not
// looked at.
bool is_three_numbers(const JsonValue& v) {
  if (!v.is_array() || v.elements.size() != 3) return false;
  for (const JsonValue& e : v.elements) {
    if (!e.is_number()) return false;
  }
  return true;
}

// A missing transform is accepted. One that is present needs both arrays, each of three numbers,
// although the numbers are never applied to the vertices.
Status check_cityjson_transform(const JsonValue* transform) {
  if (transform == nullptr) return ok_status();
  if (!transform->is_object()) return ConvertError::invalid("CityJSON transform must be an object");
  for (const std::string_view name : {"scale", "translate"}) {
    const JsonValue* v = transform->member(name);
    if (v == nullptr || !v->is_array()) {
      return ConvertError::invalid("CityJSON transform requires " + std::string(name) + " array");
    }
    if (!is_three_numbers(*v)) {
      return ConvertError::invalid("CityJSON transform " + std::string(name) + " must contain three numeric values");
    }
  }
  return ok_status();
}

// Counts the vertex indices of a boundary value; the value check held its depth to 100, so
// the recursion is bounded.
void count_boundary_indices(const JsonValue& v, std::uint64_t vertex_count, std::uint64_t& valid,
                            std::uint64_t& invalid) {
  // Nesting is flattened, so one function serves every boundary depth. With 4 vertices, `[[0, 1,
  // 2, 4]]` gives 3 valid and 1 invalid, as the last index is 3. Repeated indices count each time,
  // and an empty array adds nothing.
  if (v.is_array()) {
    for (const JsonValue& e : v.elements) count_boundary_indices(e, vertex_count, valid, invalid);
    return;
  }
  if (v.is_number() && v.number_kind == JsonValue::NumberKind::Unsigned && v.unsigned_number < vertex_count) {
    bump(valid);
  } else {
    // Negative numbers, strings, objects and null count as invalid too, without failing the
    // conversion.
    bump(invalid);
  }
}

// Adds one object and its geometries to the tally. A wrong structure, such as a missing type or a
// geometry that is not an array, ends the conversion; a missing level label only gives a warning,
// and bad vertex indices are only counted.
Status visit_city_object(const JsonMember& object, CityTally& tally, Warnings& warnings) {
  const JsonValue& o = object.value;
  if (!o.is_object()) return ConvertError::invalid("CityJSON CityObject '" + object.name + "' must be an object");
  const JsonValue* type = o.member("type");
  if (type == nullptr || !type->is_string()) {
    return ConvertError::invalid("CityJSON CityObject '" + object.name + "' requires type");
  }
  // Creates a zeroed entry the first time a type is seen. The type is free text and is not
  // compared with a list of known names.
  CityTypeCounts& counts = tally.types[type->string];
  bump(tally.objects);
  bump(counts.objects);
  const JsonValue* geometry = o.member("geometry");
  // An object without geometry is valid and still counts as an object.
  if (geometry == nullptr) return ok_status();
  if (!geometry->is_array()) {
    return ConvertError::invalid("CityJSON CityObject '" + object.name + "' geometry must be an array");
  }
  for (const JsonValue& item : geometry->elements) {
    if (!item.is_object()) {
      return ConvertError::invalid("CityJSON CityObject '" + object.name + "' geometry item must be an object");
    }
    bump(tally.geometries);
    // Counted first and tested after, so geometry 200000 passes and the next one fails.
    if (tally.geometries > kCityMaxGeometries) return ConvertError::limit("CityJSON geometries exceed 200000");
    bump(counts.geometries);
    const JsonValue* lod = item.member("lod");
    if (lod != nullptr && lod->is_string()) {
      const std::string& l = lod->string;
      // The length and range tests keep the index inside the five slots: "2" gives '2' - '0' = 2,
      // while "", "5" and "2.2" go to `other`.
      if (l.size() == 1 && l[0] >= '0' && l[0] <= '4') {
        bump(counts.lod[l[0] - '0']);
      } else {
        bump(counts.other);
      }
    } else {
      // A label given as a number, such as 2, lands here as well, because only strings are read.
      warnings.push_back("CityJSON CityObject '" + object.name + "' geometry has no lod string");
    }
    if (const JsonValue* boundaries = item.member("boundaries")) {
      // Counts geometries that have the member, not the arrays nested inside it.
      bump(tally.boundary_arrays);
      count_boundary_indices(*boundaries, tally.vertex_count, tally.valid, tally.invalid);
    }
  }
  return ok_status();
}

}  // namespace

bool sniff_cityjson(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  // A head that parses to an object is judged by structure alone. Otherwise, for example when the
  // document is longer than the head, the two quoted names are searched for in the text.
  if (v && v->is_object()) return is_string_equal(v->member("type"), "CityJSON") && is_object(v->member("CityObjects"));
  return h.has("\"CityObjects\"") && h.has("\"type\"");
}

// Checks the required members first, so that the visit of the objects can rely on them, then
// tallies, then builds the page. Warnings are collected on the way and go out with the page.
ConvertResult convert_cityjson(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "CityJSON input",
                                                "CityJSON must be UTF-8 JSON: ", kCityLimits, "invalid CityJSON: "));
  if (!root.is_object()) return ConvertError::invalid("CityJSON root must be an object");
  if (!is_string_equal(root.member("type"), "CityJSON")) {
    return ConvertError::invalid("CityJSON type must be the string CityJSON");
  }
  const JsonValue* version = root.member("version");
  if (version == nullptr || !version->is_string()) return ConvertError::invalid("CityJSON requires a version string");
  if (version->string.empty()) return ConvertError::invalid("CityJSON version must not be empty");
  const JsonValue* objects = root.member("CityObjects");
  if (objects == nullptr || !objects->is_object())
    return ConvertError::invalid("CityJSON requires a CityObjects object");
  if (objects->members.size() > kCityMaxObjects) return ConvertError::limit("CityJSON objects exceed 100000");
  const JsonValue* vertices = root.member("vertices");
  if (vertices == nullptr || !vertices->is_array()) return ConvertError::invalid("CityJSON requires a vertices array");
  // An empty vertices array passes; every boundary index is then counted as invalid.
  for (const JsonValue& vertex : vertices->elements) {
    if (!vertex.is_array()) return ConvertError::invalid("CityJSON vertex must be an array");
    if (!is_three_numbers(vertex)) {
      return ConvertError::invalid("CityJSON vertices must contain three numeric coordinates");
    }
  }
  const bool has_metadata = root.has_member("metadata");
  const JsonValue* transform = root.member("transform");
  std::uint64_t extensions = 0;
  if (const JsonValue* e = root.member("extensions")) {
    // Both an object and an array are counted; any other kind gives 0 and no error.
    extensions = e->is_object() ? e->members.size() : e->is_array() ? e->elements.size() : 0;
  }
  LQ_TRY(check_cityjson_transform(transform));
  CityTally tally;
  // Must be set before the loop below: left at 0, it would make every boundary index invalid.
  tally.vertex_count = vertices->elements.size();
  Warnings warnings;
  for (const JsonMember& object : objects->members) LQ_TRY(visit_city_object(object, tally, warnings));
  // Reported once with the total, so a model with many bad indices does not flood the warnings.
  if (tally.invalid != 0) {
    warnings.push_back(std::to_string(tally.invalid) +
                       " CityJSON boundary vertex index reference(s) were invalid and omitted from counts");
  }
  // Has to stay ahead of the two fixed notes below. Once they are added the list is never empty,
  // and this text would appear for complete models too.
  if (!warnings.empty()) {
    warnings.push_back(
        "Some CityJSON geometry metadata was incomplete; missing LoD labels remain inert and no geometry was expanded");
  }
  warnings.push_back(
      "CityJSON coordinate arrays, transform values, geometry boundaries, semantics, materials, textures, attributes, "
      "extensions and external resources remain inert; no 3D rendering or CRS transformation runs");
  warnings.push_back(
      "CityJSON object/geometry/vertex traversal is bounded; vertex indices are checked without allocating unbounded "
      "geometry structures");
  const std::vector<std::string> lines = {"Version: " + truncate_text_256(version->string),
                                          "Objects: " + std::to_string(tally.objects),
                                          "Geometries: " + std::to_string(tally.geometries),
                                          "Vertices: " + std::to_string(tally.vertex_count),
                                          "Boundary arrays: " + std::to_string(tally.boundary_arrays),
                                          "Referenced vertex indices: " + std::to_string(tally.valid),
                                          std::string("Transform: ") + (transform != nullptr ? "present" : "missing"),
                                          std::string("Metadata: ") + (has_metadata ? "present" : "missing"),
                                          "Extensions: " + std::to_string(extensions)};
  std::vector<std::vector<std::string>> rows;
  // The first row carries the totals; one row per type follows.
  rows.push_back({"CityJSON", std::to_string(tally.objects), std::to_string(tally.geometries),
                  std::to_string(tally.types.size()) + " types"});
  for (const auto& [type, c] : tally.types) {
    std::string lods;
    // A type with three geometries labelled "2" reads "lod0 0 · lod1 0 · lod2 3 · lod3 0 · lod4 0
    // · other 0".
    for (std::size_t i = 0; i < 5; ++i) lods += "lod" + std::to_string(i) + " " + std::to_string(c.lod[i]) + " \u00B7 ";
    lods += "other " + std::to_string(c.other);
    // The type is shortened only for display. The map is keyed by the full text, so long names
    // that differ near the end keep separate rows.
    rows.push_back({truncate_text_256(type), std::to_string(c.objects), std::to_string(c.geometries), std::move(lods)});
  }
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "OGC CityJSON", lines, {"Kind", "Objects", "Geometry", "LoD breakdown"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kCityStamp, std::move(warnings), sink, options);
}

}  // namespace lq
