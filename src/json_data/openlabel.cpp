// The "openlabel" format: ASAM OpenLABEL annotation files, summarised as the entry counts of
// the twelve standard collections. Annotation values, coordinates and sensor data are never
// shown, opened or resolved.
#include "json_data/json_data.hpp"

#include <string>
#include <utility>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::is_object;
using json_data::parse_rest;

// Applies to each collection separately, not to their sum.
constexpr std::uint64_t kLabelMaxEntries = 100000;

// The limits are written out in the messages too, so change both together.
const JsonWalkLimits kLabelLimits{"OpenLABEL JSON nesting exceeds 100 levels",
                                  "OpenLABEL JSON contains more than 300000 values",
                                  "OpenLABEL JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kLabelStamp{
    "openlabel", "ASAM OpenLABEL JSON",
    "OpenLABEL annotation structure is rendered inertly; sensor payloads, coordinates, attribute values and external "
    "resources are not displayed or resolved"};

// Pairs of the key inside "openlabel" and the text of the Content column. The order here is the
// order of the rows, and the loop in convert_openlabel compares against "frames" and "objects", so
// those keys must keep their spelling.
constexpr std::pair<std::string_view, std::string_view> kLabelCollections[] = {
    {"objects", "object labels"},
    {"actions", "action labels"},
    {"events", "event labels"},
    {"contexts", "context labels"},
    {"relations", "relations"},
    {"frames", "annotated frames"},
    {"frame_intervals", "frame intervals"},
    {"tags", "scenario tags"},
    {"ontologies", "ontology references"},
    {"resources", "sensor resources"},
    {"coordinate_systems", "coordinate systems"},
    {"streams", "sensor streams"},
};

// The sum over the map's values of the member or element count of their member `inner`
// (count_object_data_entries with "object_data", count_frame_object_entries with "objects").
std::uint64_t count_entries(const JsonValue& map, std::string_view inner) {
  // Counts one level down only: an entry whose inner member is an object with two members and
  // another whose inner member is an array of three elements give 5. Entries without the member
  // add nothing.
  std::uint64_t sum = 0;
  for (const JsonMember& m : map.members) {
    const JsonValue* v = m.value.member(inner);
    if (v == nullptr) continue;
    if (v->is_object()) bump(sum, v->members.size());
    if (v->is_array()) bump(sum, v->elements.size());
  }
  return sum;
}

}  // namespace

bool sniff_openlabel(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // A head that parses is judged by its structure, so "openlabel" must be an object at the top
  // level; the text search below serves heads that do not parse.
  if (const auto v = parse_rest(h)) return is_object(v->member("openlabel"));
  return h.has("\"openlabel\"");
}

ConvertResult convert_openlabel(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(input_path, options, "OpenLABEL JSON input",
                                                                            "OpenLABEL JSON must be UTF-8 JSON: ",
                                                                            kLabelLimits, "invalid OpenLABEL JSON: "));
  if (!root.is_object()) return ConvertError::invalid("OpenLABEL JSON root must be an object");
  // Points into `root`, which has to stay alive until the rows and lines are built.
  const JsonValue* label = root.member("openlabel");
  if (label == nullptr || !label->is_object())
    return ConvertError::invalid("OpenLABEL JSON requires an openlabel object");
  std::vector<std::vector<std::string>> rows;
  std::uint64_t total = 0, object_data = 0, frame_objects = 0, nonempty = 0;
  for (const auto& [name, content] : kLabelCollections) {
    const JsonValue* map = label->member(name);
    // Stays 0 for an absent collection, which still gets its row, so the table has the same rows
    // for every input.
    std::uint64_t n = 0;
    if (map != nullptr) {
      if (!map->is_object()) return ConvertError::invalid("OpenLABEL " + std::string(name) + " must be an object map");
      n = map->members.size();
    }
    // Stands before the nested counts, so count_entries does not walk a map that is over the
    // limit.
    if (n > kLabelMaxEntries) return ConvertError::limit("OpenLABEL " + std::string(name) + " entries exceed 100000");
    // For frames, the entries of each frame's own "objects" member are added up: two frames with
    // three objects each give 6, while the row itself shows 2.
    if (map != nullptr && name == "frames") frame_objects = count_entries(*map, "objects");
    if (map != nullptr && name == "objects") object_data = count_entries(*map, "object_data");
    bump(total, n);
    // Becomes the "Collections" line, which therefore tells how many collections have entries, not
    // how many are present.
    if (n != 0) bump(nonempty);
    rows.push_back({std::string(name), std::to_string(n), std::string(content)});
  }
  const JsonValue* metadata = label->member("metadata");
  // Metadata alone is enough for a result: a file with no entries but a metadata object gives a
  // table of zeros. The kind of the metadata is checked only afterwards, with a message of its
  // own.
  if (total == 0 && metadata == nullptr) {
    return ConvertError::invalid("OpenLABEL openlabel object contains no recognized collections or metadata");
  }
  if (metadata != nullptr && !metadata->is_object())
    return ConvertError::invalid("OpenLABEL metadata must be an object");
  std::string version(json_data::kEmDash);
  if (metadata != nullptr) {
    const JsonValue* v = metadata->member("schema_version");
    // "version" is tried only when "schema_version" is absent. A schema_version that is not a
    // string leaves the dash in place, even if "version" holds one.
    if (v == nullptr) v = metadata->member("version");
    if (v != nullptr && v->is_string()) version = truncate_text_256(v->string);
  }
  const std::vector<std::string> lines = {
      "Schema version: " + version,
      "Metadata fields: " + std::to_string(metadata != nullptr ? metadata->members.size() : 0),
      "Collections: " + std::to_string(nonempty), "Object data entries: " + std::to_string(object_data),
      "Frame object-data entries: " + std::to_string(frame_objects)};
  Warnings warnings = {
      "OpenLABEL object/attribute values, bounding-box coordinates, sensor frames, image/point-cloud resources, "
      "ontology URLs and external references are omitted; no sensor data or network resource is opened",
      "OpenLABEL collection maps and nested annotation counts are bounded; labels are summarized without scenario-tag "
      "evaluation or tracking execution"};
  std::vector<DocumentBlock> blocks =
      summary_kit::summary_blocks("ASAM OpenLABEL JSON", lines, {"Collection", "N", "Content"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kLabelStamp, std::move(warnings), sink, options);
}

}  // namespace lq
