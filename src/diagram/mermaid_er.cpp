// Mermaid entity-relationship diagrams: entities as boxes with a row per attribute
// ("type name PK, FK \"comment\""), relations as lines between them with crow's-foot ends
// for their cardinalities ("||", "|o", "}|", "}o" on the left, "||", "o|", "|{", "o{" on
// the right of "--" or a dotted ".."), labelled with the text after the colon.
#include <algorithm>
#include <unordered_map>

#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

struct Entity {
  std::string label;
  std::vector<std::string> attributes;
  bool has_block = false;
};

// The mark of one side's cardinality, read from the end next to the line.
std::optional<GraphEdgeMark> left_cardinality(std::string_view two) {
  if (two == "||") return GraphEdgeMark::ExactlyOne;
  if (two == "|o") return GraphEdgeMark::ZeroOrOne;
  if (two == "}|") return GraphEdgeMark::OneOrMore;
  if (two == "}o") return GraphEdgeMark::ZeroOrMore;
  return std::nullopt;
}

std::optional<GraphEdgeMark> right_cardinality(std::string_view two) {
  if (two == "||") return GraphEdgeMark::ExactlyOne;
  if (two == "o|") return GraphEdgeMark::ZeroOrOne;
  if (two == "|{") return GraphEdgeMark::OneOrMore;
  if (two == "o{") return GraphEdgeMark::ZeroOrMore;
  return std::nullopt;
}

struct Relation {
  std::size_t start = 0;  // first byte of the left cardinality
  std::size_t end = 0;    // just past the right cardinality
  GraphEdgeMark left = GraphEdgeMark::None;
  GraphEdgeMark right = GraphEdgeMark::None;
  bool dotted = false;
};

// The first "xx--yy" or "xx..yy" of the line whose two ends are cardinalities, outside
// double quotes.
std::optional<Relation> find_relation(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 2; i + 4 <= line.size(); ++i) {
    if (line[i - 2] == '"') quoted = !quoted;
    if (quoted) continue;
    const std::string_view op = line.substr(i, 2);
    if (op != "--" && op != "..") continue;
    const auto left = left_cardinality(line.substr(i - 2, 2));
    const auto right = right_cardinality(line.substr(i + 2, 2));
    if (!left || !right) continue;
    return Relation{i - 2, i + 4, *left, *right, op == ".."};
  }
  return std::nullopt;
}

// "CUSTOMER", "\"Line item\"" or "p[Person]": the id and the label shown.
std::pair<std::string, std::string> entity_name(std::string_view text) {
  text = trim(text);
  if (const std::size_t open = text.find('['); open != std::string_view::npos && text.back() == ']') {
    const std::string id(strip_quotes(trim(text.substr(0, open))));
    const std::string label(strip_quotes(trim(text.substr(open + 1, text.size() - open - 2))));
    return {id, label.empty() ? id : label};
  }
  const std::string id(strip_quotes(text));
  return {id, id};
}

// One attribute line: "type name", then keys ("PK", "FK", "UK", comma separated) and a
// quoted comment, shown as one row: "string name PK".
std::string attribute_row(std::string_view line) {
  std::string_view comment;
  if (const std::size_t quote = line.find('"'); quote != std::string_view::npos) {
    comment = strip_quotes(trim(line.substr(quote)));
    line = trim(line.substr(0, quote));
  }
  std::string row;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > i) {
      if (!row.empty()) row += ' ';
      row.append(line.substr(i, end - i));
    }
    i = end;
  }
  if (!comment.empty()) row += " \u2014 " + std::string(comment);
  return row;
}

class ErBuilder {
 public:
  Status entity(std::string_view text) {
    auto [id, label] = entity_name(text);
    if (id.empty() || entities_.count(id) != 0) return ok_status();
    if (entities_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kTextDiagramLabel);
    order_.push_back(id);
    entities_.emplace(std::move(id), Entity{std::move(label), {}, false});
    return ok_status();
  }

  Status relation(std::string_view line, const Relation& r) {
    const std::string_view left = trim(line.substr(0, r.start));
    std::string_view right = line.substr(r.end);
    std::optional<std::string> label;
    if (const std::size_t colon = right.find(':'); colon != std::string_view::npos) {
      const std::string_view text = strip_quotes(trim(right.substr(colon + 1)));
      if (!text.empty()) label = std::string(text);
      right = right.substr(0, colon);
    }
    LQ_TRY(entity(left));
    LQ_TRY(entity(right));
    const std::string from = entity_name(left).first;
    const std::string to = entity_name(right).first;
    if (from.empty() || to.empty()) return ok_status();
    if (edges_.size() >= kMaxGraphEdges) return graph_edges_limit_error(kTextDiagramLabel);
    GraphEdge edge{from, to, std::move(label), true};
    edge.tail = r.left;
    edge.head = r.right;
    edge.dashed = r.dotted;
    edges_.push_back(std::move(edge));
    return ok_status();
  }

  // "NAME {" opens the attribute block of an entity; "}" closes it.
  Status line(std::string_view line) {
    if (open_) {
      if (line == "}") {
        open_.reset();
        return ok_status();
      }
      const bool closes = line.ends_with("}");
      if (closes) line = trim(line.substr(0, line.size() - 1));
      if (!line.empty()) entities_[*open_].attributes.push_back(attribute_row(line));
      if (closes) open_.reset();
      return ok_status();
    }
    if (auto r = find_relation(line)) return relation(line, *r);
    if (line.ends_with("{")) {
      const std::string_view name = trim(line.substr(0, line.size() - 1));
      LQ_TRY(entity(name));
      const std::string id = entity_name(name).first;
      if (!id.empty()) {
        entities_[id].has_block = true;
        open_ = id;
      }
      return ok_status();
    }
    if (const std::size_t brace = line.find('{'); brace != std::string_view::npos && line.ends_with("}")) {
      // "NAME { string id }" on one line.
      LQ_TRY(this->line(trim(line.substr(0, brace + 1))));
      return this->line(trim(line.substr(brace + 1)));
    }
    return entity(line);
  }

  Graph finish(std::string_view source) {
    Graph graph;
    for (const std::string& id : order_) {
      Entity& e = entities_[id];
      GraphNode node{id, std::move(e.label), 0, 0, 120, 44, GraphNodeShape::Rectangle};
      if (e.has_block) node.compartments.push_back(std::move(e.attributes));
      graph.nodes.push_back(std::move(node));
    }
    graph.edges = std::move(edges_);
    graph.source_text = std::string(source);
    graph.directed = false;
    // Room between the rows for the cardinality marks at both ends and the label between.
    graph.layer_gap = 64;
    return graph;
  }

 private:
  std::unordered_map<std::string, Entity> entities_;
  std::vector<std::string> order_;
  std::vector<GraphEdge> edges_;
  std::optional<std::string> open_;
};

bool setting(std::string_view line) {
  for (std::string_view head : {"title ", "accTitle", "accDescr", "direction ", "style ", "classDef ", "class "}) {
    if (starts_with(line, head)) return true;
  }
  return false;
}

}  // namespace

Result<Graph> read_mermaid_er(std::string_view text, std::size_t body_offset) {
  ErBuilder builder;
  MermaidStatements statements(text, body_offset);
  while (const std::optional<std::string_view> next = statements.next()) {
    const std::string_view line = *next;
    if (setting(line)) continue;
    LQ_TRY(builder.line(line));
  }
  return builder.finish(text);
}

}  // namespace lq
