// The "avro" format: Avro schemas and protocols in JSON, one row per schema element. Named
// references are shown as their text and never resolved; nothing is generated or called.
#include "json_data/json_data.hpp"

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::is_object;
using json_data::is_string_equal;
using json_data::parse_rest;

// Whether a parsed value is an Avro schema or protocol by its structure: a record with its
// fields, a protocol with its messages, a protocol's types list or a union holding one.
bool looks_like_avro(const JsonValue& v) {
  if (v.is_object()) {
    if (v.members.empty()) return false;
    // A record's name is not asked for here; the conversion reports a missing one.
    if (is_string_equal(v.member("type"), "record") && is_array(v.member("fields"))) return true;
    const JsonValue* protocol = v.member("protocol");
    if (protocol != nullptr && protocol->is_string() && is_object(v.member("messages"))) return true;
    const JsonValue* types = v.member("types");
    // `is_array` has to answer false for a null pointer, because `types` may be absent and is
    // dereferenced right after.
    if (is_array(types)) {
      for (const JsonValue& t : types->elements) {
        if (looks_like_avro(t)) return true;
      }
    }
    return false;
  }
  // One matching member is enough, so `["null", {record}]` is recognised while `["null",
  // "string"]` is not: a union of bare names could be any JSON array of strings.
  if (v.is_array()) {
    for (const JsonValue& e : v.elements) {
      if (looks_like_avro(e)) return true;
    }
  }
  return false;
}

// The two numbers at the end are repeated in the message texts, so a changed limit needs its
// message changed too.
const JsonWalkLimits kAvroLimits{"Avro JSON nesting exceeds 100 levels", "Avro JSON contains more than 300000 values",
                                 "Avro JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kAvroStamp{
    "avro", "Apache Avro schema",
    "Avro schema and protocol metadata is rendered inertly; defaults, documentation, imports and message execution "
    "are not evaluated"};

// Both caps are also spelled out in the messages of the functions that test them. Depth starts at
// 0 for a root, so depth 100 still passes and 101 fails.
constexpr std::size_t kAvroMaxRows = 200000;
constexpr std::size_t kAvroMaxDepth = 100;

// State of one conversion, handed by reference through the whole walk. `rows` grows in visiting
// order and becomes the page's table; `named` counts record, error, request, enum and fixed
// schemas, and `fields` counts record fields. The counters are final only after the last walk
// call, so the summary lines are built after it.
struct AvroWalk {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t named = 0;
  std::uint64_t fields = 0;
};

// Short text for a type in the detail column: `"long"` gives `long`, `["null","string"]` gives
// `union(2)`, `{"type":"array","items":"int"}` gives `array`, and an absent value gives a dash.
// `walk_avro_schema` also compares this result with the type names to choose its branch, so a
// change of wording here can change how schemas are walked.
std::string json_value_display_text(const JsonValue* v) {
  if (v == nullptr) return std::string(json_data::kEmDash);
  if (v->is_string()) return truncate_text_512(v->string);
  if (v->is_array()) return "union(" + std::to_string(v->elements.size()) + ")";
  if (v->is_object()) {
    const JsonValue* type = v->member("type");
    return type != nullptr && type->is_string() ? truncate_text_512(type->string) : "object";
  }
  return "invalid";
}

// Each row of the walk is added here, which is what makes the row cap hold. The test comes before
// the append: row 200000 is accepted and the next one fails the conversion. Only the path is
// shortened here; kind and detail are stored as given.
Status push_avro_row(AvroWalk& walk, std::string_view path, std::string kind, std::string detail) {
  if (walk.rows.size() >= kAvroMaxRows) return ConvertError::limit("Avro schema rows exceed 200000");
  walk.rows.push_back({truncate_text_512(path), std::move(kind), std::move(detail)});
  return ok_status();
}

// Absent, non-string and empty values all fail, so callers can put the result into paths and
// messages without testing it again. Other contents are not checked, such as whether the text is a
// legal Avro name.
Result<std::string> required_avro_string(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.member(name);
  if (v == nullptr || !v->is_string()) return ConvertError::invalid("Avro schema requires string " + std::string(name));
  if (v->string.empty()) return ConvertError::invalid("Avro schema " + std::string(name) + " must not be empty");
  return v->string;
}

// Declared ahead because records and schemas call each other.
Status walk_avro_schema(const JsonValue& v, const std::string& path, std::size_t depth, AvroWalk& walk);

// Adds the record's own row, then for each field a "field" row followed by the rows of its type. A
// record User at "/" with a field id of type long gives "/" record "name User", "/fields/id" field
// "long" and "/fields/id/type" reference "long". An empty fields array is accepted and leaves just
// the first row; a missing one is an error.
Status walk_avro_record(const JsonValue& v, const std::string& path, const std::string& kind, std::size_t depth,
                        AvroWalk& walk) {
  LQ_ASSIGN_OR_RETURN(const std::string name, required_avro_string(v, "name"));
  json_data::bump(walk.named);
  LQ_TRY(push_avro_row(walk, path, kind, "name " + name));
  const JsonValue* fields = v.member("fields");
  if (fields == nullptr || !fields->is_array()) {
    return ConvertError::invalid("Avro " + kind + " " + name + " requires fields array");
  }
  // Trailing slashes are dropped so that the root path "/" leads to "/fields/id" and not
  // "//fields/id".
  std::string base = path;
  while (!base.empty() && base.back() == '/') base.pop_back();
  for (const JsonValue& field : fields->elements) {
    if (!field.is_object()) return ConvertError::invalid("Avro field in " + name + " must be an object");
    LQ_ASSIGN_OR_RETURN(const std::string field_name, required_avro_string(field, "name"));
    const JsonValue* type = field.member("type");
    if (type == nullptr) return ConvertError::invalid("Avro field " + field_name + " requires type");
    json_data::bump(walk.fields);
    const std::string field_path = base + "/fields/" + field_name;
    LQ_TRY(push_avro_row(walk, field_path, "field", json_value_display_text(type)));
    // The type is walked even when it is a bare name, and one level deeper, so nested records use
    // up the depth allowance.
    LQ_TRY(walk_avro_schema(*type, field_path + "/type", depth + 1, walk));
  }
  return ok_status();
}

// Recursion is bounded: the depth test comes first and the value check has held the
// document to 100 levels.
Status walk_avro_schema(const JsonValue& v, const std::string& path, std::size_t depth, AvroWalk& walk) {
  if (depth > kAvroMaxDepth) return ConvertError::limit("Avro schema nesting exceeds 100 levels");
  // Built-in names such as "int" and names of declared schemas are treated alike; whether the name
  // exists is not looked up.
  if (v.is_string()) return push_avro_row(walk, path, "reference", truncate_text_512(v.string));
  if (v.is_array()) {
    LQ_TRY(push_avro_row(walk, path, "union", std::to_string(v.elements.size()) + " members"));
    // The member's index becomes the path step: a two-member union at "/fields/a/type" is followed
    // by rows at "/fields/a/type/0" and "/fields/a/type/1".
    for (std::size_t i = 0; i < v.elements.size(); ++i) {
      LQ_TRY(walk_avro_schema(v.elements[i], path + "/" + std::to_string(i), depth + 1, walk));
    }
    return ok_status();
  }
  // Numbers, booleans and null end up here and fail the whole conversion.
  if (!v.is_object()) return ConvertError::invalid("Avro schema " + path + " must be a string, object or union array");
  const JsonValue* type = v.member("type");
  if (type == nullptr) return ConvertError::invalid("Avro schema " + path + " requires type");
  const std::string t = json_value_display_text(type);
  if (type->is_array() || type->is_object()) LQ_TRY(walk_avro_schema(*type, path + "/type", depth + 1, walk));
  if (t == "record" || t == "error" || t == "request") return walk_avro_record(v, path, t, depth, walk);
  if (t == "enum") {
    LQ_ASSIGN_OR_RETURN(const std::string name, required_avro_string(v, "name"));
    const JsonValue* symbols = v.member("symbols");
    if (symbols == nullptr || !symbols->is_array()) {
      return ConvertError::invalid("Avro enum " + name + " requires symbols array");
    }
    json_data::bump(walk.named);
    return push_avro_row(walk, path, "enum",
                         "name " + name + "; " + std::to_string(symbols->elements.size()) + " symbols");
  }
  if (t == "fixed") {
    LQ_ASSIGN_OR_RETURN(const std::string name, required_avro_string(v, "name"));
    const JsonValue* size = v.member("size");
    // `unsigned_number` is read below, so the value must have been parsed as that kind. Zero
    // passes.
    if (size == nullptr || !size->is_number() || size->number_kind != JsonValue::NumberKind::Unsigned) {
      return ConvertError::invalid("Avro fixed " + name + " requires unsigned size");
    }
    json_data::bump(walk.named);
    return push_avro_row(walk, path, "fixed", "name " + name + "; " + std::to_string(size->unsigned_number) + " bytes");
  }
  // Both containers hold one inner schema and differ only in the member that carries it. A map of
  // long at "/fields/m/type" gives a "map" row with "long", then a "reference" row at
  // "/fields/m/type/values".
  if (t == "array" || t == "map") {
    const std::string_view member = t == "array" ? "items" : "values";
    const JsonValue* inner = v.member(member);
    if (inner == nullptr) return ConvertError::invalid("Avro " + t + " " + path + " requires " + std::string(member));
    LQ_TRY(push_avro_row(walk, path, t, json_value_display_text(inner)));
    return walk_avro_schema(*inner, path + "/" + std::string(member), depth + 1, walk);
  }
  // Other type names are accepted without a check, so `{"type":"string"}` becomes a "schema" row
  // with the detail "string".
  return push_avro_row(walk, path, "schema", t);
}

// Walks the declared types, then lists the messages, and only then builds the lines, because they
// read the counters the walk has filled. Both "types" and "messages" may be absent and then count
// as 0, but a value of the wrong JSON kind is an error.
Result<std::vector<std::string>> avro_protocol_summary(const JsonValue& root, AvroWalk& walk) {
  LQ_ASSIGN_OR_RETURN(const std::string protocol, required_avro_string(root, "protocol"));
  const std::string namespace_text = json_data::string_or(root, "namespace", json_data::kEmDash);
  const JsonValue* types = root.member("types");
  std::uint64_t declared = 0;
  if (types != nullptr) {
    if (!types->is_array()) return ConvertError::invalid("Avro protocol types must be an array");
    declared = types->elements.size();
    for (const JsonValue& type : types->elements) LQ_TRY(walk_avro_schema(type, "/types", 0, walk));
  }
  std::uint64_t messages = 0;
  if (const JsonValue* list = root.member("messages")) {
    if (!list->is_object()) return ConvertError::invalid("Avro protocol messages must be an object");
    for (const JsonMember& m : list->members) {
      json_data::bump(messages);
      if (!m.value.is_object()) return ConvertError::invalid("Avro message " + m.name + " must be an object");
      // A message's parameters and errors are only counted and its response is shown as text, so
      // they add nothing to the schema and field counters. Two parameters, a string response and
      // one error read "request 2; response string; errors 1".
      LQ_TRY(push_avro_row(walk, "/messages/" + m.name, "message",
                           "request " + std::to_string(json_data::array_length(m.value, "request")) + "; response " +
                               json_value_display_text(m.value.member("response")) + "; errors " +
                               std::to_string(json_data::array_length(m.value, "errors"))));
    }
  }
  return std::vector<std::string>{
      "Protocol: " + truncate_text_512(protocol),     "Namespace: " + truncate_text_512(namespace_text),
      "Named schemas: " + std::to_string(walk.named), "Fields: " + std::to_string(walk.fields),
      "Messages: " + std::to_string(messages),        "Declared types: " + std::to_string(declared)};
}

}  // namespace

bool sniff_avro(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{') && !h.rest_starts_with('[')) return false;
  // Once the head parses, its structure alone decides. The text search below serves heads that do
  // not parse, such as one cut off in the middle of a larger document.
  if (const auto v = parse_rest(h)) return looks_like_avro(*v);
  if (h.has("\"protocol\"")) return true;
  // Both names are required, with their quotes, since "type" alone is common in other JSON.
  return h.has("\"fields\"") && h.has("\"type\"");
}

ConvertResult convert_avro(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "Avro JSON schema input",
                                                "Avro JSON must be UTF-8 JSON: ", kAvroLimits, "invalid Avro JSON: "));
  AvroWalk walk;
  std::vector<std::string> lines;
  if (root.is_array()) {
    // A root array is walked member by member, so it gets no "union" row of its own; its members
    // sit at "/0", "/1" and so on, each starting at depth 0.
    for (std::size_t i = 0; i < root.elements.size(); ++i) {
      LQ_TRY(walk_avro_schema(root.elements[i], "/" + std::to_string(i), 0, walk));
    }
    lines = {"Root union members: " + std::to_string(root.elements.size()),
             "Named schemas: " + std::to_string(walk.named), "Fields: " + std::to_string(walk.fields)};
  } else if (root.is_object() && root.has_member("protocol")) {
    // Protocols are tried before plain schemas because a protocol object need not have a "type",
    // which `walk_avro_schema` would demand.
    LQ_ASSIGN_OR_RETURN(lines, avro_protocol_summary(root, walk));
  } else if (root.is_object()) {
    LQ_TRY(walk_avro_schema(root, "/", 0, walk));
    const JsonValue* name = root.member("name");
    const std::string schema_name = name != nullptr && name->is_string() ? name->string : "(anonymous)";
    lines = {"Root schema: " + truncate_text_512(schema_name), "Named schemas: " + std::to_string(walk.named),
             "Fields: " + std::to_string(walk.fields)};
  } else {
    return ConvertError::invalid("Avro JSON root must be a schema object, protocol or union array");
  }
  // Reached with no rows by an empty root array or a protocol without types and messages; a schema
  // object that was walked successfully has added at least one row.
  if (walk.rows.empty()) walk.rows.push_back({"/", "schema", "(no fields)"});
  Warnings warnings = {
      "Avro defaults, docs, aliases, logical-type semantics, field values, imports and protocol messages remain "
      "inert; no code generation, deserialization, RPC or external resource access occurs",
      "Avro JSON is bounded by input size, nesting depth, value count, schema-row count and string length; named "
      "references are shown as type text and are not resolved"};
  std::vector<DocumentBlock> blocks =
      summary_kit::summary_blocks("Apache Avro schema", lines, {"Path", "Kind", "Type / detail"}, std::move(walk.rows));
  return json_data::render_stamped(std::move(blocks), kAvroStamp, std::move(warnings), sink, options);
}

}  // namespace lq
