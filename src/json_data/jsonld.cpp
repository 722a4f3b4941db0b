// The "jsonld" format: JSON-LD documents as a table of statements (subject, predicate,
// object, and the graph when named graphs are used), read as written: contexts are not
// fetched or applied, terms not expanded, imports not resolved.
#include "json_data/json_data.hpp"

#include <algorithm>
#include <string>

#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;

constexpr std::uint64_t kJsonLdMaxInput = 67108864;
constexpr std::size_t kJsonLdMaxDepth = 100;
// Counts the values visited by the statement walk, not those in the file: scalar items of an
// @list, for example, are not charged.
constexpr std::uint64_t kJsonLdMaxValues = 200000;
constexpr std::size_t kJsonLdMaxStatements = 200000;
// Bounds the summed bytes of all table cells, measured after each cell has been cut.
constexpr std::uint64_t kJsonLdMaxText = 67108864;
constexpr std::size_t kJsonLdCellChars = 512;

// Used on the raw text before it is parsed; the walk afterwards keeps its own depth and value
// counts in JsonLdState.
const JsonWalkLimits kJsonLdNesting{"JSON-LD nesting exceeds 100 levels", "", "", 200000, 2097152};

using Graph = std::optional<std::string>;

// Passed by reference through the whole walk, so the caps hold for the document and not for one
// node. Rows have three cells until a named graph is met and four from then on; convert_jsonld
// evens them out at the end.
struct JsonLdState {
  std::vector<std::vector<std::string>> statements;
  Warnings notes;
  std::uint64_t values = 0;
  std::uint64_t text_bytes = 0;
  // Also the source of the labels, so it must only grow: the first blank node is "_:b1".
  std::uint64_t blank_nodes = 0;
  std::uint64_t contexts = 0;
  std::uint64_t remote_contexts = 0;
  std::uint64_t imports = 0;
  // Once set it is never cleared, and it decides whether the table has a Graph column.
  bool named_graph = false;
};

// Adds a note once; a repeated text is dropped, so a construct met in many nodes is reported one
// time.
void push_jsonld_note(JsonLdState& state, std::string note) {
  for (const std::string& earlier : state.notes) {
    if (earlier == note) return;
  }
  state.notes.push_back(std::move(note));
}

std::string cut_cell(std::string_view text) { return std::string(json_data::first_chars(text, kJsonLdCellChars)); }

// null, booleans, strings and numbers (in the JSON writer's form) have a scalar text; arrays
// and objects have none.
std::optional<std::string> jsonld_scalar_text(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: return std::string("null");
    case JsonValue::Kind::Boolean: return std::string(v.boolean ? "true" : "false");
    case JsonValue::Kind::String: return v.string;
    case JsonValue::Kind::Number: return summary_kit::json_number_text(v);
    default: return std::nullopt;
  }
}

// Gives nothing both when the member is absent and when it is an array or object, so callers fall
// through to their next case in either event.
std::optional<std::string> member_scalar(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.member(name);
  return v == nullptr ? std::nullopt : jsonld_scalar_text(*v);
}

// Names beginning with "@" are keywords and never become predicates. The empty name is tested
// first because front() needs at least one character.
bool is_property_name(std::string_view name) { return name.empty() || name.front() != '@'; }

// Tells a bare reference such as {"@id": "x"} from a node that has statements of its own.
bool has_property(const JsonValue& object) {
  for (const JsonMember& m : object.members) {
    if (is_property_name(m.name)) return true;
  }
  return false;
}

// Every call uses up a label, so call it once for a node and hand the result on.
std::string new_blank_node(JsonLdState& state) {
  bump(state.blank_nodes);
  return "_:b" + std::to_string(state.blank_nodes);
}

// Charges one visited value against the shared budget; depth 100 and value 200000 still pass. The
// depth is that of the walk: a property value of the root node is at 1, and a value inside a node
// embedded there is at 3, since entering the node and entering its value each add one.
Status count_jsonld_value(std::size_t depth, JsonLdState& state) {
  if (depth > kJsonLdMaxDepth) return ConvertError::limit("JSON-LD nesting exceeds 100 levels");
  bump(state.values);
  if (state.values > kJsonLdMaxValues) return ConvertError::limit("JSON-LD contains more than 200000 values");
  return ok_status();
}

// Adds one row, or fails without changing the row list or the byte total. Cells are cut before
// they are measured, so a very long literal costs only its shown part.
Status push_jsonld_statement(JsonLdState& state, std::string_view subject, std::string_view predicate,
                             std::string_view object, const Graph& graph) {
  if (state.statements.size() >= kJsonLdMaxStatements) {
    return ConvertError::limit("JSON-LD exceeds 200000 statements");
  }
  std::vector<std::string> row = {cut_cell(subject), cut_cell(predicate), cut_cell(object)};
  if (graph) {
    state.named_graph = true;
    row.push_back(cut_cell(*graph));
  } else if (state.named_graph) {
    // A row outside any named graph, added after one was seen, needs an empty fourth cell to match
    // the others.
    row.emplace_back();
  }
  // Summed in a copy that is stored only when the row fits.
  std::uint64_t bytes = state.text_bytes;
  for (const std::string& cell : row) bump(bytes, cell.size());
  if (bytes > kJsonLdMaxText) return ConvertError::limit("JSON-LD rendered text exceeds 67108864 bytes");
  state.text_bytes = bytes;
  state.statements.push_back(std::move(row));
  return ok_status();
}

// The entries of a value that may be a list: its elements, or the value itself.
template <class Visit>
Status for_each_entry(const JsonValue& v, Visit&& visit) {
  // Unpacks one level only: an array inside the array reaches visit as it is. An empty array
  // visits nothing and succeeds, and the first failing visit ends the loop.
  if (v.is_array()) {
    for (const JsonValue& e : v.elements) LQ_TRY(visit(e));
    return ok_status();
  }
  return visit(v);
}

// `label` names an embedded node that has no @id: the blank node label its referrer shows, so
// the node's own statements carry the same subject.
Status emit_jsonld_node_statements(const JsonValue& node, const Graph& graph, std::size_t depth, JsonLdState& state,
                                   const std::string* label = nullptr);

// Returns the text for an Object cell and, as a side effect, adds the statements of a node
// embedded in that place. The order of the cases matters: an object with @id is taken as a node
// even if it also has @value or @list. It and emit_jsonld_node_statements call each other, and the
// depth they pass along bounds the recursion.
Result<std::string> jsonld_object_text(const JsonValue& v, std::size_t depth, const Graph& graph, JsonLdState& state) {
  LQ_TRY(count_jsonld_value(depth, state));
  if (!v.is_object()) return cut_cell(jsonld_scalar_text(v).value_or(std::string()));
  // An empty object is a node without statements: it gets a label and adds no rows.
  if (v.members.empty()) return new_blank_node(state);
  if (std::optional<std::string> id = member_scalar(v, "@id")) {
    // A bare reference adds no rows; an embedded node with properties is listed under its own @id,
    // which is also the text returned.
    if (has_property(v)) LQ_TRY(emit_jsonld_node_statements(v, graph, depth + 1, state));
    return *id;
  }
  // Language and type are appended to the literal, in that order: the value "5" with type
  // "xsd:integer" becomes "5 ^^ xsd:integer", and "chat" with language "fr" becomes "chat @fr".
  if (v.has_member("@value")) {
    std::string text = member_scalar(v, "@value").value_or(std::string());
    if (std::optional<std::string> language = member_scalar(v, "@language")) text += " @" + *language;
    if (std::optional<std::string> type = member_scalar(v, "@type")) text += " ^^ " + *type;
    return cut_cell(text);
  }
  if (const JsonValue* list = v.member("@list")) {
    // A list fills a single cell, such as "[a, b]". Object items go through this function again
    // and may add rows of their own; other items are written directly. Each item is cut and then
    // the joined text is cut again, so a long list can lose its closing bracket.
    std::string text = "[";
    bool first = true;
    LQ_TRY(for_each_entry(*list, [&](const JsonValue& item) -> Status {
      std::string item_text;
      if (item.is_object()) {
        LQ_ASSIGN_OR_RETURN(item_text, jsonld_object_text(item, depth + 1, graph, state));
      } else {
        item_text = jsonld_scalar_text(item).value_or(std::string());
      }
      if (!first) text += ", ";
      first = false;
      text += cut_cell(item_text);
      return ok_status();
    }));
    text += ']';
    return cut_cell(text);
  }
  // The label is made before the node is listed and passed down, so that the embedded rows and the
  // referring row agree. With {"knows": {"name": "Bo"}} the rows are "_:b2 name Bo" and then "_:b1
  // knows _:b2".
  std::string label = new_blank_node(state);
  LQ_TRY(emit_jsonld_node_statements(v, graph, depth + 1, state, &label));
  return label;
}

Status emit_jsonld_node_statements(const JsonValue& node, const Graph& graph, std::size_t depth, JsonLdState& state,
                                   const std::string* label) {
  // A node holding nothing but these keys, or no keys at all, has no statement to show. Returning
  // before the subject is chosen keeps it from using up a blank node label.
  bool only_structural = true;
  for (const JsonMember& m : node.members) {
    if (m.name != "@graph" && m.name != "@index" && m.name != "@included" && m.name != "@context" &&
        m.name != "@reverse") {
      only_structural = false;
    }
  }
  if (only_structural) return ok_status();
  std::string subject;
  // The subject is the node's own @id, else the label its referrer already shows, else a fresh
  // blank node for an unnamed top-level node.
  if (std::optional<std::string> id = member_scalar(node, "@id")) {
    subject = std::move(*id);
  } else if (label != nullptr) {
    subject = *label;
  } else {
    subject = new_blank_node(state);
  }
  // Types are listed ahead of the other properties wherever the key stands, with one row for each
  // entry of an array.
  if (const JsonValue* type = node.member("@type")) {
    LQ_TRY(for_each_entry(*type, [&](const JsonValue& entry) {
      return push_jsonld_statement(state, subject, "@type", jsonld_scalar_text(entry).value_or(std::string()), graph);
    }));
  }
  if (node.has_member("@reverse")) push_jsonld_note(state, "JSON-LD @reverse properties were omitted from the preview");
  for (const JsonMember& m : node.members) {
    if (!is_property_name(m.name)) continue;
    // Each array element becomes its own statement: "knows": ["a", "b"] gives two rows with the
    // same subject and predicate.
    LQ_TRY(for_each_entry(m.value, [&](const JsonValue& value) -> Status {
      // Must run before the push, as it yields the object text; the rows of an embedded node
      // therefore stand above the row that refers to it.
      LQ_ASSIGN_OR_RETURN(const std::string object, jsonld_object_text(value, depth + 1, graph, state));
      return push_jsonld_statement(state, subject, m.name, object, graph);
    }));
  }
  return ok_status();
}

// Descends through arrays, @included and @graph until it reaches nodes, carrying the name of the
// enclosing graph. Only the objects visited here have their @context counted.
Status walk_jsonld_top_level(const JsonValue& v, const Graph& graph, std::size_t depth, JsonLdState& state) {
  LQ_TRY(count_jsonld_value(depth, state));
  if (v.is_array()) {
    for (const JsonValue& e : v.elements) LQ_TRY(walk_jsonld_top_level(e, graph, depth + 1, state));
    return ok_status();
  }
  if (!v.is_object()) {
    push_jsonld_note(state, "JSON-LD top-level scalar value was omitted");
    return ok_status();
  }
  if (const JsonValue* context = v.member("@context")) {
    // Counted once for each object, while the remote and import counts go by entry: an array of
    // one web address and one object with @import adds 1 to each of the three counters.
    bump(state.contexts);
    (void)for_each_entry(*context, [&](const JsonValue& entry) {
      if (entry.is_string() && (entry.string.starts_with("http://") || entry.string.starts_with("https://"))) {
        bump(state.remote_contexts);
      } else if (entry.is_object() && entry.has_member("@import")) {
        bump(state.imports);
      }
      return ok_status();
    });
  }
  if (const JsonValue* included = v.member("@included"))
    LQ_TRY(walk_jsonld_top_level(*included, graph, depth + 1, state));
  if (const JsonValue* inner = v.member("@graph")) {
    // The @id of the object holding @graph names that graph; without one, the contents stay in the
    // enclosing graph, if there is any.
    Graph name = member_scalar(v, "@id");
    if (!name) name = graph;
    // Set here as well as when a row is added, so the Graph column appears even if the named graph
    // yields no rows.
    if (name) state.named_graph = true;
    LQ_TRY(walk_jsonld_top_level(*inner, name, depth + 1, state));
    // The container's own properties belong to the outer graph, hence graph and not name. They
    // follow the rows of the contents.
    if (has_property(v)) LQ_TRY(emit_jsonld_node_statements(v, graph, depth, state));
    return ok_status();
  }
  return emit_jsonld_node_statements(v, graph, depth, state);
}

}  // namespace

bool sniff_jsonld(HeadBytes head) {
  const std::string text = head_text(head);
  // JSON-LD is JSON: a script that builds a context in its code holds the same keys.
  if (!sniff_json(head)) return false;
  // "@context" alone is not enough; one more JSON-LD keyword must appear in the head.
  return contains(text, "\"@context\"") &&
         (contains(text, "\"@graph\"") || contains(text, "\"@id\"") || contains(text, "\"@type\""));
}

ConvertResult convert_jsonld(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      summary_kit::read_utf8_input(input_path, options, kJsonLdMaxInput, "JSON-LD input",
                                                   "JSON-LD input must be UTF-8: "));
  // Nesting is checked on the text first, so too deep an input is refused before parse_json sees
  // it.
  LQ_TRY(prescan_json_nesting(text, kJsonLdNesting));
  JsonParseResult parsed = parse_json(text);
  if (!parsed.value) return ConvertError::invalid("invalid JSON-LD input: " + parsed.error);
  JsonLdState state;
  LQ_TRY(walk_jsonld_top_level(*parsed.value, std::nullopt, 0, state));
  // The totals are final only after the walk, so these notes are made here and not during it.
  if (state.contexts != 0) {
    push_jsonld_note(state, "JSON-LD @context was retained as compact terms without namespace expansion (" +
                                std::to_string(state.contexts) + ")");
  }
  if (state.remote_contexts != 0) {
    push_jsonld_note(state,
                     std::to_string(state.remote_contexts) + " remote JSON-LD context reference(s) were not fetched");
  }
  if (state.imports != 0) {
    push_jsonld_note(state, std::to_string(state.imports) + " JSON-LD @import directive(s) were not resolved");
  }
  if (state.named_graph) {
    // Rows added before the first named graph have three cells; this gives them an empty fourth
    // and leaves the others as they are.
    for (std::vector<std::string>& row : state.statements) row.resize(4);
  }
  // Reached, for example, by a document that holds only a @context or only scalars.
  if (state.statements.empty()) {
    return ConvertError::invalid("JSON-LD input contains no renderable node statements");
  }
  Table table;
  table.header = {"Subject", "Predicate", "Object"};
  // Must follow the same flag as the resize above, or header and rows would differ in width.
  if (state.named_graph) table.header.emplace_back("Graph");
  table.alignments.assign(table.header.size(), ColumnAlignment::Left);
  table.rows = std::move(state.statements);
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"JSON-LD statements", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, state.notes);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  // The notes are moved out only after rendering, because the notice was built from them. The
  // returned list is sorted so that unique, which compares neighbours, removes all repeats.
  Warnings sorted = std::move(state.notes);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

}  // namespace lq
