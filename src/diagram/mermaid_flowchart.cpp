// The Mermaid flowchart reader: one statement per line, node texts with bracketed shapes,
// link chains with labels before the operator, between bars or after a colon. State
// diagrams are read by the same rules; class diagrams add member lines and relation
// operators, and mindmaps nest their nodes by indentation. Kinds nothing here draws are
// refused by name. Nodes come out sorted by id.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::contains;
using diagram::starts_with;
using diagram::strip_char;
using diagram::strip_quotes;
using diagram::trim;

bool name_char(char c) { return is_ascii_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

std::size_t run_of(std::string_view text, std::size_t at, char c) {
  std::size_t n = 0;
  while (at + n < text.size() && text[at + n] == c) ++n;
  return n;
}

// The operator starting exactly at `i`, if any: its length and whether it links both ways.
std::optional<ArrowMatch> arrow_at(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  const auto ends_name = [&](std::size_t len) { return i + len >= text.size() || !name_char(text[i + len]); };
  const bool starts_name = i == 0 || !name_char(text[i - 1]);
  const char c = rest[0];
  if (c == '<') {
    if (starts_with(rest, "<|--")) return ArrowMatch{i, 4, true};
    const std::size_t dashes = run_of(text, i + 1, '-');
    if (dashes >= 2 && i + 1 + dashes < text.size() && text[i + 1 + dashes] == '>')
      return ArrowMatch{i, dashes + 2, true};
    return std::nullopt;
  }
  if (c == '-') {
    if (starts_with(rest, "--|>")) return ArrowMatch{i, 4, false};
    if (starts_with(rest, "-.")) {
      const std::size_t dots = run_of(text, i + 1, '.');
      if (starts_with(text.substr(i + 1 + dots), "->")) return ArrowMatch{i, dots + 3, false};
      return std::nullopt;
    }
    const std::size_t dashes = run_of(text, i, '-');
    if (dashes >= 2 && i + dashes < text.size() && text[i + dashes] == '>') return ArrowMatch{i, dashes + 1, false};
    if (dashes >= 3) return ArrowMatch{i, dashes, false};
    if (dashes == 2 && i + 2 < text.size() && (text[i + 2] == '*' || (text[i + 2] == 'o' && ends_name(3)))) {
      return ArrowMatch{i, 3, false};
    }
    return std::nullopt;
  }
  if (c == '=') {
    const std::size_t bars = run_of(text, i, '=');
    if (bars >= 2 && i + bars < text.size() && text[i + bars] == '>') return ArrowMatch{i, bars + 1, false};
    return std::nullopt;
  }
  if ((c == '*' || (c == 'o' && starts_name)) && starts_with(rest.substr(1), "--")) {
    // "o--" and "*--" are read with the dashes that follow them ("o---" included).
    return ArrowMatch{i, 1 + run_of(text, i + 1, '-'), false};
  }
  return std::nullopt;
}

struct NodeEntry {
  std::string label;
  GraphNodeShape shape;
  // Class members, drawn inside the class box below its name, one line each.
  std::vector<std::string> members;
  std::uint32_t cluster = kNoGraphCluster;  // the subgraph the node was first named in
  bool end_state = false;                   // a state diagram's end: a ringed dot
  std::string stereotype = {};              // a class's "<<interface>>", without the brackets
  bool note = false;                        // a note box
};

struct BracketPair {
  std::string_view open;
  std::string_view close;
  GraphNodeShape shape;
};

constexpr std::array<BracketPair, 10> kBrackets = {{
    {"[[", "]]", GraphNodeShape::Rectangle},
    {"[(", ")]", GraphNodeShape::Cylinder},
    {"([", "])", GraphNodeShape::RoundedRectangle},
    {"(((", ")))", GraphNodeShape::Circle},
    {"((", "))", GraphNodeShape::Circle},
    {"{{", "}}", GraphNodeShape::Diamond},
    {">", "]", GraphNodeShape::Rectangle},
    {"[", "]", GraphNodeShape::Rectangle},
    {"{", "}", GraphNodeShape::Diamond},
    {"(", ")", GraphNodeShape::RoundedRectangle},
}};

// Subgraphs beyond this many are read as plain groups of statements.
constexpr std::size_t kMaxMermaidSubgraphs = 100000;
constexpr std::string_view kStateDotColor = "#1e293b";
constexpr std::string_view kNoteFill = "#fef9c3";
constexpr std::string_view kNoteStroke = "#ca8a04";

// The direction word of a "flowchart LR" or "graph TD" head, or of a "direction BT" line.
std::optional<GraphRankDirection> direction_word(std::string_view word) {
  if (word == "TD" || word == "TB") return GraphRankDirection::TopToBottom;
  if (word == "LR") return GraphRankDirection::LeftToRight;
  if (word == "RL") return GraphRankDirection::RightToLeft;
  if (word == "BT") return GraphRankDirection::BottomToTop;
  return std::nullopt;
}

// The direction a head or direction line sets: its second word.
std::optional<GraphRankDirection> line_direction(std::string_view line) {
  const std::size_t space = line.find_first_of(" \t");
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view word = trim(line.substr(space + 1));
  if (const std::size_t end = word.find_first_of(" \t;"); end != std::string_view::npos) word = word.substr(0, end);
  return direction_word(word);
}

bool skipped_line(std::string_view line) {
  if (line.size() == 1) return false;
  if (starts_with(line, "%%") || line == "end") return true;
  for (std::string_view head : {"graph", "flowchart", "stateDiagram", "classDiagram", "erDiagram", "gitGraph",
                                "subgraph", "direction ", "note "}) {
    if (starts_with(line, head)) return true;
  }
  return false;
}

// Statements that set looks, links or accessibility texts rather than drawing anything.
bool setting_line(std::string_view line, bool class_mode) {
  for (std::string_view head : {"style ", "classDef ", "linkStyle ", "click ", "accTitle", "accDescr", "title ",
                                "callback ", "link ", "cssClass "}) {
    if (starts_with(line, head)) return true;
  }
  // "class a,b name" assigns a look in a flowchart; in a class diagram it declares a class.
  return !class_mode && starts_with(line, "class ");
}

// The colon that starts a label after a link's target: the first one outside brackets and
// double quotes that is not part of a ":::" look shorthand. A colon inside a node's text
// ("F[fa:fa-car Car]") belongs to that text.
std::size_t label_colon(std::string_view text) {
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '[' || c == '(' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == ')' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ':' && depth == 0) {
      if (starts_with(text.substr(i), ":::")) {
        i += 2;
        continue;
      }
      return i;
    }
  }
  return std::string_view::npos;
}

class FlowchartBuilder {
 public:
  explicit FlowchartBuilder(bool class_mode) : class_mode_(class_mode) {}

  Status add_node(ParsedNode node) {
    if (node.id.empty() || table_.count(node.id) != 0) return ok_status();
    if (class_mode_) node.shape = GraphNodeShape::Rectangle;
    if (table_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kTextDiagramLabel);
    const bool end_state = node.id.starts_with("[*] end");
    table_.emplace(std::move(node.id), NodeEntry{std::move(node.label),
                                                 node.shape,
                                                 {},
                                                 open_clusters_.empty() ? kNoGraphCluster : open_clusters_.back(),
                                                 end_state});
    return ok_status();
  }

  // "subgraph id[Label]", "subgraph id", "subgraph Label words": a frame around the nodes
  // first named before its "end".
  Status open_subgraph(std::string_view rest) {
    rest = trim(rest);
    std::string label;
    if (const std::size_t open = rest.find('['); open != std::string_view::npos && rest.back() == ']') {
      label = std::string(strip_quotes(trim(rest.substr(open + 1, rest.size() - open - 2))));
    } else {
      label = std::string(strip_quotes(rest));
    }
    if (clusters_.size() >= kMaxMermaidSubgraphs) {
      open_clusters_.push_back(open_clusters_.empty() ? kNoGraphCluster : open_clusters_.back());
      return ok_status();
    }
    GraphCluster cluster;
    cluster.label = std::move(label);
    cluster.parent = open_clusters_.empty() ? kNoGraphCluster : open_clusters_.back();
    clusters_.push_back(std::move(cluster));
    open_clusters_.push_back(static_cast<std::uint32_t>(clusters_.size() - 1));
    return ok_status();
  }
  void close_subgraph() {
    if (!open_clusters_.empty()) open_clusters_.pop_back();
  }
  void set_direction(GraphRankDirection direction) { direction_ = direction; }
  Status add_edge(std::string from, std::string to, std::optional<std::string> label) {
    if (edges_.size() >= kMaxGraphEdges) return graph_edges_limit_error(kTextDiagramLabel);
    edges_.push_back({std::move(from), std::move(to), std::move(label), false});
    return ok_status();
  }

  Status statement(std::string_view line) {
    std::string_view text = line;
    bool handled = false;
    while (true) {
      const std::optional<ArrowMatch> arrow = find_mermaid_arrow(text);
      if (!arrow) {
        if (!handled) return add_node(parse_mermaid_node(line));
        return ok_status();
      }
      handled = true;
      const std::string_view left = trim(text.substr(0, arrow->position));
      std::string_view right = trim(text.substr(arrow->position + arrow->length));
      std::optional<std::string> first;
      std::optional<std::string> second;
      std::optional<std::string> third;
      std::string_view source_text = left;
      if (const std::size_t dd = left.find("--"); dd != std::string_view::npos) {
        source_text = trim(left.substr(0, dd));
        const std::string_view candidate = strip_quotes(trim(left.substr(dd + 2)));
        if (!candidate.empty()) first = std::string(candidate);
      }
      ParsedNode source = scoped(parse_mermaid_node(source_text), false);
      if (!right.empty() && right[0] == '|') {
        const std::size_t bar = right.find('|', 1);
        if (bar != std::string_view::npos) {
          second = std::string(trim(right.substr(1, bar - 1)));
          right = trim(right.substr(bar + 1));
        }
      }
      const std::optional<ArrowMatch> next = find_mermaid_arrow(right);
      std::string_view target_text = right;
      if (next) {
        target_text = trim(right.substr(0, next->position));
      } else if (const std::size_t colon = label_colon(right); colon != std::string_view::npos) {
        target_text = trim(right.substr(0, colon));
        const std::string_view candidate = strip_quotes(trim(right.substr(colon + 1)));
        if (!candidate.empty()) third = std::string(candidate);
      }
      std::optional<std::string> label = second ? std::move(second) : first ? std::move(first) : std::move(third);
      ParsedNode target = scoped(parse_mermaid_node(target_text), true);
      std::string from = source.id;
      std::string to = target.id;
      LQ_TRY(add_node(std::move(source)));
      LQ_TRY(add_node(std::move(target)));
      if (!from.empty() && !to.empty()) {
        LQ_TRY(add_edge(from, to, std::move(label)));
        if (arrow->reverse_too) LQ_TRY(add_edge(to, from, std::nullopt));
      }
      if (!next) return ok_status();
      text = right;
    }
  }

  // A note: a pale box of its own, joined to what it is written for by a dashed line.
  Status add_note(std::string target, std::string text) {
    std::string id = "~note " + std::to_string(++notes_);
    if (table_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kTextDiagramLabel);
    NodeEntry entry{std::move(text), GraphNodeShape::Rectangle, {}, kNoGraphCluster, false};
    entry.note = true;
    table_.emplace(id, std::move(entry));
    if (target.empty()) return ok_status();
    LQ_TRY(add_edge(std::move(target), std::move(id), std::nullopt));
    GraphEdge& edge = edges_.back();
    edge.dashed = true;
    edge.undirected = true;
    edge.head = GraphEdgeMark::None;
    return ok_status();
  }

  // A member line of a class: the class is declared by it when it is new.
  Status add_member(std::string_view class_text, std::string_view member) {
    ParsedNode node = class_node(class_text);
    if (node.id.empty()) return ok_status();
    const std::string id = node.id;
    LQ_TRY(add_node(std::move(node)));
    member = trim(member);
    if (starts_with(member, "<<") && member.ends_with(">>") && member.size() > 4) {
      table_[id].stereotype = std::string(trim(member.substr(2, member.size() - 4)));
    } else if (!member.empty()) {
      table_[id].members.push_back(generic_brackets(member));
    }
    return ok_status();
  }

  // "<<interface>> Shape": the stereotype of a class, declared by it when it is new.
  Status stereotype_line(std::string_view line) {
    const std::size_t close = line.find(">>");
    if (close == std::string_view::npos) return ok_status();
    const std::string_view name = trim(line.substr(close + 2));
    if (name.empty()) return ok_status();
    return add_member(name, line.substr(0, close + 2));
  }

  // One line of a class diagram. Returns false when the line is an ordinary statement.
  Status class_statement(std::string_view line) {
    if (open_class_) {
      if (line == "}") {
        open_class_.reset();
        return ok_status();
      }
      return add_member(*open_class_, strip_char(line, '}'));
    }
    if (line == "}" || starts_with(line, "namespace ")) return ok_status();
    if (starts_with(line, "<<")) return stereotype_line(line);
    if (starts_with(line, "class ")) {
      std::string_view rest = trim(line.substr(6));
      const std::size_t brace = rest.find('{');
      if (brace == std::string_view::npos) return add_node(class_node(rest));
      const std::string_view name = trim(rest.substr(0, brace));
      std::string_view body = rest.substr(brace + 1);
      LQ_TRY(add_node(class_node(name)));
      if (const std::size_t close = body.rfind('}'); close != std::string_view::npos) {
        return add_member(name, body.substr(0, close));  // "class A { +x }" on one line
      }
      open_class_ = std::string(name);
      if (!trim(body).empty()) return add_member(name, body);
      return ok_status();
    }
    if (auto relation = find_class_relation(line)) return class_relation(line, *relation);
    if (find_mermaid_arrow(line)) return statement(line);
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      return add_member(line.substr(0, colon), line.substr(colon + 1));
    }
    return add_node(class_node(line));
  }

  // One line of a state diagram: state declarations ("state X", "state \"Long\" as X",
  // "state X <<choice>>"), composite states ("state X {" ... "}", regions split by "--"),
  // descriptions ("X : text") and ordinary transitions. Each composite has its own start
  // and end ("[*]" inside it is not the outer one).
  Status state_statement(std::string_view line) {
    if (line == "--") {
      if (!composites_.empty()) {
        // The next concurrent region: a region of its own, with its own start and end.
        close_subgraph();
        ++composites_.back().region;
        LQ_TRY(open_region());
      }
      return ok_status();
    }
    if (line == "}") {
      if (!composites_.empty()) {
        close_subgraph();
        if (composites_.back().region == 1) dissolve_region();
        composites_.pop_back();
        close_subgraph();
      }
      return ok_status();
    }
    if (starts_with(line, "state ")) {
      std::string_view rest = trim(line.substr(6));
      const bool opens = !rest.empty() && rest.back() == '{';
      if (opens) rest = trim(rest.substr(0, rest.size() - 1));
      std::string_view label;
      if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        const std::size_t as = close == std::string_view::npos ? close : rest.find(" as ", close);
        if (as != std::string_view::npos) {
          label = rest.substr(1, close - 1);
          rest = trim(rest.substr(as + 4));
        }
      }
      GraphNodeShape shape = GraphNodeShape::RoundedRectangle;
      if (const std::size_t marker = rest.find("<<"); marker != std::string_view::npos) {
        if (rest.substr(marker).starts_with("<<choice>>")) shape = GraphNodeShape::Diamond;
        if (rest.substr(marker).starts_with("<<fork>>") || rest.substr(marker).starts_with("<<join>>")) {
          shape = GraphNodeShape::Rectangle;
        }
        rest = trim(rest.substr(0, marker));
      }
      const std::string id = std::string(diagram::clean_node_text(rest));
      if (opens && !id.empty()) {
        if (composites_.size() >= diagram::kMaxTextDiagramNesting) {
          return diagram::nesting_limit_error(kTextDiagramLabel);
        }
        // A composite state is drawn once, as a frame around its inner states that its
        // transitions end on: its node and an exit node stand for the frame inside it.
        LQ_TRY(open_subgraph(label.empty() ? std::string_view(id) : label));
        const std::uint32_t cluster = open_clusters_.empty() ? kNoGraphCluster : open_clusters_.back();
        // A transition may have named the state before its block: its node moves into the frame.
        if (auto it = table_.find(id); it != table_.end()) it->second.cluster = cluster;
        LQ_TRY(add_node(ParsedNode{id, label.empty() ? id : std::string(label), shape}));
        LQ_TRY(add_node(ParsedNode{exit_id(id), std::string(), shape}));
        if (cluster != kNoGraphCluster) composite_clusters_.try_emplace(id, cluster);
        composites_.push_back({id, cluster, 1});
        return open_region();
      }
      LQ_TRY(add_node(ParsedNode{id, label.empty() ? id : std::string(label), shape}));
      return ok_status();
    }
    if (!find_mermaid_arrow(line)) {
      if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        return add_member(line.substr(0, colon), line.substr(colon + 1));
      }
    }
    return statement(line);
  }

  // Opens a concurrent region of the innermost composite state.
  Status open_region() {
    const std::size_t before = clusters_.size();
    LQ_TRY(open_subgraph(""));
    if (clusters_.size() > before) clusters_.back().region = true;
    return ok_status();
  }

  // A composite state of one region needs no region: its nodes and clusters go to the state.
  void dissolve_region() {
    const std::uint32_t state = composites_.back().cluster;
    const auto region = static_cast<std::uint32_t>(clusters_.size());
    std::uint32_t r = kNoGraphCluster;
    for (std::uint32_t c = region; c-- > 0;) {
      if (clusters_[c].region && clusters_[c].parent == state) {
        r = c;
        break;
      }
      if (c <= state) break;
    }
    if (r == kNoGraphCluster) return;
    clusters_[r].region = false;
    for (auto& [id, entry] : table_) {
      if (entry.cluster == r) entry.cluster = state;
    }
    for (std::uint32_t c = r + 1; c < clusters_.size(); ++c) {
      if (clusters_[c].parent == r) clusters_[c].parent = state;
    }
  }

  static std::string exit_id(std::string_view id) { return "~exit " + std::string(id); }

  // The composite state whose frame holds a cluster's nodes directly (through its regions).
  std::uint32_t owner_of(std::uint32_t cluster) const {
    if (cluster < clusters_.size() && clusters_[cluster].region) return clusters_[cluster].parent;
    return cluster;
  }

  // The nodes of each composite state: its node and exit node stand for its frame (laid out
  // inside it, not drawn), transitions from the state leave from its exit node, and unseen
  // edges hang the state's inner states between the two, so that the frame holds them
  // between its entry and its exit.
  void anchor_composites(Graph& graph) {
    if (composite_clusters_.empty()) return;
    std::unordered_map<std::string_view, std::uint32_t> cluster_of_anchor;
    for (const auto& [id, cluster] : composite_clusters_) {
      cluster_of_anchor.emplace(id, cluster);
      exits_.push_back(exit_id(id));
    }
    std::size_t k = 0;
    for (const auto& [id, cluster] : composite_clusters_) cluster_of_anchor.emplace(exits_[k++], cluster);
    for (GraphEdge& edge : graph.edges) {
      if (composite_clusters_.count(edge.from) != 0) edge.from = exit_id(edge.from);
    }
    // Per node, the composite whose frame holds it directly (an anchor: the one around its own).
    std::unordered_map<std::string_view, std::uint32_t> owner;
    for (GraphNode& node : graph.nodes) {
      std::uint32_t c = owner_of(node.cluster);
      if (const auto it = cluster_of_anchor.find(node.id); it != cluster_of_anchor.end()) {
        node.stands_for = it->second;
        node.invisible = true;
        node.label.clear();
        node.fixed_size = true;
        node.min_width = node.min_height = 1;
        c = owner_of(clusters_[it->second].parent);
      }
      owner.emplace(node.id, c);
    }
    const auto owner_at = [&](const std::string& id) {
      const auto it = owner.find(id);
      return it == owner.end() ? kNoGraphCluster : it->second;
    };
    std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>> degree;  // in, out
    for (const GraphEdge& edge : graph.edges) {
      if (owner_at(edge.from) == owner_at(edge.to) && edge.from != edge.to) {
        ++degree[edge.to].first;
        ++degree[edge.from].second;
      }
    }
    std::unordered_map<std::uint32_t, std::string_view> entry_of;
    for (const auto& [id, cluster] : composite_clusters_) entry_of.emplace(cluster, id);
    std::vector<GraphEdge> hangers;
    for (const GraphNode& node : graph.nodes) {
      const auto entry = entry_of.find(owner_at(node.id));
      if (entry == entry_of.end() || node.id == entry->second || node.id == exit_id(entry->second)) continue;
      const auto found = degree.find(node.id);
      const auto [in, out] = found == degree.end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : found->second;
      if (in == 0) hangers.push_back({std::string(entry->second), node.id, std::nullopt, false, true});
      if (out == 0) hangers.push_back({node.id, exit_id(entry->second), std::nullopt, false, true});
    }
    // A composite with no inner state still runs from its entry to its exit.
    for (const auto& [id, cluster] : composite_clusters_)
      hangers.push_back({id, exit_id(id), std::nullopt, false, true});
    degree.clear();
    for (GraphEdge& edge : hangers) {
      if (graph.edges.size() >= kMaxGraphEdges) break;
      graph.edges.push_back(std::move(edge));
    }
  }

  Graph finish(std::string_view source) {
    Graph graph;
    graph.nodes.reserve(table_.size());
    for (auto& [id, entry] : table_) {
      if (entry.note) {
        GraphNode node{id, std::move(entry.label), 0, 0, 120, 44, GraphNodeShape::Rectangle};
        node.fill_color = std::string(kNoteFill);
        node.stroke_color = std::string(kNoteStroke);
        graph.nodes.push_back(std::move(node));
        continue;
      }
      if (class_mode_) {
        // A class box: attributes, then methods (the members with a parameter list).
        std::vector<std::vector<std::string>> compartments(2);
        for (std::string& member : entry.members) {
          compartments[member.find('(') != std::string::npos ? 1 : 0].push_back(std::move(member));
        }
        GraphNode node{id, std::move(entry.label), 0, 0, 120, 44, entry.shape};
        node.compartments = std::move(compartments);
        node.stereotype = std::move(entry.stereotype);
        graph.nodes.push_back(std::move(node));
        continue;
      }
      for (const std::string& member : entry.members) entry.label.append("\n").append(member);
      GraphNode node{id, std::move(entry.label), 0, 0, 120, 44, entry.shape};
      node.cluster = entry.cluster;
      if (id.starts_with("[*] ")) {
        // A state diagram's start is a filled dot; its end a dot in a ring.
        if (entry.end_state) {
          node.peripheries = 2;
        } else {
          node.label.clear();
          node.fill_color = std::string(kStateDotColor);
        }
      }
      graph.nodes.push_back(std::move(node));
    }
    std::sort(graph.nodes.begin(), graph.nodes.end(),
              [](const GraphNode& a, const GraphNode& b) { return a.id < b.id; });
    graph.edges = std::move(edges_);
    graph.source_text = std::string(source);
    graph.directed = true;
    graph.rank_direction = direction_;
    anchor_composites(graph);
    graph.clusters = std::move(clusters_);
    return graph;
  }

 private:
  // "[*]" is a start where a transition leaves it and an end where one arrives: two nodes,
  // and inside a composite state that composite's own.
  ParsedNode scoped(ParsedNode node, bool target) const {
    if (node.id != "[*]") return node;
    node.id += target ? " end" : " start";
    if (!composites_.empty()) {
      node.id += " " + composites_.back().id;
      if (composites_.back().region > 1) node.id += " #" + std::to_string(composites_.back().region);
    }
    return node;
  }

  struct ClassRelation {
    std::size_t start = 0;
    std::size_t end = 0;
    GraphEdgeMark left = GraphEdgeMark::None;   // at the class before the operator
    GraphEdgeMark right = GraphEdgeMark::None;  // at the class after it
    bool dashed = false;                        // ".." rather than "--"
  };

  // The text with its generic parts in angle brackets: "List~Point~" is List<Point>, and
  // "Map~K, List~V~~" is Map<K, List<V>>. A '~' between a name and a name character
  // opens a part; every other one closes the innermost open part.
  static std::string generic_brackets(std::string_view text) {
    std::string out(text);
    std::size_t open = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != '~') continue;
      const bool opens = i > 0 && i + 1 < out.size() && name_char(out[i - 1]) && name_char(out[i + 1]);
      if (opens || open == 0) {
        out[i] = '<';
        ++open;
      } else {
        out[i] = '>';
        --open;
      }
    }
    return out;
  }

  // A class name with its generic part ("List~int~" is the class List, shown List<int>),
  // without cardinalities in double quotes, looks (":::x") or a trailing "{".
  static ParsedNode class_node(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == '"') {
      const std::size_t close = text.find('"', 1);
      if (close == std::string_view::npos) break;
      text = trim(text.substr(close + 1));
    }
    while (!text.empty() && text.back() == '"') {
      const std::size_t open = text.substr(0, text.size() - 1).rfind('"');
      if (open == std::string_view::npos) break;
      text = trim(text.substr(0, open));
    }
    if (const std::size_t look = text.find(":::"); look != std::string_view::npos) text = trim(text.substr(0, look));
    text = trim(strip_char(text, '{'));
    ParsedNode node = parse_mermaid_node(text);
    if (node.label == node.id) {
      const std::size_t tilde = node.id.find('~');
      if (tilde != std::string::npos) {
        node.label = generic_brackets(node.id);
        node.id.resize(tilde);
      }
    }
    return node;
  }

  // The first relation operator of a class diagram line outside double quotes: a line of
  // "--" or "..", with an optional end on each side ("<|", "<", "*", "o" on the left;
  // "|>", ">", "*", "o" on the right).
  static std::optional<ClassRelation> find_class_relation(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (quoted || line[i] == '"') continue;
      if (!((line[i] == '-' && line[i + 1] == '-') || (line[i] == '.' && line[i + 1] == '.'))) continue;
      ClassRelation r{i, i + 2};
      r.dashed = line[i] == '.';
      const auto mark_of = [](char c) {
        return c == '<' || c == '>' ? GraphEdgeMark::Arrow
               : c == '*'           ? GraphEdgeMark::FilledDiamond
                                    : GraphEdgeMark::HollowDiamond;
      };
      if (i >= 2 && line.substr(i - 2, 2) == "<|") {
        r.start = i - 2;
        r.left = GraphEdgeMark::HollowTriangle;
      } else if (i >= 1 && (line[i - 1] == '<' || line[i - 1] == '*' || line[i - 1] == 'o')) {
        if (line[i - 1] != 'o' || i == 1 || line[i - 2] == ' ') {
          r.start = i - 1;
          r.left = mark_of(line[i - 1]);
        }
      }
      const std::string_view after = line.substr(i + 2);
      if (starts_with(after, "|>")) {
        r.end = i + 4;
        r.right = GraphEdgeMark::HollowTriangle;
      } else if (!after.empty() && (after[0] == '>' || after[0] == '*')) {
        r.end = i + 3;
        r.right = mark_of(after[0]);
      } else if (!after.empty() && after[0] == 'o' && (after.size() == 1 || after[1] == ' ')) {
        r.end = i + 3;
        r.right = GraphEdgeMark::HollowDiamond;
      }
      return r;
    }
    return std::nullopt;
  }

  // The text in double quotes at the end (or at the start) of a relation side: the
  // multiplicity written at that class ("1", "0..*").
  static std::optional<std::string> multiplicity(std::string_view side, bool at_end) {
    side = trim(side);
    if (side.size() < 2 || (at_end ? side.back() : side.front()) != '"') return std::nullopt;
    const std::size_t other = at_end ? side.substr(0, side.size() - 1).rfind('"') : side.find('"', 1);
    if (other == std::string_view::npos) return std::nullopt;
    const std::string_view text = at_end ? side.substr(other + 1, side.size() - other - 2) : side.substr(1, other - 1);
    if (trim(text).empty()) return std::nullopt;
    return std::string(trim(text));
  }

  Status class_relation(std::string_view line, const ClassRelation& r) {
    ParsedNode left = class_node(line.substr(0, r.start));
    std::optional<std::string> tail_label = multiplicity(line.substr(0, r.start), true);
    std::string_view right_text = line.substr(r.end);
    std::optional<std::string> label;
    if (const std::size_t colon = label_colon(right_text); colon != std::string_view::npos) {
      const std::string_view text = strip_quotes(trim(right_text.substr(colon + 1)));
      if (!text.empty()) label = std::string(text);
      right_text = right_text.substr(0, colon);
    }
    ParsedNode right = class_node(right_text);
    std::optional<std::string> head_label = multiplicity(right_text, false);
    const std::string a = left.id;
    const std::string b = right.id;
    LQ_TRY(add_node(std::move(left)));
    LQ_TRY(add_node(std::move(right)));
    if (a.empty() || b.empty()) return ok_status();
    // The edge runs from the class written first (drawn above) to the other, each end with
    // the mark its side of the operator gives: a hollow triangle at the parent of "<|--", a
    // filled diamond at the whole of "*--", a hollow one at that of "o--", arrowheads for
    // "<" and ">"; ".." is dashed.
    LQ_TRY(add_edge(a, b, std::move(label)));
    GraphEdge& edge = edges_.back();
    edge.tail = r.left;
    edge.head = r.right;
    edge.dashed = r.dashed;
    edge.tail_label = std::move(tail_label);
    edge.head_label = std::move(head_label);
    if (r.left == GraphEdgeMark::None && r.right == GraphEdgeMark::None) edge.undirected = true;
    return ok_status();
  }

  std::unordered_map<std::string, NodeEntry> table_;
  std::vector<GraphEdge> edges_;
  std::vector<GraphCluster> clusters_;
  std::vector<std::uint32_t> open_clusters_;
  GraphRankDirection direction_ = GraphRankDirection::TopToBottom;
  bool class_mode_ = false;
  std::optional<std::string> open_class_;
  // The composite states open at the line, innermost last, each with its cluster and the
  // number of its present region.
  struct Composite {
    std::string id;
    std::uint32_t cluster = kNoGraphCluster;
    std::uint32_t region = 1;
  };
  std::vector<Composite> composites_;
  // Every composite state's cluster, by the state's id, in id order.
  std::map<std::string, std::uint32_t> composite_clusters_;
  std::vector<std::string> exits_;
  std::size_t notes_ = 0;
};

// Mindmap nodes: each line is a node of its own (two branches may hold the same text),
// whose parent is the nearest line above it that is indented less. "::icon(...)" and
// ":::look" lines decorate the node above them and draw nothing.
Result<Graph> read_mermaid_mindmap(std::string_view text, std::size_t body_offset) {
  Graph graph;
  graph.source_text = std::string(text);
  graph.directed = false;
  struct Open {
    std::size_t indent;
    std::string id;
  };
  std::vector<Open> stack;
  TextLines lines(text.substr(body_offset));
  bool header_seen = false;
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim(*raw);
    if (line.empty() || starts_with(line, "%%") || starts_with(line, "::icon(") || starts_with(line, ":::")) continue;
    if (!header_seen && starts_with(line, "mindmap")) {
      header_seen = true;
      continue;
    }
    const std::size_t indent = static_cast<std::size_t>(line.data() - raw->data());
    if (graph.nodes.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kTextDiagramLabel);
    ParsedNode node = parse_mermaid_node(line);
    if (node.label.empty()) continue;
    char id[24];
    std::snprintf(id, sizeof id, "n%08zu", graph.nodes.size());
    while (!stack.empty() && stack.back().indent >= indent) stack.pop_back();
    if (!stack.empty()) graph.edges.push_back({stack.back().id, id, std::nullopt, true});
    stack.push_back({indent, id});
    graph.nodes.push_back({id, std::move(node.label), 0, 0, 120, 44, node.shape});
  }
  return graph;
}

// Notes of class and state diagrams: "note for A \"text\"" and "note \"text\"" (a class
// diagram's, its text in double quotes, which may run over several lines), "note right of
// A : text" and "note left of A" ... "end note" (a state diagram's). The lines of a note
// draw nothing themselves; each finished note is handed out once, by `take`.
struct MermaidNote {
  std::string target;  // empty for a note of its own
  std::string text;
};

class NoteText {
 public:
  bool swallows(std::string_view line) {
    if (in_block_) {
      if (line == "end note") {
        in_block_ = false;
        finish();
      } else {
        add_line(line);
      }
      return true;
    }
    if (in_quote_) {
      const std::size_t close = line.find('"');
      add_line(line.substr(0, close));
      if (odd_quotes(line)) {
        in_quote_ = false;
        finish();
      }
      return true;
    }
    if (!starts_with(line, "note ")) return false;
    current_ = {};
    std::string_view rest = trim(line.substr(5));
    if (starts_with(rest, "for ")) {
      rest = trim(rest.substr(4));
      const std::size_t end = rest.find_first_of(" \t\"");
      current_.target = std::string(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : trim(rest.substr(end));
    } else {
      for (std::string_view side : {"right of ", "left of ", "over "}) {
        if (!starts_with(rest, side)) continue;
        rest = trim(rest.substr(side.size()));
        const std::size_t colon = rest.find(':');
        current_.target = std::string(trim(rest.substr(0, colon)));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
        break;
      }
    }
    if (starts_with(rest, ":")) rest = trim(rest.substr(1));
    if (starts_with(rest, "\"")) {
      rest = rest.substr(1);
      const std::size_t close = rest.find('"');
      add_line(rest.substr(0, close));
      if (close == std::string_view::npos) {
        in_quote_ = true;
      } else {
        finish();
      }
    } else if (!rest.empty()) {
      add_line(rest);
      finish();
    } else if (line.find(':') == std::string_view::npos) {
      in_block_ = true;
    }
    return true;
  }

  std::optional<MermaidNote> take() {
    std::optional<MermaidNote> note = std::move(done_);
    done_.reset();
    return note;
  }

 private:
  static bool odd_quotes(std::string_view line) { return std::count(line.begin(), line.end(), '"') % 2 == 1; }

  // One line of the text; a written "\n" or "<br>" breaks it too.
  void add_line(std::string_view line) {
    if (!lines_.empty()) lines_ += '\n';
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
        lines_ += '\n';
        ++i;
      } else {
        lines_ += line[i];
      }
    }
  }

  void finish() {
    current_.text = with_line_breaks(std::string(trim(lines_)));
    lines_.clear();
    if (!current_.text.empty()) done_ = std::move(current_);
    current_ = {};
  }

  bool in_block_ = false;
  bool in_quote_ = false;
  MermaidNote current_;
  std::string lines_;
  std::optional<MermaidNote> done_;
};

}  // namespace

static ParsedNode parse_mermaid_node_text(std::string_view text);

std::optional<ArrowMatch> find_mermaid_arrow(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '<' && c != '-' && c != '=' && c != '*' && c != 'o') continue;
    if (auto match = arrow_at(text, i)) return match;
    // A run of '=' that is no operator at its start is none later in the run either; skipping
    // it keeps the scan linear.
    if (c == '=') i += run_of(text, i, '=') - 1;
  }
  return std::nullopt;
}

// The node of "A@{ shape: cyl, label: \"DB\" }": the id before "@{", the label and shape
// its data gives (the id and a rounded box without them).
std::optional<ParsedNode> node_with_shape_data(std::string_view text) {
  const std::size_t at = text.find("@{");
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.rfind('}');
  if (close == std::string_view::npos || close < at + 2) return std::nullopt;
  ParsedNode node{diagram::clean_node_text(text.substr(0, at)), {}, GraphNodeShape::RoundedRectangle};
  node.label = node.id;
  std::string_view body = text.substr(at + 2, close - at - 2);
  while (!body.empty()) {
    // One "key: value" pair; a quoted value may hold commas.
    const std::size_t colon = body.find(':');
    if (colon == std::string_view::npos) break;
    const std::string_view key = trim(body.substr(0, colon));
    std::string_view rest = trim(body.substr(colon + 1));
    std::string_view value;
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t end = rest.find('"', 1);
      value = end == std::string_view::npos ? rest.substr(1) : rest.substr(1, end - 1);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const std::size_t comma = rest.find(',');
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    } else {
      const std::size_t comma = rest.find(',');
      value = trim(comma == std::string_view::npos ? rest : rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (key == "label") node.label = std::string(value);
    if (key == "shape") {
      if (value == "cyl" || value == "cylinder" || value == "db" || value == "database") {
        node.shape = GraphNodeShape::Cylinder;
      } else if (value == "circle" || value == "circ" || value == "dbl-circ" || value == "double-circle") {
        node.shape = GraphNodeShape::Circle;
      } else if (value == "diam" || value == "diamond" || value == "decision" || value == "question") {
        node.shape = GraphNodeShape::Diamond;
      } else if (value == "rect" || value == "rectangle" || value == "proc" || value == "process") {
        node.shape = GraphNodeShape::Rectangle;
      }
    }
    body = rest;
  }
  return node;
}

// A label with its "<br>", "<br/>" and "<br />" (any letter case) as line breaks.
std::string with_line_breaks(std::string label) {
  std::string out;
  out.reserve(label.size());
  for (std::size_t i = 0; i < label.size();) {
    if (label[i] == '<' && i + 3 < label.size() && (label[i + 1] == 'b' || label[i + 1] == 'B') &&
        (label[i + 2] == 'r' || label[i + 2] == 'R')) {
      std::size_t j = i + 3;
      while (j < label.size() && label[j] == ' ') ++j;
      if (j < label.size() && label[j] == '/') ++j;
      if (j < label.size() && label[j] == '>') {
        out += '\n';
        i = j + 1;
        continue;
      }
    }
    out += label[i++];
  }
  return out;
}

ParsedNode parse_mermaid_node(std::string_view text) {
  ParsedNode node = parse_mermaid_node_text(text);
  if (node.label.find('<') != std::string::npos) node.label = with_line_breaks(std::move(node.label));
  return node;
}

static ParsedNode parse_mermaid_node_text(std::string_view text) {
  if (trim(text) == "[*]") return {"[*]", "\u25CF", GraphNodeShape::Circle};
  if (auto node = node_with_shape_data(text)) return std::move(*node);
  // The shape is the bracket that opens first (the longest at that place): a ">" or "("
  // inside the label ("A[one<br/>two]") opens nothing.
  const BracketPair* chosen = nullptr;
  std::size_t chosen_open = std::string_view::npos;
  for (const BracketPair& pair : kBrackets) {
    const std::size_t open = text.find(pair.open);
    if (open == std::string_view::npos || open >= chosen_open) continue;
    const std::size_t close = text.rfind(pair.close);
    if (close == std::string_view::npos || close < open + pair.open.size()) continue;
    chosen = &pair;
    chosen_open = open;
  }
  if (chosen != nullptr) {
    const std::size_t inner = chosen_open + chosen->open.size();
    const std::size_t close = text.rfind(chosen->close);
    return {std::string(trim(text.substr(0, chosen_open))),
            std::string(strip_quotes(trim(text.substr(inner, close - inner)))), chosen->shape};
  }
  // A ":::look" after a plain id sets the node's look and is not part of its name.
  if (const std::size_t look = text.find(":::"); look != std::string_view::npos && look > 0) {
    text = text.substr(0, look);
  }
  std::string cleaned = diagram::clean_node_text(text);
  return {cleaned, cleaned, GraphNodeShape::RoundedRectangle};
}

Result<Graph> parse_mermaid_flowchart(std::string_view text) {
  const MermaidHead head = read_mermaid_head(text);
  // Pies, gantt charts and git graphs are pages of their own, drawn by the converter.
  if (head.kind == MermaidKind::Undrawn || head.kind == MermaidKind::Pie || head.kind == MermaidKind::Gantt ||
      head.kind == MermaidKind::Git) {
    return undrawn_mermaid_kind_error(head.word);
  }
  if (head.kind == MermaidKind::Er) return read_mermaid_er(text, head.body_offset);
  if (head.kind == MermaidKind::Mindmap) return read_mermaid_mindmap(text, head.body_offset);
  const bool class_mode = head.kind == MermaidKind::Class;
  FlowchartBuilder builder(class_mode);
  NoteText note;
  // Subgraphs are not drawn as boxes, but they nest under the same bound as everywhere else.
  std::size_t subgraph_depth = 0;
  bool first_statement = true;
  TextLines lines(text.substr(head.body_offset));
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim(*raw);
    if (head.kind != MermaidKind::Other && note.swallows(line)) {
      if (auto done = note.take(); done && (class_mode || head.kind == MermaidKind::State)) {
        LQ_TRY(builder.add_note(std::move(done->target), std::move(done->text)));
      }
      continue;
    }
    if (line == "subgraph" || starts_with(line, "subgraph ")) {
      if (++subgraph_depth > diagram::kMaxTextDiagramNesting) return diagram::nesting_limit_error(kTextDiagramLabel);
      if (head.kind != MermaidKind::Class) LQ_TRY(builder.open_subgraph(line.substr(8)));
    } else if (line == "end" && subgraph_depth > 0) {
      --subgraph_depth;
      builder.close_subgraph();
    }
    // The head's direction, and a state diagram's or the outermost "direction" line.
    if (first_statement || (starts_with(line, "direction ") && subgraph_depth == 0)) {
      if (auto direction = line_direction(line)) builder.set_direction(*direction);
    }
    if (!line.empty() && !starts_with(line, "%%")) first_statement = false;
    if (line.empty() || skipped_line(line)) continue;
    if (head.kind != MermaidKind::Other && setting_line(line, class_mode)) continue;
    if (class_mode) {
      LQ_TRY(builder.class_statement(line));
    } else if (head.kind == MermaidKind::State) {
      LQ_TRY(builder.state_statement(line));
    } else {
      LQ_TRY(builder.statement(line));
    }
  }
  return builder.finish(text);
}

}  // namespace lq
