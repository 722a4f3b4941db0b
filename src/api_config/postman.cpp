// The "postman" format: an API client's request collection as one row per request (folder
// path, method, URL with secret-looking query values masked and any userinfo password left
// out, saved response codes, auth type and script count). Headers, bodies, auth parameters,
// variables and scripts are never read or shown; nothing is sent or executed.
#include "api_config/api_config.hpp"

#include "api_config/internal.hpp"
#include "base/ascii.hpp"
#include "base/query_redaction.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// Checked on both entry points: as the read bound in convert_postman and against the text's size
// in convert_postman_text, whose error message repeats the number.
constexpr std::uint64_t kPostmanMaxInput = 67108864;
constexpr std::size_t kPostmanMaxRows = 200000;

// Gathered over the whole recursive walk. The row count becomes the "Requests" line, and each
// counter that is not zero becomes a warning. Each row holds five cells in the order of the table
// header in convert_postman_text.
struct PostmanWalk {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t masked = 0, scripts = 0, bodies = 0;
};

// Accepts whole numbers only, up to INT64_MAX. A code that is absent, a string or a fraction gives
// nothing, and the response then counts only towards the number saved.
std::optional<std::string> postman_code(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  if (v->number_kind == JsonValue::NumberKind::Signed) return std::to_string(v->signed_number);
  if (v->number_kind == JsonValue::NumberKind::Unsigned && v->unsigned_number <= INT64_MAX) {
    return std::to_string(v->unsigned_number);
  }
  return std::nullopt;
}

// The element must have a "request" member, since the pointer is used without a null test;
// walk_postman_items checks that first. A request that is not an object still gets a row, with the
// defaults below.
void add_request_row(const JsonValue& element, const std::string& path_name, PostmanWalk& walk) {
  const JsonValue* request = element.member("request");
  const bool request_object = request->is_object();
  std::string method = "GET";
  std::string url;
  // Shown when the request names no auth type of its own. The collection's own auth is reported
  // separately and starts from "none".
  std::string auth = "inherit";
  if (request_object) {
    if (const std::string* m = api_config::string_member(*request, "method")) method = ascii_upper(*m);
    if (const JsonValue* u = request->member("url")) {
      // The URL may be a plain string or an object; of the object only "raw" is read, and without
      // it the cell stays empty.
      if (u->is_string()) {
        url = u->string;
      } else if (u->is_object() && !u->members.empty()) {
        if (const std::string* raw = api_config::string_member(*u, "raw")) url = *raw;
      }
    }
    if (const JsonValue* a = api_config::object_member(*request, "auth"); a != nullptr && !a->members.empty()) {
      if (const std::string* type = api_config::string_member(*a, "type")) auth = *type;
    }
  }
  // The userinfo password is taken out before the query values are masked, and the masked ones are
  // added to the total for the whole collection.
  url = redact_url_query(api_config::url_without_password(url), walk.masked);
  std::size_t saved = 0;
  std::vector<std::string> codes;
  if (const JsonValue* responses = api_config::array_member(element, "response")) {
    saved = responses->elements.size();
    for (const JsonValue& r : responses->elements) {
      if (!r.is_object() || r.members.empty()) continue;
      if (std::optional<std::string> code = postman_code(r.member("code"))) codes.push_back(*code);
    }
  }
  // Codes take precedence over the count. Three saved responses of which two carry codes show as
  // "200, 404"; if none carries one, the cell reads "3 response(s)", and with nothing saved "0
  // response(s)".
  std::string status = codes.empty() ? std::to_string(saved) + " response(s)" : api_config::join_texts(codes, ", ");
  std::size_t shown_scripts = 0;
  if (const JsonValue* event = element.member("event")) {
    shown_scripts = event->is_array() ? event->elements.size() : 0;
    api_config::bump_counter(walk.scripts, event->is_array() ? event->elements.size() : 1);
  }
  // Adds one per request at most, even when it has both a body and several saved responses.
  if ((request_object && request->has_member("body")) || saved > 0) api_config::bump_counter(walk.bodies);
  walk.rows.push_back({truncate_text_2mib(path_name), std::move(method), truncate_text_2mib(url),
                       truncate_text_2mib(status),
                       truncate_text_2mib("auth: " + auth + "; scripts: " + std::to_string(shown_scripts))});
}

// Folders nest at most 50 deep: each level is an object and an array, and the nesting
// pre-scan allowed 100.
Status walk_postman_items(const JsonValue& items, const std::string& folder, PostmanWalk& walk) {
  for (const JsonValue& element : items.elements) {
    // Tested ahead of each element, so once the table is full any further element ends the walk
    // with an error, even a folder that would add no row itself.
    if (walk.rows.size() >= kPostmanMaxRows) return ConvertError::limit("Postman requests exceed 200000");
    if (!element.is_object() || element.members.empty()) continue;
    const std::string* name_text = api_config::string_member(element, "name");
    const std::string name = name_text != nullptr ? *name_text : std::string("(unnamed)");
    // Names are joined from the outside in: request "Login" in folder "Auth" of folder "API"
    // becomes "API / Auth / Login".
    const std::string path = folder.empty() ? name : folder + " / " + name;
    // An "item" array makes the element a folder, even if it also has a "request". An empty folder
    // leaves no row.
    if (const JsonValue* children = api_config::array_member(element, "item")) {
      LQ_TRY(walk_postman_items(*children, path, walk));
      continue;
    }
    // Elements that are neither folder nor request are skipped without a warning.
    if (!element.has_member("request")) continue;
    add_request_row(element, path, walk);
  }
  return ok_status();
}

}  // namespace

// A cheap test on the start of the file: all four signs must be present, but the JSON is not
// parsed. The quotes around "info" and "item" tie the match to whole JSON strings and not to parts
// of longer words.
bool sniff_postman(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"info\"") && h.has("\"item\"") && h.has("postman");
}

ConvertResult convert_postman(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kPostmanMaxInput, "Postman collection input",
                                                  "Postman collection must be UTF-8 JSON: "));
  return convert_postman_text(text, options, sink);
}

ConvertResult convert_postman_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  if (text.size() > kPostmanMaxInput) return ConvertError::limit("Postman collection exceeds 67108864 bytes");
  // The budget matters beyond parsing: its nesting limit is what bounds the recursion in
  // walk_postman_items.
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      parse_json_under_budget(text, kPostmanBudget, "invalid Postman collection JSON: "));
  if (!root.is_object()) return ConvertError::invalid("Postman collection root must be an object");
  const JsonValue* info = api_config::object_member(root, "info");
  if (info == nullptr) return ConvertError::invalid("Postman collection requires an info object");
  const std::string* name = api_config::string_member(*info, "name");
  const std::string* schema = api_config::string_member(*info, "schema");
  const bool has_schema = schema != nullptr && !schema->empty();
  // A collection without a schema is still accepted if "postman" occurs anywhere in the text in
  // any case, for example in a "_postman_id" key. The lower-case copy of the text is made only
  // when the schema is missing or empty.
  if (!has_schema && ascii_lower(text).find("postman") == std::string::npos) {
    return ConvertError::invalid("JSON document does not have a Postman collection signature");
  }
  const JsonValue* items = api_config::array_member(root, "item");
  // The array must exist but may be empty, which gives a collection with 0 requests.
  if (items == nullptr) return ConvertError::invalid("Postman collection requires an item array");
  PostmanWalk walk;
  LQ_TRY(walk_postman_items(*items, std::string(), walk));
  const JsonValue* variables = api_config::array_member(root, "variable");
  const JsonValue* events = api_config::array_member(root, "event");
  std::string auth = "none";
  if (const JsonValue* a = api_config::object_member(root, "auth")) {
    if (const std::string* type = api_config::string_member(*a, "type")) auth = *type;
  }
  std::vector<std::string> lines;
  if (name != nullptr && !name->empty()) lines.push_back("Name: " + *name);
  // Has to be read before the rows are moved into the table further down.
  lines.push_back("Requests: " + std::to_string(walk.rows.size()));
  // Only the number of variables is given; their names and values are left out.
  lines.push_back("Variables: " + std::to_string(variables != nullptr ? variables->elements.size() : 0));
  lines.push_back("Collection events: " + std::to_string(events != nullptr ? events->elements.size() : 0));
  lines.push_back("Collection auth: " + auth);
  if (has_schema) lines.push_back("Schema: " + truncate_text_2mib(*schema));
  Warnings warnings = {
      "Postman URLs and request metadata are displayed inertly; requests, auth credentials, "
      "variables, scripts, headers, cookies and bodies are never executed, fetched or displayed"};
  // This and the next two warnings appear only when something was withheld, while the general one
  // above is always given.
  if (walk.masked > 0) warnings.push_back(std::to_string(walk.masked) + " Postman URL query value(s) were masked");
  if (walk.scripts > 0) {
    warnings.push_back(std::to_string(walk.scripts) + " Postman pre-request/test script event(s) were omitted");
  }
  if (walk.bodies > 0) {
    warnings.push_back(std::to_string(walk.bodies) + " Postman request/response body section(s) were omitted");
  }
  // Takes the rows out of the walk, so its counters may still be read after this but its rows may
  // not.
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "Postman collection", lines, {"Folder / request", "Method", "URL", "Status / responses", "Auth / scripts"},
      std::move(walk.rows), true);
  FormatNotice notice(sink, std::string("postman"), std::string("Postman collection"), LabelRule::WhenTitleEmpty,
                      std::string("Postman request metadata is rendered safely; requests and scripts are never "
                                  "executed"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
