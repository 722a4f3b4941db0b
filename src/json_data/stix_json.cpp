// The "stix-json" format: STIX 2.x bundles and single objects, one row per object with its
// type, id, times and counts. Names, descriptions, patterns and payloads are never shown, and
// references are counted, never followed.
#include "json_data/json_data.hpp"

#include <string>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::parse_rest;

using json_data::bump;

// The cap applies to the entries of a bundle's objects array: 100000 entries pass and 100001 fail.
// The limit message in convert_stix_json repeats the number as text, so change both together.
constexpr std::size_t kStixMaxObjects = 100000;

// The value budget and the string size stand here twice, as numbers and inside the messages, and
// must stay in step. The depth of 100 levels appears only in the message text.
const JsonWalkLimits kStixLimits{"STIX JSON nesting exceeds 100 levels", "STIX JSON contains more than 300000 values",
                                 "STIX JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kStixStamp{
    "stix-json", "STIX 2.1 JSON",
    "STIX threat-intelligence object metadata is rendered inertly; patterns, payloads, references and network "
    "operations are not displayed or resolved"};

// One instance gathers the whole document: stix_object_row adds to it once per object, and
// convert_stix_json then prints the totals and moves the rows out. Each successful call adds one
// row and one to objects, so the two agree. The relationships total is a weighted sum built from
// several members, not a count of objects whose type is "relationship".
struct StixSummary {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t objects = 0, relationships = 0, labels = 0, references = 0, indicators = 0;
};

// Missing and non-string members share one error, while an empty string gets its own. The returned
// view points into the string held by the parsed tree, so that tree must outlive it.
Result<std::string_view> required_stix_string(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.member(name);
  if (v == nullptr || !v->is_string()) return ConvertError::invalid("STIX object requires string " + std::string(name));
  if (v->string.empty()) return ConvertError::invalid("STIX " + std::string(name) + " must not be empty");
  return std::string_view(v->string);
}

// Every check that can fail runs before the first change to summary, so a rejected object leaves
// no partial counts or row behind. The caller passes the error on, which means that one bad entry
// ends the conversion of the whole bundle.
Status stix_object_row(const JsonValue& v, StixSummary& summary) {
  if (!v.is_object()) return ConvertError::invalid("STIX object entry must be an object");
  LQ_ASSIGN_OR_RETURN(const std::string_view type, required_stix_string(v, "type"));
  LQ_ASSIGN_OR_RETURN(const std::string_view id, required_stix_string(v, "id"));
  const std::string created = json_data::string_or(v, "created", json_data::kEmDash);
  const std::string modified = json_data::string_or(v, "modified", json_data::kEmDash);
  const std::uint64_t labels = json_data::array_length(v, "labels");
  // The weight adds 1 for the relationship type, the lengths of the objects and object_refs
  // arrays, and 1 for created_by_ref. A relationship with created_by_ref weighs 2, its source_ref
  // and target_ref adding nothing here; a report with three object_refs and created_by_ref weighs
  // 4.
  std::uint64_t weight = type == "relationship" ? 1 : 0;
  bump(weight, json_data::array_length(v, "objects"));
  bump(weight, json_data::array_length(v, "object_refs"));
  if (v.has_member("created_by_ref")) bump(weight);
  std::uint64_t references = 0;
  // Only the object's direct members are examined; reference names nested deeper add nothing. This
  // tally is separate from the weight above, so created_by_ref and object_refs enter both.
  for (const JsonMember& m : v.members) {
    const std::string_view name = m.name;
    const bool counts = name.ends_with("_ref") || name.ends_with("_refs") ||
                        (m.value.is_array() && name.find("refs") != std::string_view::npos);
    // An array adds its length and a single value adds 1, whatever its type. An object with
    // created_by_ref and an object_marking_refs array of two entries gives 3, and an empty array
    // gives 0.
    if (counts) bump(references, m.value.is_array() ? m.value.elements.size() : 1);
  }
  bump(summary.objects);
  bump(summary.relationships, weight);
  bump(summary.labels, labels);
  bump(summary.references, references);
  if (type == "indicator") bump(summary.indicators);
  // The five cells must keep the order of the five column headings in convert_stix_json. Either
  // time may be the dash on its own, so an object with neither shows a dash on both sides of the
  // slash.
  summary.rows.push_back({truncate_text_256(type), truncate_text_256(id),
                          truncate_text_256(created) + " / " + truncate_text_256(modified), std::to_string(labels),
                          "refs " + std::to_string(references) + " \u00B7 properties omitted"});
  return ok_status();
}

}  // namespace

// Two stages decide. If the head parses as a complete JSON object, its structure settles the
// answer and the text probes are not consulted; if it does not parse, for instance because a long
// file was cut off, only the quoted names can be searched for.
bool sniff_stix_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) {
    const JsonValue* type = v->member("type");
    if (type == nullptr || !type->is_string()) return false;
    // A bundle is accepted on its type and objects array alone. Its id is not needed here, nor
    // does convert_stix_json ask for one.
    if (type->string == "bundle") return is_array(v->member("objects"));
    // A type and an id are common in unrelated JSON, so a single object must also have the "--"
    // that separates type and UUID in a STIX id, plus at least one of three typical members.
    const JsonValue* id = v->member("id");
    if (id == nullptr || !id->is_string() || !contains(id->string, "--")) return false;
    return v->has_member("spec_version") || v->has_member("created") || v->has_member("modified");
  }
  // These probes match at any depth, so the names may come from an object inside a bundle rather
  // than from the root.
  return h.has("\"type\"") && h.has("\"id\"") && h.has("--") && (h.has("\"spec_version\"") || h.has("\"created\""));
}

ConvertResult convert_stix_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "STIX JSON input",
                                                "STIX JSON must be UTF-8 JSON: ", kStixLimits, "invalid STIX JSON: "));
  if (!root.is_object()) return ConvertError::invalid("STIX JSON root must be an object");
  // This pointer refers into root and is read again for the "Root:" line, so root has to stay
  // alive and unchanged until the lines are built.
  const JsonValue* root_type = root.member("type");
  if (root_type == nullptr || !root_type->is_string())
    return ConvertError::invalid("STIX object requires a string type");
  StixSummary summary;
  if (root_type->string == "bundle") {
    const JsonValue* objects = root.member("objects");
    if (objects == nullptr || !objects->is_array())
      return ConvertError::invalid("STIX bundle requires an objects array");
    // The size is checked before the loop, so an oversized bundle is refused without building a
    // single row.
    if (objects->elements.size() > kStixMaxObjects) return ConvertError::limit("STIX objects exceed 100000");
    for (const JsonValue& object : objects->elements) LQ_TRY(stix_object_row(object, summary));
  } else {
    LQ_TRY(stix_object_row(root, summary));
  }
  // Only a bundle with an empty objects array gets here without rows, because a single root object
  // either adds its row or has already returned an error.
  if (summary.rows.empty()) return ConvertError::invalid("STIX JSON contains no object rows");
  Warnings warnings;
  if (summary.indicators != 0) {
    warnings.push_back("STIX indicator pattern text is omitted and never evaluated as a detection query");
  }
  warnings.push_back(
      "STIX descriptions, labels, hashes, URLs, pattern payloads, reference values, marking content and custom "
      "properties are omitted; no TAXII/API/network operation runs");
  warnings.push_back(
      "STIX object IDs are shown as inert identifiers; relationship and reference counts are not dereferenced or "
      "semantically validated");
  const std::vector<std::string> lines = {
      "Objects: " + std::to_string(summary.objects),       "Relationships: " + std::to_string(summary.relationships),
      "Labels: " + std::to_string(summary.labels),         "Reference arrays: " + std::to_string(summary.references),
      "Indicators: " + std::to_string(summary.indicators), "Root: " + root_type->string};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "STIX 2.1 JSON", lines, {"Type", "ID", "Created / modified", "Labels", "Structure"}, std::move(summary.rows));
  return json_data::render_stamped(std::move(blocks), kStixStamp, std::move(warnings), sink, options);
}

}  // namespace lq
