// The "json-api" format: JSON:API top-level documents checked against the member rules this
// reader relies on and shown as one row per resource object of data and included (kind,
// type/id, a meta status, attribute and relationship counts). Attribute values, linkage,
// links and error details are never shown, and nothing is followed or fetched.
#include "api_config/api_config.hpp"

#include "api_config/internal.hpp"
#include "base/json_reader.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// A JSON:API resource identity: a string `type` with a string `id` or, failing that, a
// string `lid`.
bool has_resource_identity(const JsonValue& v) {
  if (!v.is_object()) return false;
  const JsonValue* type = v.member("type");
  if (type == nullptr || !type->is_string()) return false;
  // A string id settles it. An id of another type does not rule the object out here: a string
  // `lid` beside it still counts as an identity.
  const JsonValue* id = v.member("id");
  if (id != nullptr && id->is_string()) return true;
  const JsonValue* lid = v.member("lid");
  return lid != nullptr && lid->is_string();
}

}  // namespace

// Works in two stages. When the head parses as a complete JSON object, its structure alone
// decides; when it does not, as with a document cut off by the end of the head, quoted member
// names have to do.
bool sniff_json_api(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const JsonParseResult parsed = parse_json(h.rest());
  if (parsed.value && parsed.value->is_object()) {
    const JsonValue& root = *parsed.value;
    if (root.members.empty()) return false;
    if (const JsonValue* data = root.member("data")) {
      if (data->is_array()) {
        // One identifiable element is enough, so a mixed array is still claimed and its bad
        // elements are reported by the conversion. An empty array is not claimed, although the
        // conversion accepts it.
        for (const JsonValue& element : data->elements) {
          if (has_resource_identity(element)) return true;
        }
        return false;
      }
      // Null or scalar data returns false here, without a look at `errors`.
      return data->is_object() && has_resource_identity(*data);
    }
    // Reached only without a data member: a non-empty errors array then identifies the document.
    const JsonValue* errors = root.member("errors");
    return errors != nullptr && errors->is_array() && !errors->elements.empty();
  }
  // "data" alone is too common a name in JSON, so a second, more specific one is required beside
  // it.
  return h.has("\"data\"") && (h.has("\"relationships\"") || h.has("\"included\""));
}

namespace {

constexpr std::uint64_t kJsonApiMaxInput = 67108864;
constexpr std::size_t kJsonApiMaxRows = 200000;
// Checked on the raw element counts before rows are built. As each resource makes one row, this
// lower cap is met first and the row cap stays a backstop.
constexpr std::uint64_t kJsonApiMaxResources = 100000;

// Filled while the document is checked: attribute and relationship totals grow with each resource,
// while `primary`, `included` and `errors` are set from array sizes after their part has passed.
// `links` is only 0 or 1.
struct JsonApiSummary {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t primary = 0, included = 0, relationships = 0, attributes = 0, errors = 0, links = 0;
};

// A full table is an error, not a silent cut, so a finished page never lacks rows.
Status push_json_api_row(JsonApiSummary& summary, std::vector<std::string> row) {
  if (summary.rows.size() >= kJsonApiMaxRows) return ConvertError::limit("JSON:API rows exceed 200000");
  summary.rows.push_back(std::move(row));
  return ok_status();
}

// Null means no status and gives the dash; an empty status string is kept as an empty cell.
std::string json_api_status_text(const std::string* status) {
  return status != nullptr ? truncate_text_512(*status) : std::string(api_config::kEmDash);
}

// `kind` is "primary" or "included" and becomes part of the message, as in "JSON:API primary
// requires string type".
ConvertError resource_fault(std::string_view kind, std::string_view rest) {
  return ConvertError::invalid("JSON:API " + std::string(kind) + " " + std::string(rest));
}

// Checks one resource and adds its row. The shape checks all come before the totals are touched,
// and the first failure ends the conversion, so there is no partial listing.
Status add_json_api_resource_row(const JsonValue& resource, std::string_view kind, JsonApiSummary& summary) {
  if (!resource.is_object()) return resource_fault(kind, "resource must be an object");
  const JsonValue* type = resource.member("type");
  if (type == nullptr || !type->is_string()) return resource_fault(kind, "requires string type");
  if (type->string.empty()) return resource_fault(kind, "type must not be empty");
  const JsonValue* id = resource.member("id");
  // `lid` is consulted only when `id` is absent. An id that is present but not a string is refused
  // even if a valid lid stands beside it.
  if (id == nullptr) id = resource.member("lid");
  if (id == nullptr || !id->is_string()) return resource_fault(kind, "resource requires string id or lid");
  if (id->string.empty()) return resource_fault(kind, "resource id/lid must not be empty");
  std::uint64_t attributes = 0;
  if (const JsonValue* a = resource.member("attributes")) {
    if (!a->is_object()) return resource_fault(kind, "attributes must be an object");
    // Only the number of members is taken; the values are not looked at.
    attributes = a->members.size();
  }
  std::uint64_t relationships = 0;
  if (const JsonValue* r = resource.member("relationships")) {
    if (!r->is_object()) return resource_fault(kind, "relationships must be an object");
    relationships = r->members.size();
  }
  api_config::bump_counter(summary.attributes, attributes);
  api_config::bump_counter(summary.relationships, relationships);
  const std::string* status = nullptr;
  // Status is optional decoration: if no status string is found, the pointer stays null and the
  // cell shows a dash, with no error.
  if (const JsonValue* meta = api_config::object_member(resource, "meta"))
    status = api_config::string_member(*meta, "status");
  // Type and id are joined before the cut, so the length limit covers the pair as a whole: type
  // "articles" and id "1" give "articles/1".
  return push_json_api_row(
      summary, {std::string(kind), truncate_text_512(type->string + "/" + id->string), json_api_status_text(status),
                std::to_string(attributes), std::to_string(relationships)});
}

// Checks the top level first, then walks data, included and errors in that order, which is also
// the row order. If no resource gave a row, exactly one placeholder row is added, so a successful
// summary is never an empty table.
Result<JsonApiSummary> json_api_summary(const JsonValue& root) {
  if (!root.is_object()) return ConvertError::invalid("JSON:API root must be an object");
  const JsonValue* data = root.member("data");
  const JsonValue* included = root.member("included");
  const JsonValue* errors = root.member("errors");
  const bool empty = root.members.empty();
  if (!empty) {
    std::uint64_t count = 0;
    // An array counts its elements, null counts 0 and anything else 1: three primary and two
    // included resources make 5. A scalar is counted here too and refused further down.
    if (data != nullptr) count = data->is_array() ? data->elements.size() : (data->is_null() ? 0 : 1);
    if (included != nullptr && included->is_array()) count += included->elements.size();
    if (count > kJsonApiMaxResources) return ConvertError::limit("JSON:API resources exceed 100000");
  }
  // Tests presence, not content, so even `"data": null` beside errors is refused.
  if (data != nullptr && errors != nullptr) {
    return ConvertError::invalid("JSON:API data and errors members must not coexist");
  }
  // Here too presence is what counts: null data satisfies the requirement.
  if (included != nullptr && data == nullptr) return ConvertError::invalid("JSON:API included requires a data member");
  if (!empty) {
    for (const std::string_view name :
         {std::string_view("jsonapi"), std::string_view("meta"), std::string_view("links")}) {
      const JsonValue* m = root.member(name);
      if (m != nullptr && !m->is_object()) {
        return ConvertError::invalid("JSON:API top-level " + std::string(name) + " must be an object");
      }
    }
  }
  JsonApiSummary summary;
  // Says whether a top-level links member exists, not how many links it holds.
  summary.links = root.has_member("links") ? 1 : 0;
  // Null data is valid and adds no resource; it is handled by the placeholder further down.
  if (data != nullptr && !data->is_null()) {
    if (data->is_array()) {
      for (const JsonValue& r : data->elements) LQ_TRY(add_json_api_resource_row(r, "primary", summary));
      summary.primary = data->elements.size();
    } else if (data->is_object()) {
      LQ_TRY(add_json_api_resource_row(*data, "primary", summary));
      summary.primary = 1;
    } else {
      return ConvertError::invalid("JSON:API data must be an object, array or null");
    }
  }
  if (included != nullptr) {
    if (!included->is_array()) return ConvertError::invalid("JSON:API included must be an array");
    for (const JsonValue& r : included->elements) LQ_TRY(add_json_api_resource_row(r, "included", summary));
    summary.included = included->elements.size();
  }
  if (errors != nullptr) {
    if (!errors->is_array()) return ConvertError::invalid("JSON:API errors must be an array");
    if (errors->elements.empty()) return ConvertError::invalid("JSON:API errors must not be empty");
    summary.errors = errors->elements.size();
  }
  const std::string dash(api_config::kEmDash);
  // Errors exclude data, and included needs data, so a document with errors has no resource rows
  // at this point. Three errors give one row ending in "3 error objects".
  if (summary.rows.empty() && summary.errors != 0) {
    summary.rows.push_back({"errors", dash, dash, dash, std::to_string(summary.errors) + " error objects"});
  }
  // Covers null data and an empty array, but only if included gave no rows either.
  if (summary.rows.empty() && data != nullptr) {
    summary.rows.push_back({"primary", dash, dash, "0", "no primary resources"});
  }
  if (summary.rows.empty()) {
    // Neither data nor errors is present by now, so meta alone can carry the document; one with
    // just links or jsonapi fails here, as does an empty object.
    if (!root.has_member("meta")) {
      return ConvertError::invalid("JSON:API requires data, errors, meta or an extension member");
    }
    summary.rows.push_back({"meta", dash, dash, dash, "metadata omitted"});
  }
  return summary;
}

}  // namespace

ConvertResult convert_json_api(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kJsonApiMaxInput, "JSON:API input",
                                                  "JSON:API must be UTF-8 JSON: "));
  return convert_json_api_text(text, options, sink);
}

ConvertResult convert_json_api_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // Repeats the limit of the file read for callers that pass text directly, and comes before the
  // parse.
  if (text.size() > kJsonApiMaxInput) return ConvertError::limit("JSON:API exceeds 67108864 bytes");
  LQ_ASSIGN_OR_RETURN(const JsonValue root, parse_json_under_budget(text, kJsonApiBudget, "invalid JSON:API: "));
  // Not const, because its rows are moved into the blocks below; the lines in between use only the
  // counters.
  LQ_ASSIGN_OR_RETURN(JsonApiSummary summary, json_api_summary(root));
  const std::vector<std::string> lines = {"Primary resources: " + std::to_string(summary.primary),
                                          "Included resources: " + std::to_string(summary.included),
                                          "Relationships: " + std::to_string(summary.relationships),
                                          "Attribute keys: " + std::to_string(summary.attributes),
                                          "Errors: " + std::to_string(summary.errors),
                                          "Top-level links: " + std::to_string(summary.links)};
  Warnings warnings = {
      "JSON:API attributes, relationship linkage values, meta/error details, link URLs and JSON:API "
      "extensions are omitted; no endpoint, URL or API operation is accessed",
      "JSON:API resource type/id pairs are displayed as inert identifiers; compound-document linkage "
      "is counted but not dereferenced or validated against a server"};
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "JSON:API 1.1", lines, {"Kind", "Type / ID", "Status", "Attrs", "Relationships"}, std::move(summary.rows), true);
  FormatNotice notice(sink, std::string("json-api"), std::string("JSON:API 1.1"), LabelRule::WhenTitleEmpty,
                      std::string("JSON:API resource identifiers and relationship structure are rendered inertly; "
                                  "attribute values, links and API operations are not displayed or resolved"),
                      warnings);
  // A rendering failure is returned in place of the warnings.
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
