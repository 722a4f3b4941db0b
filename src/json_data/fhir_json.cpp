// The "fhir-json" format: one FHIR resource or a Bundle in JSON, one row per resource with its
// id, status or type code, profile count and structure counts. Clinical content is never
// shown; nothing is validated, looked up or fetched.
#include "json_data/json_data.hpp"

#include <algorithm>
#include <string>

#include "base/json_reader.hpp"
#include "base/text_utf8.hpp"
#include "base/unicode_uppercase.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::kEmDash;
using json_data::parse_rest;

// Applied to the length of the entry array, so entries without a resource count as well.
constexpr std::size_t kFhirMaxEntries = 100000;

// The value and string limits also appear in the messages and must be kept equal to them.
const JsonWalkLimits kFhirLimits{"FHIR JSON nesting exceeds 100 levels", "FHIR JSON contains more than 300000 values",
                                 "FHIR JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kFhirStamp{
    "fhir-json", "FHIR JSON",
    "FHIR JSON resource structure is rendered inertly; clinical values, narrative XHTML, identifiers, extensions and "
    "references are not displayed or resolved"};

// Messages name the root resource resource 1, like the first entry.
std::string fhir_position(std::size_t position) { return std::to_string(std::max<std::size_t>(position, 1)); }

// Accepts "Patient" and rejects "patient". Empty text and an invalid first character give false.
bool starts_uppercase(std::string_view text) {
  if (text.empty()) return false;
  const Utf8Step first = decode_utf8_at(text, 0);
  return first.valid && is_unicode_uppercase(first.scalar);
}

// Missing or non-string members and empty strings fail with different messages; position serves
// only to name the resource in them. The view returned points into object, so the parsed tree must
// outlive it.
Result<std::string_view> required_fhir_string(const JsonValue& object, std::string_view name, std::size_t position) {
  const JsonValue* v = object.member(name);
  if (v == nullptr || !v->is_string()) {
    return ConvertError::invalid("FHIR resource " + fhir_position(position) + " requires string " + std::string(name));
  }
  if (v->string.empty()) {
    return ConvertError::invalid("FHIR resource " + fhir_position(position) + " " + std::string(name) +
                                 " must not be empty");
  }
  return std::string_view(v->string);
}

// Builds one row from structure alone. Only resourceType is required, and the uppercase rule is
// left to convert_fhir_json, which applies it to the root.
Result<std::vector<std::string>> fhir_resource_row(const JsonValue& resource, std::size_t position) {
  LQ_ASSIGN_OR_RETURN(const std::string_view type, required_fhir_string(resource, "resourceType", position));
  std::string id(kEmDash);
  if (const JsonValue* v = resource.member("id")) {
    // An absent id shows as a dash, but one that is present and not a string, or is empty, fails
    // the whole conversion.
    if (!v->is_string())
      return ConvertError::invalid("FHIR resource " + fhir_position(position) + " id must be a string");
    if (v->string.empty()) {
      return ConvertError::invalid("FHIR resource " + fhir_position(position) + " id must not be empty");
    }
    id = v->string;
  }
  std::string status(kEmDash);
  // A string status wins. Otherwise the code of a type object is used, and a type in any other
  // form, such as a string or an array, leaves the dash.
  if (const JsonValue* v = resource.member("status"); v != nullptr && v->is_string()) {
    status = v->string;
  } else if (const JsonValue* t = resource.member("type"); t != nullptr && t->is_object()) {
    if (const JsonValue* code = t->member("code"); code != nullptr && code->is_string()) status = code->string;
  }
  std::uint64_t profiles = 0;
  if (const JsonValue* meta = resource.member("meta"); meta != nullptr && meta->is_object()) {
    // Counts the profiles without showing their values.
    profiles = json_data::array_length(*meta, "profile");
  }
  const JsonValue* text = resource.member("text");
  // Only the presence of the narrative is noted; its markup is never read.
  const bool narrative = text != nullptr && text->is_object() && text->has_member("div");
  // One is taken off for resourceType itself, so a resource with resourceType, id and status has 2
  // fields. The test for an empty object keeps the unsigned subtraction from wrapping round.
  const std::size_t fields = resource.members.empty() ? 0 : resource.members.size() - 1;
  // A result can read "2 fields · subject · narrative · contained 0 · ext 1", with a dash in place
  // of a missing subject or narrative.
  std::string structure = std::to_string(fields) + " fields \u00B7 " +
                          (resource.has_member("subject") ? "subject" : std::string(kEmDash)) + " \u00B7 " +
                          (narrative ? "narrative" : std::string(kEmDash)) + " \u00B7 contained " +
                          std::to_string(json_data::array_length(resource, "contained")) + " \u00B7 ext " +
                          std::to_string(json_data::array_length(resource, "extension"));
  // The profile count must stay a plain number at index 3, because convert_fhir_json reads it back
  // to find the maximum.
  return std::vector<std::string>{truncate_text_512(type), truncate_text_512(id), truncate_text_512(status),
                                  std::to_string(profiles), std::move(structure)};
}

}  // namespace

bool sniff_fhir_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  // A head that does not parse, for instance because it is cut off, is judged by the key name
  // alone.
  if (!v || !v->is_object()) return h.has("\"resourceType\"");
  const JsonValue* type = v->member("resourceType");
  // Once the head has parsed, the stricter test applies: a non-empty string that starts with an
  // uppercase letter, as the converter demands of the root.
  if (type == nullptr || !type->is_string() || type->string.empty()) return false;
  const Utf8Step first = decode_utf8_at(type->string, 0);
  return first.valid && is_unicode_uppercase(first.scalar);
}

ConvertResult convert_fhir_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "FHIR JSON input",
                                                "FHIR JSON must be UTF-8 JSON: ", kFhirLimits, "invalid FHIR JSON: "));
  if (!root.is_object()) return ConvertError::invalid("FHIR JSON root must be a resource object");
  // Position 0 stands for the root. The view points into root, which lives until the end of the
  // function.
  LQ_ASSIGN_OR_RETURN(const std::string_view root_type, required_fhir_string(root, "resourceType", 0));
  if (!starts_uppercase(root_type)) {
    return ConvertError::invalid("FHIR resourceType '" + std::string(root_type) +
                                 "' must start with an uppercase letter");
  }
  std::vector<std::vector<std::string>> rows;
  std::optional<std::string> bundle_type;
  std::optional<std::uint64_t> total;
  std::uint64_t omitted = 0;
  // Only a Bundle is unpacked. Any other root skips this block and gets its single row further
  // down.
  if (root_type == "Bundle") {
    LQ_ASSIGN_OR_RETURN(const std::string_view type, required_fhir_string(root, "type", 0));
    bundle_type = std::string(type);
    if (const JsonValue* t = root.member("total")) {
      // A negative or fractional total is an error, while a missing one shows as a dash.
      if (!t->is_number() || t->number_kind != JsonValue::NumberKind::Unsigned) {
        return ConvertError::invalid("FHIR Bundle total must be an unsigned integer");
      }
      // Kept as declared and shown beside the number of rows; the two are not compared.
      total = t->unsigned_number;
    }
    if (const JsonValue* entries = root.member("entry")) {
      if (!entries->is_array()) return ConvertError::invalid("FHIR Bundle entry must be an array");
      if (entries->elements.size() > kFhirMaxEntries) return ConvertError::limit("FHIR Bundle entries exceed 100000");
      for (std::size_t i = 0; i < entries->elements.size(); ++i) {
        const JsonValue* resource = entries->elements[i].member("resource");
        // An entry without a resource is counted and skipped, but a resource that is not an object
        // ends the conversion with an error.
        if (resource == nullptr) {
          json_data::bump(omitted);
          continue;
        }
        if (!resource->is_object()) {
          return ConvertError::invalid("FHIR Bundle entry " + std::to_string(i + 1) + " resource must be an object");
        }
        // The position counts from 1 in the entry array, skipped entries included, so messages
        // point at the right entry. A Bundle inside an entry gets one row and is not unpacked.
        LQ_ASSIGN_OR_RETURN(std::vector<std::string> row, fhir_resource_row(*resource, i + 1));
        rows.push_back(std::move(row));
      }
    }
  }
  // Covers a root that is not a Bundle as well as a Bundle that yielded no rows. Such a Bundle is
  // listed itself and the summary says one resource.
  if (rows.empty()) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::string> row, fhir_resource_row(root, 0));
    rows.push_back(std::move(row));
  }
  std::uint64_t max_profiles = 0;
  // The cells were written by std::to_string, so std::stoull can read them back. Counts of 0, 2
  // and 1 give 2.
  for (const std::vector<std::string>& row : rows)
    max_profiles = std::max<std::uint64_t>(max_profiles, std::stoull(row[3]));
  Warnings warnings;
  if (omitted != 0) {
    // The shared stem "entr" gives "1 FHIR Bundle entry" and "2 FHIR Bundle entries".
    warnings.push_back(std::to_string(omitted) + " FHIR Bundle entr" + (omitted == 1 ? "y" : "ies") +
                       " without a usable resource were omitted");
  }
  warnings.push_back(
      "FHIR clinical values, Narrative.div XHTML, names, addresses, telecom, identifiers, coded displays, extension "
      "values and resource references are omitted; no validation, terminology lookup, URL fetch or clinical "
      "operation is executed");
  warnings.push_back(
      "FHIR JSON is parsed as UTF-8 with bounded depth, value, resource and string limits; unknown properties are "
      "retained only for structural counting");
  // Has to come before the rows are moved, since the resource total is their number.
  const std::vector<std::string> lines = {"Root: " + std::string(root_type),
                                          "Resources: " + std::to_string(rows.size()),
                                          "Bundle type: " + bundle_type.value_or(std::string(kEmDash)),
                                          "Declared total: " + (total ? std::to_string(*total) : std::string(kEmDash)),
                                          "Max profiles/resource: " + std::to_string(max_profiles)};
  // The five headings follow the cell order set in fhir_resource_row.
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "FHIR JSON", lines, {"Resource", "ID", "Status/type", "Profiles", "Structure"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kFhirStamp, std::move(warnings), sink, options);
}

}  // namespace lq
