// PlantUML class-style diagrams: declaration lines (a keyword and a name, with "as" aliases
// and extends/implements lists) and relation lines (two endpoints around an arrow token).
// Braces, members, notes and directives are not interpreted.
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "diagram/internal.hpp"
#include "diagram/plantuml/plantuml.hpp"

namespace lq {
namespace {

using diagram::contains;
using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

// Builds a graph from declaration and relation lines in one pass. The parse function tries the
// keyword table first and takes a line without a keyword as a possible relation; both routes end
// in the builder's add_node and add_edge. Names are cleaned before they serve as ids, and a map
// from ids and labels to ids lets a relation name a node by either. Relation ends that are not
// known yet become nodes themselves. A last step moves the collected lists into the graph and
// fails if there are no nodes.
struct Keyword {
  std::string_view word;
  GraphNodeShape shape;
};

// The space at the end keeps "classify" from matching "class". It also makes the order of the
// entries irrelevant, since no two of them can fit the same line.
constexpr std::array<Keyword, 16> kKeywords = {{
    {"class ", GraphNodeShape::Rectangle},
    {"node ", GraphNodeShape::Rectangle},
    {"package ", GraphNodeShape::Rectangle},
    {"component ", GraphNodeShape::Rectangle},
    {"artifact ", GraphNodeShape::Rectangle},
    {"card ", GraphNodeShape::Rectangle},
    {"frame ", GraphNodeShape::Rectangle},
    {"rectangle ", GraphNodeShape::Rectangle},
    {"state ", GraphNodeShape::RoundedRectangle},
    {"usecase ", GraphNodeShape::RoundedRectangle},
    {"actor ", GraphNodeShape::Circle},
    {"interface ", GraphNodeShape::Circle},
    {"database ", GraphNodeShape::Cylinder},
    {"cloud ", GraphNodeShape::Cylinder},
    {"folder ", GraphNodeShape::Cylinder},
    {"storage ", GraphNodeShape::Cylinder},
}};

struct RelationToken {
  std::string_view token;
  // True when the arrow points left, so that the edge starts at the right end.
  bool reversed;
};

// A token stands before the shorter ones it contains. With "--" first, "Animal <|-- Dog" would
// leave "Animal <|" as its left end.
constexpr std::array<RelationToken, 16> kRelations = {{
    {"<|--", true},
    {"<|..", true},
    {"--|>", false},
    {"..|>", false},
    {"<--", true},
    {"-->", false},
    {"..>", false},
    {"<..", true},
    {"*--", false},
    {"--*", false},
    {"o--", false},
    {"--o", false},
    {"<-", true},
    {"->", false},
    {"--", false},
    {"..", false},
}};

// Strips character by character, so the two ends need not pair up: "[[x]" becomes "x" with the set
// "[]".
std::string_view strip_set(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string_view strip_trailing_braces(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.back() == '{') text.remove_suffix(1);
  return trim(text);
}

// Brings the notations of a node to one id: "[Web]", "(Web)" and "Web" all become "Web". Node ids
// and edge ends both pass through here, which is what makes them match.
std::string normalise_id(std::string_view text) { return std::string(strip_set(trim(text), "\"()[]")); }

// Accepts digits, stars and dots, so "1", "*" and "0..*" pass, while "many" and an empty string do
// not.
bool multiplicity(std::string_view quoted) {
  if (quoted.empty()) return false;
  for (const char c : quoted) {
    if (!(c >= '0' && c <= '9') && c != '*' && c != '.') return false;
  }
  return true;
}

enum class Side { Left, Right };

// A multiplicity stands next to the arrow, which is behind the name on the left side and before it
// on the right. On the left, Order "1" gives Order; on the right, "0..*" Item gives Item. Quoted
// text that is no multiplicity is the name itself, so "Order Line" just loses its quotes.
std::string clean_plantuml_endpoint(std::string_view text, Side side) {
  const std::string_view s = trim(text);
  std::optional<std::string_view> quoted;
  std::string_view remainder;
  if (side == Side::Left && s.size() >= 2 && s.back() == '"') {
    // The search starts one character before the closing quote, which would otherwise find itself.
    const std::size_t open = s.rfind('"', s.size() - 2);
    if (open != std::string_view::npos) {
      quoted = s.substr(open + 1, s.size() - 2 - open);
      remainder = trim(s.substr(0, open));
    }
  } else if (side == Side::Right && s.size() >= 2 && s.front() == '"') {
    const std::size_t close = s.find('"', 1);
    if (close != std::string_view::npos) {
      quoted = s.substr(1, close - 1);
      remainder = trim(s.substr(close + 1));
    }
  }
  if (quoted && multiplicity(*quoted)) return std::string(strip_set(remainder, "\"[]"));
  return std::string(strip_set(s, "\"[]"));
}

// Empty pieces are dropped, so "A,, B" gives A and B.
std::vector<std::string_view> split_names(std::string_view text) {
  std::vector<std::string_view> names;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) names.push_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return names;
}

// Collects nodes and edges over the whole text. finish() must come once and last, because it moves
// the lists out.
class ClassBuilder {
 public:
  Status add_node(std::string_view id_text, std::string_view label_text, GraphNodeShape shape) {
    std::string id = normalise_id(id_text);
    if (id.empty()) return ok_status();
    std::string label = normalise_id(label_text);
    // Recorded before the test for a known id, so a repeated declaration can add another label as
    // an alias, while the node keeps its first label and shape.
    aliases_[id] = id;
    if (!label.empty()) aliases_[label] = id;
    // A known id returns before the cap is tested, so naming it again is no error when the list is
    // full.
    if (!seen_.insert(id).second) return ok_status();
    if (nodes_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kPlantumlLabel);
    nodes_.push_back({id, label.empty() ? id : std::move(label), 0, 0, 140, 50, shape});
    return ok_status();
  }

  // Neither creates nodes nor looks up aliases, so callers add the ends and resolve their names
  // first.
  Status add_edge(std::string_view from, std::string_view to, std::optional<std::string> label) {
    if (edges_.size() >= kMaxGraphEdges) return graph_edges_limit_error(kPlantumlLabel);
    edges_.push_back({normalise_id(from), normalise_id(to), std::move(label), false});
    return ok_status();
  }

  // "Dog extends Animal implements Pet, Runner {" adds the node Dog, Animal as a rectangle, Pet
  // and Runner as circles, and one edge from Dog to each of the three.
  Status declaration(std::string_view rest, GraphNodeShape shape) {
    rest = strip_trailing_braces(rest);
    std::vector<std::string_view> implemented;
    std::vector<std::string_view> extended;
    // The implements list runs to the end of the line and is cut off first; otherwise it would be
    // read as part of the extends list.
    if (const std::size_t at = rest.find(" implements "); at != std::string_view::npos) {
      implemented = split_names(rest.substr(at + 12));
      rest = trim(rest.substr(0, at));
    }
    if (const std::size_t at = rest.find(" extends "); at != std::string_view::npos) {
      extended = split_names(rest.substr(at + 9));
      rest = trim(rest.substr(0, at));
    }
    rest = strip_trailing_braces(rest);
    std::string_view id = strip_quotes(rest);
    std::string_view label = id;
    // The label stands before " as " and the id after it: "Web Server" as WS gives the id WS with
    // the label Web Server.
    if (const std::size_t as = rest.find(" as "); as != std::string_view::npos) {
      label = strip_quotes(trim(rest.substr(0, as)));
      id = strip_quotes(trim(rest.substr(as + 4)));
    }
    LQ_TRY(add_node(id, label, shape));
    for (const std::string_view name : extended) {
      LQ_TRY(add_node(name, name, GraphNodeShape::Rectangle));
      LQ_TRY(add_edge(id, name, std::nullopt));
    }
    for (const std::string_view name : implemented) {
      LQ_TRY(add_node(name, name, GraphNodeShape::Circle));
      LQ_TRY(add_edge(id, name, std::nullopt));
    }
    return ok_status();
  }

  // Order "1" *-- "0..*" Item : holds matches "*--" and adds an edge from Order to Item labelled
  // "holds". The ".." inside the multiplicity does no harm there because "*--" comes earlier in
  // the table.
  Status relation(std::string_view line) {
    for (const RelationToken& rel : kRelations) {
      const std::size_t at = line.find(rel.token);
      if (at == std::string_view::npos) continue;
      const std::string_view after = line.substr(at + rel.token.size());
      std::string_view right = trim(after);
      std::optional<std::string> label;
      if (const std::size_t colon = after.find(':'); colon != std::string_view::npos) {
        right = trim(after.substr(0, colon));
        label = std::string(trim(after.substr(colon + 1)));
      }
      std::string left_end = clean_plantuml_endpoint(trim(line.substr(0, at)), Side::Left);
      std::string right_end = clean_plantuml_endpoint(right, Side::Right);
      // The two conditions pick opposite strings, so neither end is moved twice.
      std::string from = rel.reversed ? std::move(right_end) : std::move(left_end);
      std::string to = rel.reversed ? std::move(left_end) : std::move(right_end);
      // Lets an end use the label: once "Web Server" is declared as WS, an end written "Web
      // Server" becomes WS and no second node appears.
      if (const auto it = aliases_.find(from); it != aliases_.end()) from = it->second;
      if (const auto it = aliases_.find(to); it != aliases_.end()) to = it->second;
      // Also passes over a separator line such as "--" in a class body, whose two ends are empty.
      if (from.empty() || to.empty()) return ok_status();
      // These calls add a node for a name not seen before; a known node keeps its shape, and a
      // later declaration does not change the shape given here.
      LQ_TRY(add_node(from, from, GraphNodeShape::RoundedRectangle));
      LQ_TRY(add_node(to, to, GraphNodeShape::RoundedRectangle));
      return add_edge(from, to, std::move(label));
    }
    return ok_status();
  }

  Result<Graph> finish(std::string_view text) {
    if (nodes_.empty()) return ConvertError::invalid("no graph nodes or edges found in PlantUML");
    Graph graph;
    graph.nodes = std::move(nodes_);
    graph.edges = std::move(edges_);
    graph.source_text = std::string(text);
    graph.directed = true;
    return graph;
  }

 private:
  std::vector<GraphNode> nodes_;
  std::vector<GraphEdge> edges_;
  // Ids already in nodes_, which keep a node from being added twice.
  std::unordered_set<std::string> seen_;
  // From an id or a label to the id; an id maps to itself.
  std::unordered_map<std::string, std::string> aliases_;
};

}  // namespace

Result<Graph> parse_plantuml_class_diagram(std::string_view text) {
  ClassBuilder builder;
  // Packages, frames and class bodies open with a line that ends in "{" and close with a line
  // that starts with "}"; they are not drawn as boxes but nest under the family's bound.
  std::size_t depth = 0;
  TextLines lines(text);
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim(*raw);
    // The test for an empty line must come first, as front() and back() below need a character.
    if (line.empty() || starts_with(line, "'") || starts_with(line, "@") || starts_with(line, "/'")) continue;
    // Closing is counted before opening, so "} {" leaves the depth unchanged. The test against 0
    // keeps a stray "}" from wrapping the unsigned count.
    if (line.front() == '}' && depth > 0) --depth;
    // The depth goes up just for a line that ends in "{", because && stops before the increment
    // otherwise. A depth equal to the bound still passes.
    if (line.back() == '{' && ++depth > diagram::kMaxTextDiagramNesting) {
      return diagram::nesting_limit_error(kPlantumlLabel);
    }
    bool declared = false;
    for (const Keyword& keyword : kKeywords) {
      if (!starts_with(line, keyword.word)) continue;
      LQ_TRY(builder.declaration(trim(line.substr(keyword.word.size())), keyword.shape));
      declared = true;
      break;
    }
    // Class members and other lines without an arrow token also arrive here, and relation()
    // ignores them.
    if (!declared) LQ_TRY(builder.relation(line));
  }
  return builder.finish(text);
}

}  // namespace lq
