// The "openapi" format: OpenAPI 3 and Swagger 2 descriptions, in JSON or YAML, as a summary
// paragraph (version, title, servers, component counts) and one row per HTTP operation.
// JSON is walked as a value, and YAML is loaded as a value tree and walked the same way, so
// a description and its JSON twin give the same page. References stay text; servers are
// listed, never contacted.
#include "api_config/api_config.hpp"

#include <array>
#include <string_view>

#include "api_config/internal.hpp"
#include "api_config/yaml_loader.hpp"
#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/json_prefix.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

using api_config::early_line_starts_with;
using api_config::head_is_utf8;

constexpr std::uint64_t kOpenApiMaxInput = 67108864;
constexpr std::size_t kOpenApiMaxYaml = 16777216;
constexpr std::size_t kOpenApiMaxRows = 200000;
constexpr std::array<std::string_view, 9> kMethods = {"get",  "put",   "post",  "delete", "options",
                                                      "head", "patch", "trace", "connect"};

constexpr std::string_view kNoteInert =
    "OpenAPI `$ref`, externalDocs, server URLs, callbacks, links, examples, and security schemes are displayed "
    "inertly and are never fetched or executed";
constexpr std::string_view kNoteRefs = "OpenAPI reference(s) were retained as text and not resolved";
constexpr std::string_view kNoteNoOps = "OpenAPI document contains no HTTP path operations";

struct OpenApiSummary {
  std::string summary_text;
  std::vector<std::vector<std::string>> rows;
  Warnings notes;
};

std::string operation_cell(std::string_view operation_id, std::string_view tags, std::uint64_t params) {
  std::string cell(operation_id);
  if (!tags.empty()) cell += " [tags: " + std::string(tags) + "]";
  if (params > 0) cell += "\n [params: " + std::to_string(params) + "]";
  return cell;
}

std::vector<std::string> json_operation_row(std::string_view path, std::string_view method, const JsonValue& op) {
  std::string operation_id;
  if (const std::string* id = api_config::string_member(op, "operationId")) operation_id = *id;
  std::vector<std::string> tags;
  if (const JsonValue* list = api_config::array_member(op, "tags")) {
    for (const JsonValue& tag : list->elements) {
      if (tag.is_string()) tags.push_back(tag.string);
    }
  }
  std::uint64_t params = 0;
  if (const JsonValue* list = api_config::array_member(op, "parameters")) params = list->elements.size();
  std::string summary;
  if (const std::string* s = api_config::string_member(op, "summary")) {
    summary = *s;
  } else if (const std::string* d = api_config::string_member(op, "description")) {
    summary = *d;
  }
  std::vector<std::string> codes;
  if (const JsonValue* responses = api_config::object_member(op, "responses")) {
    for (const JsonMember& m : responses->members) codes.push_back(m.name);
  }
  return {ascii_upper(method) + " " + std::string(path),
          operation_cell(operation_id, api_config::join_texts(tags, ", "), params), truncate_text_2mib(summary),
          api_config::join_texts(codes, ", ")};
}

Result<OpenApiSummary> walk_openapi_json(const JsonValue& root) {
  if (!root.is_object()) return ConvertError::invalid("OpenAPI root must be a mapping/object");
  const std::string* version = api_config::string_member(root, "openapi");
  const bool swagger2 = version == nullptr;
  if (version == nullptr) version = api_config::string_member(root, "swagger");
  if (version == nullptr) return ConvertError::invalid("OpenAPI document requires an openapi or swagger version field");
  std::vector<std::string> lines = {"Specification: " + *version};
  if (const JsonValue* info = api_config::object_member(root, "info")) {
    const std::string* title = api_config::string_member(*info, "title");
    const std::string* api_version = api_config::string_member(*info, "version");
    const std::string* description = api_config::string_member(*info, "description");
    if (title != nullptr && !title->empty()) lines.push_back("Title: " + *title);
    if (api_version != nullptr && !api_version->empty()) lines.push_back("API version: " + *api_version);
    if (description != nullptr && !description->empty()) {
      lines.push_back("Description: " + truncate_text_2mib(*description));
    }
  }
  std::vector<std::string> servers;
  if (const JsonValue* list = api_config::array_member(root, "servers")) {
    for (const JsonValue& server : list->elements) {
      if (const std::string* url = api_config::string_member(server, "url"))
        servers.push_back(truncate_text_2mib(*url));
    }
  }
  if (!servers.empty()) lines.push_back("Servers: " + api_config::join_texts(servers, ", "));
  std::size_t schemas = 0;
  std::size_t schemes = 0;
  if (const JsonValue* components = api_config::object_member(root, "components")) {
    if (const JsonValue* s = api_config::object_member(*components, "schemas")) schemas = s->members.size();
    if (const JsonValue* s = api_config::object_member(*components, "securitySchemes")) schemes = s->members.size();
  } else if (swagger2) {
    // Swagger 2 keeps its schemas and security schemes at the top level.
    if (const JsonValue* s = api_config::object_member(root, "definitions")) schemas = s->members.size();
    if (const JsonValue* s = api_config::object_member(root, "securityDefinitions")) schemes = s->members.size();
  }
  lines.push_back("Components: " + std::to_string(schemas) + " schema(s), " + std::to_string(schemes) +
                  " security scheme(s)");
  OpenApiSummary out;
  out.summary_text = api_config::join_texts(lines, "\n");
  out.notes.emplace_back(kNoteInert);
  if (api_config::json_contains_ref(root)) out.notes.emplace_back(kNoteRefs);
  if (const JsonValue* paths = api_config::object_member(root, "paths")) {
    for (const JsonMember& path : paths->members) {
      if (out.rows.size() >= kOpenApiMaxRows) return ConvertError::limit("OpenAPI preview exceeds 200000 operations");
      if (!path.value.is_object()) continue;
      for (const std::string_view method : kMethods) {
        const JsonValue* op = api_config::object_member(path.value, method);
        if (op != nullptr) out.rows.push_back(json_operation_row(path.name, method, *op));
      }
    }
  }
  if (out.rows.empty()) out.notes.emplace_back(kNoteNoOps);
  return out;
}

// A YAML description is loaded as a value tree and walked as its JSON twin is, so flow
// collections, block scalars and any indentation read as they do in JSON.
Result<OpenApiSummary> scan_openapi_yaml(std::string_view text, const ConvertOptions& options) {
  const std::uint64_t cap = input_cap(kOpenApiMaxYaml, options);
  if (text.size() > cap) return ConvertError::limit(input_cap_message("OpenAPI YAML", cap));
  LQ_ASSIGN_OR_RETURN(const std::vector<JsonValue> documents, load_yaml_values(text, options));
  const auto has_version = [](const JsonValue& root, std::string_view key) {
    const std::string* v = api_config::string_member(root, key);
    return v != nullptr && !v->empty();
  };
  if (documents.empty() || !documents.front().is_object() ||
      !(has_version(documents.front(), "openapi") || has_version(documents.front(), "swagger"))) {
    return ConvertError::invalid("OpenAPI YAML requires an openapi or swagger version field");
  }
  return walk_openapi_json(documents.front());
}

}  // namespace

bool json_names_api_version(std::string_view json_text) {
  return json_has_top_level_key(json_text, "openapi") || json_has_top_level_key(json_text, "swagger");
}

bool sniff_openapi_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // A member of the root object, wherever it stands in the head: minified and key-sorted
  // documents count, and a schema that merely describes a "swagger" property does not.
  return json_names_api_version(h.rest());
}

// A top-level version key: on a line indented as the document's first content line is, so
// that a document indented as a whole (valid YAML) counts and a nested key does not. JSON is
// YAML: a description written as JSON counts as its JSON twin does.
bool sniff_openapi(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  if (sniff_openapi_json(head)) return true;
  std::optional<std::size_t> top_indent;
  return any_line(head_view(head), [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (!top_indent) top_indent = indent;
    if (indent != *top_indent || t.size() < 8) return false;
    return t.starts_with("openapi:") || t.starts_with("swagger:");
  });
}

ConvertResult convert_openapi(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input_under_option(input_path, options, kOpenApiMaxInput, "OpenAPI input",
                                                               "OpenAPI input must be UTF-8: "));
  return convert_openapi_text(text, options, sink);
}

ConvertResult convert_openapi_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  Result<OpenApiSummary> summary = ConvertError::invalid("");
  // A JSON root that is no object (an array, a string) is named as what it is, not scanned
  // as YAML.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (text[first] == '[' || text[first] == '"')) {
    return ConvertError::invalid("OpenAPI root must be a mapping/object");
  }
  if (api_config::starts_as_json_object(text)) {
    const std::uint64_t cap = input_cap(kOpenApiMaxInput, options);
    if (text.size() > cap) return ConvertError::limit(input_cap_message("OpenAPI input", cap));
    Result<JsonValue> root = parse_json_under_budget(text, kOpenApiBudget, "invalid OpenAPI JSON: ");
    if (root) {
      summary = walk_openapi_json(*root);
    } else if (root.error().kind == ErrorKind::InvalidInput) {
      // A flow-style YAML document ({swagger: "2.0", ...}) opens with a brace too: what the
      // JSON reader refuses is read as YAML, and refused with the reader's message when YAML
      // does not read it either.
      summary = scan_openapi_yaml(text, options);
      if (!summary) return std::move(root).error();
    } else {
      return std::move(root).error();
    }
  } else {
    summary = scan_openapi_yaml(text, options);
  }
  if (!summary) return std::move(summary).error();
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"OpenAPI description", 1}});
  if (!summary->summary_text.empty()) {
    blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(summary->summary_text)}});
  }
  Table table;
  table.header = {"Endpoint", "Operation", "Summary", "Responses"};
  table.alignments.assign(4, ColumnAlignment::Left);
  table.rows = std::move(summary->rows);
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  FormatNotice notice(sink, std::string("openapi"), std::string("OpenAPI description"), LabelRule::WhenTitleEmpty,
                      std::string("OpenAPI metadata and operations are rendered inertly; references and servers are "
                                  "not resolved"),
                      summary->notes);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return std::move(summary->notes);
}

}  // namespace lq
