// The "jsonschema" format: JSON Schema documents, in JSON or YAML, as a metadata paragraph and
// a Path/Details table of schema nodes. JSON is walked as a value (properties, items,
// definitions and the combinators, in pre-order); YAML passes the loader as a gate and its
// properties are read line by line by relative indentation, a block scalar as its text.
// Nothing is evaluated: references stay text, patterns are never compiled, formats never
// checked.
#include "api_config/api_config.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "api_config/internal.hpp"
#include "api_config/yaml_loader.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/json_prefix.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

using api_config::has_leading_white_space;
using api_config::head_is_utf8;

// Every JSON Schema input is read under the first limit. The second bounds YAML text further,
// measured in bytes against text.size(). The row and depth limits are repeated as numbers in the
// error texts of walk_schema_node, so a changed limit needs its message changed too.
constexpr std::uint64_t kSchemaMaxInput = 67108864;
constexpr std::size_t kSchemaMaxYaml = 16777216;
constexpr std::size_t kSchemaMaxRows = 200000;
constexpr std::size_t kSchemaMaxDepth = 100;

// One schema node as display text, filled by both the JSON walk and the YAML scan. Details and
// constraints may be empty, and build_schema_table then leaves out their separators.
struct SchemaRow {
  std::string path, type, details, constraints;
};

// What both readers hand to convert_jsonschema_text. An empty metadata string means its line is
// left out of the paragraph, and has_refs only decides whether the reference warning is added.
struct SchemaDocument {
  std::string dialect, id, title, description;
  std::vector<SchemaRow> rows;
  bool has_refs = false;
};

// Scalars are shown as they are, while arrays and objects shrink to their size, so a large
// "default" or an "additionalProperties" schema cannot flood the cell. For example, a default of
// [1, 2, 3] reads "[3 item(s)]".
std::string constraint_value(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return v.boolean ? "true" : "false";
    case JsonValue::Kind::Number: return api_config::json_number_text(v);
    case JsonValue::Kind::String: return truncate_text_2mib(v.string);
    case JsonValue::Kind::Array: return "[" + std::to_string(v.elements.size()) + " item(s)]";
    case JsonValue::Kind::Object: return "{" + std::to_string(v.members.size()) + " key(s)}";
  }
  return {};
}

// A string "type" wins. Otherwise the word is inferred from the keywords present, and their order
// matters: a node with both "properties" and "$ref" reads as "object". A "type" that is an array
// is no string, so {"type": ["string", "null"]} ends up as "schema".
std::string node_type_word(const JsonValue& node) {
  if (const std::string* t = api_config::string_member(node, "type")) return *t;
  if (node.has_member("properties")) return "object";
  if (node.has_member("items")) return "array";
  if (node.has_member("$ref")) return "$ref";
  return "schema";
}

std::string node_details(const JsonValue& node) {
  std::vector<std::string> details;
  if (const std::string* s = api_config::string_member(node, "title"))
    details.push_back("title: " + truncate_text_2mib(*s));
  if (const std::string* s = api_config::string_member(node, "description")) {
    details.push_back("description: " + truncate_text_2mib(*s));
  }
  if (const std::string* s = api_config::string_member(node, "format")) details.push_back("format: " + *s);
  if (const std::string* s = api_config::string_member(node, "$ref"))
    details.push_back("$ref: " + truncate_text_2mib(*s));
  // Only the number of entries is shown, so "required": ["id", "name"] becomes "required: 2". An
  // empty list adds nothing.
  for (const std::string_view key : {std::string_view("required"), std::string_view("enum")}) {
    if (const JsonValue* list = api_config::array_member(node, key); list != nullptr && !list->elements.empty()) {
      details.push_back(std::string(key) + ": " + std::to_string(list->elements.size()));
    }
  }
  return api_config::join_texts(details, "; ");
}

std::string node_constraints(const JsonValue& node) {
  // The order of this table is the order of the output, whatever order the document uses:
  // {"maxLength": 10, "minLength": 1} gives "minLength=1, maxLength=10". The array size must
  // follow when a keyword is added.
  static constexpr std::array<std::string_view, 16> kKeywords = {
      "const",       "default",          "minLength",        "maxLength",           "pattern",  "minimum",
      "maximum",     "exclusiveMinimum", "exclusiveMaximum", "multipleOf",          "minItems", "maxItems",
      "uniqueItems", "minProperties",    "maxProperties",    "additionalProperties"};
  std::vector<std::string> entries;
  for (const std::string_view key : kKeywords) {
    // Presence is what counts here, so a keyword whose value is null or false is still listed, as
    // in "uniqueItems=false".
    if (const JsonValue* v = node.member(key)) entries.push_back(std::string(key) + "=" + constraint_value(*v));
  }
  return truncate_text_2mib(api_config::join_texts(entries, ", "));
}

// The walk keeps its own stack of pending nodes, so rows come out in pre-order without
// recursion; the depth is checked for every node as it is visited.
Status walk_schema_node(const JsonValue& root, std::vector<SchemaRow>& rows) {
  // The node pointer borrows from the root value, which therefore has to outlive the walk. The
  // path is owned, because each child builds its own from its parent's.
  struct Pending {
    const JsonValue* node;
    std::string path;
    std::size_t depth;
  };
  std::vector<Pending> stack;
  stack.push_back(Pending{&root, "$", 0});
  while (!stack.empty()) {
    // The entry is moved out before the pop, since the slot is gone afterwards and later pushes
    // may reallocate the stack. The node reference taken below points into the JSON tree, not into
    // the stack, so it stays valid.
    Pending item = std::move(stack.back());
    stack.pop_back();
    // The root has depth 0, so depth 100 still passes and 101 fails. Both limits end the whole
    // walk with an error instead of returning a shortened table.
    if (item.depth > kSchemaMaxDepth) return ConvertError::limit("JSON Schema nesting exceeds 100 levels");
    if (rows.size() >= kSchemaMaxRows) return ConvertError::limit("JSON Schema preview exceeds 200000 schema nodes");
    const JsonValue& node = *item.node;
    // Boolean schemas such as "additionalItems": true style values have no keywords to show. A
    // pending value that is no object, for instance an "items" given as an array, gets no row and
    // is not descended into.
    if (!node.is_object()) continue;
    rows.push_back(
        SchemaRow{truncate_text_2mib(item.path), node_type_word(node), node_details(node), node_constraints(node)});
    // Children are gathered in reading order first: properties, then items, then definitions, then
    // combinators. They are put on the stack only once the list is complete, so that it can be
    // reversed.
    std::vector<Pending> children;
    const std::size_t depth = item.depth + 1;
    if (const JsonValue* props = api_config::object_member(node, "properties")) {
      for (const JsonMember& m : props->members)
        children.push_back(Pending{&m.value, member_path(item.path, m.name), depth});
    }
    // Array items add "[]" to the path of their parent, so the items of the root are "$[]".
    if (const JsonValue* items = node.member("items")) children.push_back(Pending{items, item.path + "[]", depth});
    for (const std::string_view key : {std::string_view("$defs"), std::string_view("definitions")}) {
      if (const JsonValue* defs = api_config::object_member(node, key)) {
        for (const JsonMember& m : defs->members) {
          // The "#" sets definitions apart from real data paths: "Address" under the root's
          // "$defs" becomes "$#$defs/Address".
          children.push_back(Pending{&m.value, item.path + "#" + std::string(key) + "/" + m.name, depth});
        }
      }
    }
    for (const std::string_view key : {std::string_view("allOf"), std::string_view("anyOf"), std::string_view("oneOf"),
                                       std::string_view("prefixItems")}) {
      if (const JsonValue* list = api_config::array_member(node, key)) {
        for (std::size_t i = 0; i < list->elements.size(); ++i) {
          // Branches have no names, so the index keeps siblings distinct: the second "anyOf"
          // branch of the root is "$#anyOf[1]".
          children.push_back(
              Pending{&list->elements[i], item.path + "#" + std::string(key) + "[" + std::to_string(i) + "]", depth});
        }
      }
    }
    // The stack gives back the last entry first, so the children go on in reverse. With children
    // A, B, C the pushes are C, B, A; A is popped next, and its whole subtree is finished before B
    // is reached.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(std::move(*it));
  }
  return ok_status();
}

Result<SchemaDocument> read_schema_json(std::string_view text) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root,
                      parse_json_under_budget(text, kJsonSchemaBudget, "invalid JSON Schema JSON: "));
  // The shape test and the metadata below need named members, so arrays and scalars are refused
  // here, even though a bare true or false is valid JSON.
  if (!root.is_object()) return ConvertError::invalid("JSON Schema root must be an object");
  SchemaDocument doc;
  if (const std::string* s = api_config::string_member(root, "$schema")) doc.dialect = *s;
  if (const std::string* s = api_config::string_member(root, "$id")) doc.id = *s;
  if (const std::string* s = api_config::string_member(root, "title")) doc.title = *s;
  if (const std::string* s = api_config::string_member(root, "description")) doc.description = *s;
  // Any one of the structural keywords is enough, but "title" and "type" count only together:
  // {"title": "Port", "type": "integer"} is accepted and {"type": "integer"} alone is refused.
  // Only presence is tested, not the kind of the value.
  const bool shape = root.has_member("$schema") || root.has_member("$defs") || root.has_member("definitions") ||
                     root.has_member("properties") || (root.has_member("title") && root.has_member("type"));
  if (!shape) return ConvertError::invalid("JSON document does not have a JSON Schema dialect or schema shape");
  LQ_TRY(walk_schema_node(root, doc.rows));
  // The check gets the whole root rather than the collected rows, because a reference may sit
  // under a keyword the walk does not enter, such as "not".
  doc.has_refs = api_config::json_contains_ref(root);
  return doc;
}

// The line scan of a YAML schema: a property is a key one level under a "properties" line,
// and the lines deeper than it feed its row. Levels come from relative indentation, so a
// four-space file reads as its two-space twin.
class SchemaYamlScan {
 public:
  void line(const api_config::YamlKeyLine& l) {
    // Filler is dropped first, so it neither affects the indentation levels nor reaches the
    // front() call below.
    if (api_config::is_yaml_filler_line(l.t)) return;
    // The level is computed before lines without a colon are dropped, so that those lines still
    // take part in the tracking of indentation.
    const std::size_t level = levels_.level(l.indent, l.t.front() == '-');
    if (!l.has_colon) return;
    // A top-level key closes whatever property was open and ends the "properties" block. The flag
    // is set again just below if the key is itself "properties".
    if (level == 0) {
      flush();
      in_properties_ = false;
      if (l.key == "$id") doc_.id = l.value;
      if (l.key == "type") root_type_ = l.value;
      if (l.key == "title") doc_.title = l.value;
      if (l.key == "$schema") doc_.dialect = l.value;
      if (l.key == "description") doc_.description = l.value;
      if (l.key == "properties") {
        in_properties_ = true;
        properties_level_ = 0;
      }
      return;
    }
    if (l.key == "properties") {
      in_properties_ = true;
      flush();
      properties_level_ = level;
    } else if (in_properties_ && level == properties_level_ + 1) {
      // A new property name finishes the one before it, so flush has to run before path_ is
      // replaced. With "properties:" at level 0, "name:" at level 1 and "type: string" and
      // "minLength: 1" at level 2, the next flush writes the row "$.name", "string" with the
      // constraint "minLength=1".
      flush();
      path_ = "$." + l.key;
    } else if (in_properties_ && !path_.empty() && level > properties_level_ + 1) {
      if (l.key == "type") {
        type_ = l.value;
      } else if (l.key == "title" || l.key == "format" || l.key == "description") {
        // A block scalar's final line break does not end the cell's line.
        details_.push_back(l.key + ": " + truncate_text_2mib(trim_unicode_white_space(l.value)));
      } else {
        // Every other key found below the property is kept as key=value text, without a keyword
        // table like the one node_constraints uses for JSON.
        constraints_.push_back(l.key + "=" + truncate_text_2mib(l.value));
      }
    } else if (path_.empty() && level == 1) {
      if (l.key == "description") doc_.description = l.value;
      if (l.key == "title") doc_.title = l.value;
      if (l.key == "type") root_type_ = l.value;
    }
  }

  // Called once, after the last line. The first flush is needed because no later key arrives to
  // close the last property.
  SchemaDocument finish(std::string_view text) {
    flush();
    // The root row is built last and inserted in front, since the title or type may follow the
    // "properties" block in the text. Without a root type it reads "schema".
    doc_.rows.insert(doc_.rows.begin(), SchemaRow{"$", root_type_.empty() ? "schema" : root_type_,
                                                  "title: " + truncate_text_2mib(doc_.title), ""});
    doc_.has_refs = text.find("$ref:") != std::string_view::npos;
    // doc_ is a member, so a plain return would copy it. The move leaves the scan spent, and it
    // must not be used again.
    return std::move(doc_);
  }

 private:
  void flush() {
    // An empty path means no property is open, so flush can be called at any boundary, even twice
    // in a row, without adding a blank row.
    if (path_.empty()) return;
    if (doc_.rows.size() < kSchemaMaxRows) {
      doc_.rows.push_back(SchemaRow{truncate_text_2mib(path_), type_.empty() ? "schema" : type_,
                                    api_config::join_texts(details_, "; "),
                                    api_config::join_texts(constraints_, ", ")});
    }
    // The clearing is not tied to storing the row: leftover type or constraint text would
    // otherwise be attributed to the next property.
    path_.clear();
    type_.clear();
    details_.clear();
    constraints_.clear();
  }

  IndentLevels levels_;
  SchemaDocument doc_;
  std::string root_type_;
  bool in_properties_ = false;
  std::size_t properties_level_ = 0;
  std::string path_, type_;
  std::vector<std::string> details_, constraints_;
};

Result<SchemaDocument> read_schema_yaml(std::string_view text, const ConvertOptions& options) {
  const std::uint64_t cap = input_cap(kSchemaMaxYaml, options);
  // The size is tested before the loader sees the text, so an oversized document costs no parsing.
  if (text.size() > cap) return ConvertError::limit(input_cap_message("JSON Schema YAML", cap));
  // The line scan has no errors of its own, so text that is refused as YAML has to be stopped
  // here, before scanning.
  LQ_TRY(check_yaml_document(text, options));
  SchemaYamlScan scan;
  api_config::YamlKeyLineReader lines(text);
  while (const std::optional<api_config::YamlKeyLine> line = lines.next()) scan.line(*line);
  return scan.finish(text);
}

// The rows are taken by value so that their paths can be moved into the table instead of copied.
Table build_schema_table(std::vector<SchemaRow> rows) {
  Table table;
  table.header = {"Path", "Details"};
  table.alignments.assign(2, ColumnAlignment::Left);
  table.rows.reserve(rows.size());
  for (SchemaRow& row : rows) {
    // The type comes first, so it stays visible when the cell is cut to 80 characters. A typical
    // cell is "type: string; title: Name; minLength=1". The path is not cut here.
    std::string details = "type: " + row.type;
    if (!row.details.empty()) details += "; " + row.details;
    if (!row.constraints.empty()) details += "; " + row.constraints;
    table.rows.push_back({std::move(row.path), truncate_text_chars(details, 80)});
  }
  return table;
}

}  // namespace

bool sniff_jsonschema(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // An API description holds schemas under "definitions" or "components" and has a
  // title, but its "openapi" or "swagger" key makes it the API description.
  if (sniff_openapi_json(head)) return false;
  // The members of the root object decide, so a GeoJSON feed whose features carry
  // "properties" and whose "metadata" carries a "title" is no schema.
  const std::vector<std::string_view> keys = json_top_level_keys(h.rest());
  const auto has_key = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  // "$schema" must be a key of the root object, but the text that confirms the dialect may stand
  // anywhere in the head.
  const bool dialect = has_key("$schema") && (h.has("json-schema.org") || h.has("draft-"));
  // The structural keywords are common words in other JSON, so a top-level "title" is required
  // beside them.
  const bool shape = (has_key("properties") || has_key("$defs") || has_key("definitions")) && has_key("title");
  return dialect || shape;
}

bool sniff_jsonschema_yaml(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  const std::string_view text = head_view(head);
  // Only unindented lines count, so a "$schema:" nested in some other YAML document does not
  // decide the format.
  const bool dialect_line = any_line(text, [](std::string_view line) {
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.starts_with("$schema:") && contains(t, "json-schema.org");
  });
  if (dialect_line) return true;
  const bool shape_line = any_line(text, [](std::string_view line) {
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.starts_with("properties:") || t.starts_with("$defs:");
  });
  if (!shape_line) return false;
  // Unlike the two tests above, this one accepts "type:" at any indentation, since it usually
  // belongs to a property further in. It only backs up the top-level key already found.
  return any_line(text, [](std::string_view line) { return skip_unicode_white_space(line).starts_with("type:"); });
}

ConvertResult convert_jsonschema(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, api_config::read_utf8_input_under_option(
                                                  input_path, options, kSchemaMaxInput, "JSON Schema input",
                                                  "JSON Schema input must be UTF-8: "));
  return convert_jsonschema_text(text, options, sink);
}

ConvertResult convert_jsonschema_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // The opening of the text picks the reader, and the choice is final: JSON that fails to parse
  // reports its error and is not tried again as YAML.
  Result<SchemaDocument> doc =
      api_config::starts_as_json_object(text) ? read_schema_json(text) : read_schema_yaml(text, options);
  if (!doc) return std::move(doc).error();
  std::vector<std::string> lines;
  if (!doc->dialect.empty()) lines.push_back("Dialect: " + truncate_text_2mib(doc->dialect));
  if (!doc->id.empty()) lines.push_back("ID: " + truncate_text_2mib(doc->id));
  if (!doc->title.empty()) lines.push_back("Title: " + doc->title);
  if (!doc->description.empty()) lines.push_back("Description: " + truncate_text_2mib(doc->description));
  // Keeps the metadata paragraph from being empty when the schema names nothing about itself.
  if (lines.empty()) lines.emplace_back("Schema metadata: (none)");
  Warnings warnings = {
      "JSON Schema `$ref`, `$id`, URI values, regular-expression patterns, examples, and format "
      "annotations are displayed inertly and are never resolved, fetched, executed, or evaluated"};
  // The warning list has to be complete before the notice below is built from it.
  if (doc->has_refs) warnings.emplace_back("JSON Schema reference(s) were retained as text and not resolved");
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"JSON Schema", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{api_config::join_texts(lines, "\n")}});
  // This takes the rows out of doc, so nothing after it may read them.
  blocks.push_back(DocumentBlock{DocumentBlock::Table{build_schema_table(std::move(doc->rows)), true}});
  FormatNotice notice(sink, std::string("jsonschema"), std::string("JSON Schema"), LabelRule::WhenTitleEmpty,
                      std::string("JSON Schema structure is rendered inertly; references and validation semantics are "
                                  "not evaluated"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
