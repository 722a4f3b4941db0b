// The "taxii-json" format: one saved TAXII 2.x response body (envelope, manifest, discovery,
// collection, status or error) as a summary and a table of its object records. No client
// runs and no URL, description or STIX payload is shown.
#include "json_data/json_data.hpp"

#include <optional>
#include <string>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::kEmDash;
using json_data::parse_rest;

constexpr std::size_t kTaxiiMaxObjects = 100000;
// This bounds the discovery rows, one for each API root. Rows from an objects array are bounded by
// kTaxiiMaxObjects instead.
constexpr std::size_t kTaxiiMaxRows = 200000;

const JsonWalkLimits kTaxiiLimits{"TAXII JSON nesting exceeds 100 levels",
                                  "TAXII JSON contains more than 300000 values",
                                  "TAXII JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kTaxiiStamp{
    "taxii-json", "TAXII 2.1 JSON",
    "TAXII resource metadata is rendered inertly; STIX payloads, URLs and TAXII endpoints are not displayed or "
    "contacted"};

// Compact JSON of a present member, "—" for a missing one.
std::string taxii_value_text(const JsonValue* value) {
  if (value == nullptr) return std::string(kEmDash);
  std::string out;
  summary_kit::append_compact_json(out, *value);
  return out;
}

// Every entry has to look like a manifest record, so one entry with neither date_added nor
// media_type turns the whole list into an envelope. An empty list passes the loop and returns
// true, which is why taxii_rows deals with that case before calling.
bool is_manifest_list(const std::vector<JsonValue>& entries) {
  for (const JsonValue& e : entries) {
    if (!e.is_object() || e.members.empty()) return false;
    if (!e.has_member("date_added") && !e.has_member("media_type")) return false;
  }
  return true;
}

std::string cut_string_or_dash(const JsonValue& object, std::string_view name) {
  return truncate_text_256(json_data::string_or(object, name, kEmDash));
}

// Every row has four cells, matching the headings in convert_taxii_json. The kind names the
// resource as a whole and is printed in the summary, while the first cell names the single record.
struct TaxiiRows {
  std::string kind;
  std::vector<std::vector<std::string>> rows;
};

// The resource type is inferred from the members present, and the first match wins. The order
// matters: a collection also has a title, so it must be tested before the error case, which
// accepts a title alone.
Result<TaxiiRows> taxii_rows(const JsonValue& root) {
  TaxiiRows out;
  if (const JsonValue* objects = root.member("objects")) {
    // An objects member of the wrong type is an error at once; the later resource tests are not
    // tried.
    if (!objects->is_array()) return ConvertError::invalid("TAXII objects must be an array");
    if (objects->elements.size() > kTaxiiMaxObjects) return ConvertError::limit("TAXII objects exceed 100000");
    // An empty page still gets one row, so the table says "0 objects". Returning here also keeps
    // the empty list away from is_manifest_list, which would call it a manifest.
    if (objects->elements.empty()) {
      out.kind = "envelope";
      out.rows.push_back({"envelope", std::string(kEmDash), "0 objects", std::string(kEmDash)});
      return out;
    }
    out.kind = is_manifest_list(objects->elements) ? "manifest" : "envelope";
    out.rows.reserve(objects->elements.size());
    for (const JsonValue& entry : objects->elements) {
      if (!entry.is_object()) return ConvertError::invalid("TAXII object entry must be an object");
      const JsonValue* version = entry.member("version");
      // date_added is consulted only when version is absent. A version that is present but not a
      // string gives the dash, even if date_added holds a usable time.
      std::string when = version != nullptr ? (version->is_string() ? version->string : std::string(kEmDash))
                                            : json_data::string_or(entry, "date_added", kEmDash);
      out.rows.push_back({"object", cut_string_or_dash(entry, "id"), truncate_text_256(when),
                          cut_string_or_dash(entry, "media_type")});
    }
    return out;
  }
  if (const JsonValue* roots = root.member("api_roots")) {
    if (!roots->is_array()) return ConvertError::invalid("TAXII api_roots must be an array");
    out.kind = "discovery";
    for (std::size_t i = 0; i < roots->elements.size(); ++i) {
      // The test comes before the push, so 200000 rows are allowed and the next root fails. An
      // empty api_roots array is accepted and yields no rows.
      if (out.rows.size() == kTaxiiMaxRows) return ConvertError::limit("TAXII rows exceed 200000");
      // The entry itself is never read; only its position in the array produces a row, so no root
      // address can reach a cell.
      out.rows.push_back({"api-root", std::string(kEmDash), std::string(kEmDash), "URL omitted"});
    }
    return out;
  }
  // Only the presence of can_read matters here. Its value is not shown, and the cells say so.
  if (root.has_member("title") && root.has_member("can_read")) {
    out.kind = "collection";
    out.rows.push_back(
        {"collection", cut_string_or_dash(root, "title"), "read/write flags omitted", "media types omitted"});
    return out;
  }
  if (root.has_member("status") && root.has_member("request_timestamp")) {
    out.kind = "status";
    out.rows.push_back({"status", cut_string_or_dash(root, "status"),
                        "total " + taxii_value_text(root.member("total_count")),
                        "success " + taxii_value_text(root.member("success_count")) + " \u00B7 failure " +
                            taxii_value_text(root.member("failure_count"))});
    return out;
  }
  // The loosest test stands last because many JSON objects have a title or a description. Any
  // resource with a more specific shape has been returned by now.
  if (root.has_member("title") || root.has_member("description")) {
    out.kind = "error";
    out.rows.push_back({"error", cut_string_or_dash(root, "title"), "code " + taxii_value_text(root.member("code")),
                        "description omitted"});
    return out;
  }
  return ConvertError::invalid(
      "TAXII JSON envelope, manifest, collection, discovery, status or error resource was not recognized");
}

}  // namespace

// The test is stricter than taxii_rows: a root known only by a title or description is not
// claimed, though convert_taxii_json would read it as an error resource.
bool sniff_taxii_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) {
    const JsonValue& root = *v;
    if (root.members.empty()) return false;
    const JsonValue* objects = root.member("objects");
    // An objects array alone proves little, since a STIX bundle has one too. It needs a paging
    // member beside it, or at least one entry with a manifest member; without either, the other
    // resource shapes are still tried.
    if (is_array(objects)) {
      if (root.has_member("more") || root.has_member("next")) return true;
      for (const JsonValue& entry : objects->elements) {
        if (entry.is_object() && !entry.members.empty() &&
            (entry.has_member("date_added") || entry.has_member("media_type"))) {
          return true;
        }
      }
    }
    if (root.has_member("title") && root.has_member("can_read")) return true;
    if (is_array(root.member("api_roots"))) return true;
    return root.has_member("status") && root.has_member("request_timestamp");
  }
  // This runs when the head does not parse as a whole. The names may match at any depth, and the
  // paging members are not considered.
  return (h.has("\"objects\"") && (h.has("\"date_added\"") || h.has("\"media_type\""))) || h.has("\"api_roots\"");
}

ConvertResult convert_taxii_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(input_path, options, "TAXII JSON input",
                                                                            "TAXII JSON must be UTF-8 JSON: ",
                                                                            kTaxiiLimits, "invalid TAXII JSON: "));
  if (!root.is_object()) return ConvertError::invalid("TAXII JSON root must be an object");
  const std::string id = json_data::string_or(root, "id", kEmDash);
  // The kind and rows are settled before anything is rendered, so an unrecognized resource returns
  // its error without reaching the sink.
  LQ_ASSIGN_OR_RETURN(TaxiiRows resource, taxii_rows(root));
  Warnings warnings = {
      "TAXII URLs, descriptions, STIX object payloads, authorization metadata and server endpoints are omitted; no "
      "TAXII client, HTTP request or resource fetch runs",
      "TAXII 2.1 envelope/manifest counts are bounded; object IDs and timestamps are displayed as inert metadata "
      "without STIX dereferencing"};
  const JsonValue* more = root.member("more");
  // The lines read resource.rows.size(), so they must be built before the rows are moved into the
  // blocks below.
  const std::vector<std::string> lines = {
      "Resource: " + resource.kind, "ID: " + truncate_text_256(id), "Rows: " + std::to_string(resource.rows.size()),
      "More: " + (more != nullptr && more->is_boolean() ? std::string(more->boolean ? "true" : "false")
                                                        : std::string(kEmDash)),
      "Next page: " + (root.has_member("next") ? std::string("present") : std::string(kEmDash))};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "TAXII 2.1 JSON", lines, {"Kind", "ID / title", "Version / count", "Detail"}, std::move(resource.rows));
  return json_data::render_stamped(std::move(blocks), kTaxiiStamp, std::move(warnings), sink, options);
}

}  // namespace lq
