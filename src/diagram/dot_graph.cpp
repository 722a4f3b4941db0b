// The DOT-like graph reader. After the header ("graph" or "digraph", optionally preceded by
// "strict", then an optional name), statements are read inside nested scopes: node and edge
// statements, edge chains whose ends may be subgraphs, `node`/`edge`/`graph` attribute
// defaults and `key=value` graph attributes (read as attributes, never as nodes). A
// subgraph's closing brace ends only the subgraph. Nesting is kept on an explicit stack.
//
// The attributes that change what the picture means are kept: the graph's `rankdir`,
// subgraphs named "cluster..." (drawn as labelled frames around their nodes, with their
// `label`, `color`, `fillcolor`/`bgcolor` and `style=filled`), and on nodes and edges
// `label`, `shape`, `color`, `fillcolor` and `style` (filled, rounded, invis), with node
// `width` and `height` and the graph's `nodesep` and `ranksep` for the sizes and gaps, and
// an edge's `dir`, `arrowhead` and `arrowtail` for the marks at its ends.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "diagram/dot_tokens.hpp"
#include "diagram/internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::DotToken;
using diagram::DotTokenizer;
using diagram::DotTokenKind;

// The node mentions kept for subgraphs that may become the end of an edge (subgraph nesting
// is bounded as in every text diagram, kMaxTextDiagramNesting).
constexpr std::size_t kMaxDotSubgraphMentions = 4000000;

using Attrs = std::unordered_map<std::string, std::string>;

// Lengths in inches: the least `nodesep` and `ranksep`, the most of any length (a larger
// one would only ask for a page past every budget), and the side of a point node (the
// default, and the least drawn), in points.
constexpr double kMinDotSep = 0.02;
constexpr double kMaxDotInches = 100;
constexpr double kDotPointSide = 3.6;
constexpr double kMinDotPointSide = 1;
// A node's least size (0.75 by 0.5 inch; a circle 0.5 inch across), and the margin round
// the drawing, in points.
constexpr double kDotNodeWidth = 54;
constexpr double kDotNodeHeight = 36;
constexpr double kDotMargin = 12;

// The parts after a node name (port, compass point) read before the next statement.
constexpr int kMaxDotPortParts = 4;

// Clusters beyond this many are read as plain subgraphs.
constexpr std::size_t kMaxDotClusters = 100000;

struct NodeRecord {
  std::string id;
  bool declared = false;  // named in a node statement
  std::optional<std::string> label;
  std::optional<std::string> shape;
  std::optional<std::string> color;
  std::optional<std::string> fill;
  std::optional<std::string> style;
  std::optional<std::string> peripheries;
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::optional<std::string> fixedsize;
  std::uint32_t cluster = kNoGraphCluster;
  std::uint32_t rank_group = kNoGraphRankGroup;
};

// What an edge keeps of its attributes.
struct EdgeLook {
  std::optional<std::string> label;
  std::optional<std::string> color;
  std::optional<std::string> style;
  std::optional<std::string> dir;
  std::optional<std::string> arrowhead;
  std::optional<std::string> arrowtail;
};

// Sets one end of an edge to the marks an arrow name gives, from the tip back.
void set_edge_end(std::string_view name, GraphEdgeMark& first, GraphMarkHalf& half,
                  std::vector<GraphMarkPart>& behind) {
  std::vector<GraphMarkPart> marks = diagram::dot_arrow_marks(name);
  first = marks.front().mark;
  half = marks.front().half;
  behind.assign(marks.begin() + 1, marks.end());
}

// The marks of an edge: `dir` (forward in a digraph, none in a graph, else as written:
// forward, back, both or none) says which ends have one, `arrowhead` at the target and
// `arrowtail` at the source which (the plain arrowhead unless named).
void apply_edge_marks(GraphEdge& edge, const EdgeLook& look, bool directed) {
  const std::string_view dir =
      look.dir ? trim_ascii_white_space(*look.dir) : std::string_view(directed ? "forward" : "none");
  const bool known = dir == "forward" || dir == "back" || dir == "both" || dir == "none";
  const std::string_view ends = known ? dir : std::string_view(directed ? "forward" : "none");
  edge.head = GraphEdgeMark::None;
  edge.tail = GraphEdgeMark::None;
  if (ends == "forward" || ends == "both") {
    set_edge_end(look.arrowhead.value_or("normal"), edge.head, edge.head_half, edge.head_behind);
  }
  if (ends == "back" || ends == "both") {
    set_edge_end(look.arrowtail.value_or("normal"), edge.tail, edge.tail_half, edge.tail_behind);
  }
}

struct Scope {
  Attrs node_defaults;
  Attrs edge_defaults;
  // The innermost cluster around the scope, and whether this scope opened it.
  std::uint32_t cluster = kNoGraphCluster;
  bool opens_cluster = false;
  // The subgraph's `rank`: its nodes share a layer.
  std::optional<GraphRankKind> rank;
  std::size_t mentions_start = 0;
  // The edge chain of the statement this scope is an operand of.
  std::vector<std::uint32_t> chain_from;
  bool chain_pending = false;
  std::size_t chain_label_from = 0;
};

// Whether a style list ("filled, rounded", "setlinewidth(2),invis") names a style.
bool has_style(const std::optional<std::string>& style, std::string_view name) {
  if (!style) return false;
  std::string_view rest = *style;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = diagram::trim(rest.substr(0, comma));
    if (const std::size_t paren = item.find('('); paren != std::string_view::npos) item = item.substr(0, paren);
    if (equals_ascii_ci(item, name)) return true;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return false;
}

GraphNodeShape dot_shape(const NodeRecord& node) {
  const bool rounded = has_style(node.style, "rounded");
  if (!node.shape) {
    if (rounded) return GraphNodeShape::RoundedRectangle;
    return node.declared ? GraphNodeShape::Rectangle : GraphNodeShape::RoundedRectangle;
  }
  const std::string& s = *node.shape;
  if (s == "rounded" || s == "Mrecord") return GraphNodeShape::RoundedRectangle;
  if (s == "ellipse" || s == "circle" || s == "oval" || s == "doublecircle" || s == "point" || s == "egg")
    return GraphNodeShape::Circle;
  if (s == "diamond" || s == "Mdiamond") return GraphNodeShape::Diamond;
  if (s == "octagon" || s == "doubleoctagon" || s == "tripleoctagon") return GraphNodeShape::Octagon;
  if (s == "cylinder") return GraphNodeShape::Cylinder;
  return rounded ? GraphNodeShape::RoundedRectangle : GraphNodeShape::Rectangle;
}

// The outlines a node is drawn with: its `peripheries` attribute (0 to 3, 0 as 1), else
// those of its shape (doublecircle and doubleoctagon two, tripleoctagon three).
std::uint8_t dot_peripheries(const NodeRecord& node) {
  if (node.peripheries) {
    std::uint8_t n = 0;
    const std::string& text = *node.peripheries;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') n = static_cast<std::uint8_t>(text[0] - '0');
    return std::max<std::uint8_t>(n, 1);
  }
  if (!node.shape) return 1;
  if (*node.shape == "doublecircle" || *node.shape == "doubleoctagon") return 2;
  if (*node.shape == "tripleoctagon") return 3;
  return 1;
}

// Shapes that draw the label alone.
bool outline_free(const NodeRecord& node) {
  return node.shape &&
         (*node.shape == "plaintext" || *node.shape == "plain" || *node.shape == "none" || *node.shape == "underline");
}

// The fill of a filled node or cluster: its fill colour, else its colour, else light grey.
std::optional<std::string> filled_color(const std::optional<std::string>& style, const std::optional<std::string>& fill,
                                        const std::optional<std::string>& color) {
  if (!has_style(style, "filled")) return std::nullopt;
  if (fill) {
    if (auto c = diagram::dot_color(*fill)) return c;
  }
  if (color) {
    if (auto c = diagram::dot_color(*color)) return c;
  }
  return std::string("#d3d3d3");
}

std::optional<std::string> color_of(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return diagram::dot_color(*value);
}

// A label's escapes as the language defines them: \N the node's name, \G the graph's,
// \n \l \r line ends (one at the very end ends nothing), \\ a backslash.
std::string label_text(std::string_view label, std::string_view node_id, std::string_view graph_name) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '\\' || i + 1 == label.size()) {
      out.push_back(label[i]);
      continue;
    }
    const char e = label[++i];
    switch (e) {
      case 'N': out.append(node_id); break;
      case 'G': out.append(graph_name); break;
      case 'n':
      case 'l':
      case 'r':
        if (i + 1 < label.size()) out.push_back('\n');
        break;
      case '\\': out.push_back('\\'); break;
      default: out.push_back('\\'); out.push_back(e);
    }
  }
  return out;
}

class DotReader {
 public:
  explicit DotReader(std::string_view text) : tokens_(text) {}

  Result<Graph> run(std::string_view text) {
    Graph graph;
    graph.source_text = std::string(text);
    graph.directed = true;
    // Header: the first "graph" or "digraph" token.
    while (true) {
      const DotToken t = take();
      if (t.kind == DotTokenKind::End) return finish(std::move(graph));
      if (t.is_word("graph") || t.is_word("digraph")) {
        graph.directed = t.raw == "digraph";
        break;
      }
    }
    if (peek(0).kind == DotTokenKind::End) return finish(std::move(graph));
    if (!peek(0).is("{")) {
      const DotToken name = take();
      graph.title = name.kind == DotTokenKind::Quoted ? "\"" + std::string(name.raw) + "\"" : std::string(name.raw);
      graph_name_ = name.value();
    }
    if (peek(0).is("{")) take();
    scopes_.emplace_back();
    LQ_TRY(statements());
    return finish(std::move(graph));
  }

 private:
  const DotToken& peek(std::size_t k) {
    while (ahead_.size() <= k) ahead_.push_back(tokens_.next());
    return ahead_[k];
  }
  DotToken take() {
    peek(0);
    DotToken t = ahead_.front();
    ahead_.erase(ahead_.begin());
    return t;
  }

  // The node of a token, created at its first mention with the scope's defaults.
  Result<std::uint32_t> mention(const DotToken& token) {
    std::string id = token.kind == DotTokenKind::Id     ? diagram::clean_node_text(token.raw)
                     : token.kind == DotTokenKind::Html ? std::string(token.raw)
                                                        : token.value();
    // "name:port" and "name:port:compass" name the node; the port is dropped.
    if (token.kind == DotTokenKind::Id) {
      const std::size_t colon = id.find(':');
      if (colon != std::string::npos && colon > 0) id.resize(colon);
    }
    skip_port(token);
    auto [it, fresh] = index_.try_emplace(id, static_cast<std::uint32_t>(nodes_.size()));
    if (fresh) {
      if (nodes_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kTextDiagramLabel);
      NodeRecord record;
      record.id = std::move(id);
      apply_node_attrs(record, scopes_.back().node_defaults, false);
      nodes_.push_back(std::move(record));
    }
    const std::uint32_t cluster = scopes_.back().cluster;
    if (cluster != kNoGraphCluster) {
      // A node goes to the deepest cluster that names it.
      NodeRecord& node = nodes_[it->second];
      if (node.cluster == kNoGraphCluster || cluster_depth_[cluster] > cluster_depth_[node.cluster]) {
        node.cluster = cluster;
      }
    }
    if (scopes_.size() > 1) {
      if (mentions_.size() >= kMaxDotSubgraphMentions) return subgraph_members_limit_error();
      mentions_.push_back(it->second);
    }
    return it->second;
  }

  // The port and compass point after a node name, however they are quoted: one identifier
  // ("a:p:n"), or parts that quotes split into several tokens ("a":"p", a:"p":n, "a":p).
  // Nodes are drawn as one box, so the edge ends on the node and the parts are dropped;
  // none of them may become a node or take the attribute list that follows.
  void skip_port(const DotToken& name) {
    // The name (or the part before) ended with ':', so the next operand is a part.
    bool open = name.kind == DotTokenKind::Id && name.raw.size() > 1 && name.raw.back() == ':';
    // A name has a port and a compass point at most; a few more parts are still read as
    // parts, so that a stray ':' never makes a node.
    for (int part = 0; part < kMaxDotPortParts; ++part) {
      const DotToken& next = peek(0);
      const bool colon_first = next.kind == DotTokenKind::Id && next.raw.starts_with(':');
      if (!colon_first && !(open && next.is_operand())) return;
      open = next.kind == DotTokenKind::Id && next.raw.ends_with(':');
      take();
    }
  }

  static ConvertError subgraph_members_limit_error() {
    return ConvertError::limit(std::string(kTextDiagramLabel) + " exceeds maximum subgraph members (" +
                               std::to_string(kMaxDotSubgraphMentions) + ")");
  }

  static void apply_node_attrs(NodeRecord& node, const Attrs& attrs, bool replace) {
    if (replace) {
      node.label.reset();
      node.shape.reset();
      node.color.reset();
      node.fill.reset();
      node.style.reset();
      node.peripheries.reset();
      node.width.reset();
      node.height.reset();
      node.fixedsize.reset();
    }
    if (const auto it = attrs.find("label"); it != attrs.end()) node.label = it->second;
    if (const auto it = attrs.find("shape"); it != attrs.end()) node.shape = it->second;
    if (const auto it = attrs.find("color"); it != attrs.end()) node.color = it->second;
    if (const auto it = attrs.find("fillcolor"); it != attrs.end()) node.fill = it->second;
    if (const auto it = attrs.find("style"); it != attrs.end()) node.style = it->second;
    if (const auto it = attrs.find("peripheries"); it != attrs.end()) node.peripheries = it->second;
    if (const auto it = attrs.find("width"); it != attrs.end()) node.width = it->second;
    if (const auto it = attrs.find("height"); it != attrs.end()) node.height = it->second;
    if (const auto it = attrs.find("fixedsize"); it != attrs.end()) node.fixedsize = it->second;
  }

  static void apply_edge_attrs(EdgeLook& look, const Attrs& attrs) {
    if (const auto it = attrs.find("label"); it != attrs.end()) look.label = it->second;
    if (const auto it = attrs.find("color"); it != attrs.end()) look.color = it->second;
    if (const auto it = attrs.find("style"); it != attrs.end()) look.style = it->second;
    if (const auto it = attrs.find("dir"); it != attrs.end()) look.dir = it->second;
    if (const auto it = attrs.find("arrowhead"); it != attrs.end()) look.arrowhead = it->second;
    if (const auto it = attrs.find("arrowtail"); it != attrs.end()) look.arrowtail = it->second;
  }

  // `size`: "W,H" or "W" (both sides) in inches, "!" after it to scale a smaller drawing
  // up; none for anything else or a side that is not positive.
  static std::optional<GraphPageLimit> page_limit_of(std::string_view value) {
    GraphPageLimit limit;
    std::string_view text = trim_ascii_white_space(value);
    if (!text.empty() && text.back() == '!') {
      limit.fill = true;
      text = trim_ascii_white_space(text.substr(0, text.size() - 1));
    }
    const std::size_t comma = text.find(',');
    const std::optional<double> w = parse_f64_text(std::string(trim_ascii_white_space(text.substr(0, comma))));
    const std::optional<double> h = comma == std::string_view::npos
                                        ? w
                                        : parse_f64_text(std::string(trim_ascii_white_space(text.substr(comma + 1))));
    if (!w || !h || !(*w > 0) || !(*h > 0) || !std::isfinite(*w) || !std::isfinite(*h)) return std::nullopt;
    limit.width = *w * 72;
    limit.height = *h * 72;
    return limit;
  }

  // A subgraph's `rank` value; none for "" and anything unknown.
  static std::optional<GraphRankKind> rank_kind_of(std::string_view value) {
    const std::string_view v = trim_ascii_white_space(value);
    if (v == "same") return GraphRankKind::Same;
    if (v == "min") return GraphRankKind::Min;
    if (v == "source") return GraphRankKind::Source;
    if (v == "max") return GraphRankKind::Max;
    if (v == "sink") return GraphRankKind::Sink;
    return std::nullopt;
  }

  // The nodes named in a closing subgraph with a `rank` (and in its subgraphs) join a new
  // group of that kind, unless an inner subgraph's group holds them already.
  Status close_rank_group(const Scope& scope) {
    if (!scope.rank) return ok_status();
    member_work_ += mentions_.size() - scope.mentions_start;
    if (member_work_ > 2 * kMaxDotSubgraphMentions) return subgraph_members_limit_error();
    const auto group = static_cast<std::uint32_t>(rank_groups_.size());
    rank_groups_.push_back(*scope.rank);
    for (std::size_t k = scope.mentions_start; k < mentions_.size(); ++k) {
      NodeRecord& node = nodes_[mentions_[k]];
      if (node.rank_group == kNoGraphRankGroup) node.rank_group = group;
    }
    return ok_status();
  }

  // A length in inches as points: the number the value starts with ("1.2 equally" is 1.2),
  // raised to `low` inches and kept within kMaxDotInches; none when it starts with none.
  static std::optional<double> inches_of(std::string_view value, double low) {
    std::string_view text = trim_ascii_white_space(value);
    const std::size_t end = text.find_first_of(" \t,");
    const std::optional<double> n = parse_f64_text(std::string(text.substr(0, end)));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return std::clamp(*n, low, kMaxDotInches) * 72;
  }

  // A graph attribute (`key=value` or `graph [...]`) of the current scope: the direction and
  // the page size at the top level, the look of the cluster that the scope opens.
  void graph_attribute(const std::string& key, const std::string& value) {
    Scope& scope = scopes_.back();
    if (scopes_.size() == 1) {
      if (key == "rankdir") {
        if (equals_ascii_ci(value, "LR")) rank_direction_ = GraphRankDirection::LeftToRight;
        if (equals_ascii_ci(value, "RL")) rank_direction_ = GraphRankDirection::RightToLeft;
        if (equals_ascii_ci(value, "BT")) rank_direction_ = GraphRankDirection::BottomToTop;
        if (equals_ascii_ci(value, "TB")) rank_direction_ = GraphRankDirection::TopToBottom;
      }
      if (key == "size") page_limit_ = page_limit_of(value);
      // Landscape: "rotate=90", "landscape=true" or "orientation" landscape (or just "l").
      if (key == "rotate") landscape_ = trim_ascii_white_space(value) == "90";
      if (key == "landscape") landscape_ = parse_bool_text(value);
      if (key == "orientation") landscape_ = !value.empty() && (value[0] == 'l' || value[0] == 'L');
      if (key == "nodesep") node_gap_ = inches_of(value, kMinDotSep);
      if (key == "ranksep") layer_gap_ = inches_of(value, kMinDotSep);
      return;
    }
    if (key == "rank") scope.rank = rank_kind_of(value);
    if (!scope.opens_cluster) return;
    ClusterRecord& cluster = clusters_[scope.cluster];
    if (key == "label") cluster.label = value;
    if (key == "color" || key == "pencolor") cluster.color = value;
    if (key == "fillcolor" || key == "bgcolor") cluster.fill = value;
    if (key == "bgcolor" && !cluster.style) cluster.style = "filled";
    if (key == "style") cluster.style = value;
  }

  // An attribute list from its "[" to its "]" (further lists right after it are read too).
  Attrs attributes() {
    Attrs attrs;
    while (peek(0).is("[")) {
      take();
      while (true) {
        const DotToken t = peek(0);
        if (t.kind == DotTokenKind::End) return attrs;
        if (t.is("]")) {
          take();
          break;
        }
        const DotToken key = take();
        if (key.kind == DotTokenKind::Punct) continue;
        if (!peek(0).is("=")) continue;
        take();
        if (!peek(0).is_operand()) continue;
        const DotToken value = take();
        std::string text = value.kind == DotTokenKind::Html ? "\x01" + std::string(value.raw) : value.value();
        attrs[key.value()] = std::move(text);
      }
    }
    return attrs;
  }

  Status add_edge(std::uint32_t from, std::uint32_t to) {
    if (edges_.size() >= kMaxGraphEdges) return graph_edges_limit_error(kTextDiagramLabel);
    GraphEdge edge;
    edge.from = nodes_[from].id;
    edge.to = nodes_[to].id;
    edges_.push_back(std::move(edge));
    EdgeLook look;
    apply_edge_attrs(look, scopes_.back().edge_defaults);
    edge_looks_.push_back(std::move(look));
    return ok_status();
  }

  // Links the pending chain of the current scope to an operand, then reads what follows it:
  // another edge operator (the chain goes on) or an attribute list for the chain's edges.
  Status operand(std::vector<std::uint32_t> members, bool single_node) {
    Scope& scope = scopes_.back();
    bool in_chain = scope.chain_pending;
    if (scope.chain_pending) {
      for (const std::uint32_t f : scope.chain_from) {
        for (const std::uint32_t t : members) LQ_TRY(add_edge(f, t));
      }
      scope.chain_pending = false;
    } else {
      scope.chain_label_from = edges_.size();
    }
    while (true) {
      if (peek(0).kind == DotTokenKind::EdgeOp) {
        take();
        Scope& s = scopes_.back();
        s.chain_from = std::move(members);
        s.chain_pending = true;
        return ok_status();
      }
      if (!peek(0).is("[")) return ok_status();
      Attrs attrs = attributes();
      if (!in_chain && single_node && !members.empty()) {
        // A node statement: the node's own list replaces the attributes it had.
        Attrs merged = scopes_.back().node_defaults;
        for (auto& [k, v] : attrs) merged[k] = v;
        NodeRecord& node = nodes_[members.front()];
        apply_node_attrs(node, merged, true);
        node.declared = true;
      } else {
        for (std::size_t e = scopes_.back().chain_label_from; e < edges_.size(); ++e) {
          apply_edge_attrs(edge_looks_[e], attrs);
        }
      }
      scopes_.back().chain_label_from = edges_.size();
      in_chain = true;
    }
  }

  Status open_scope() {
    if (scopes_.size() >= diagram::kMaxTextDiagramNesting) return diagram::nesting_limit_error(kTextDiagramLabel);
    Scope inner;
    inner.node_defaults = scopes_.back().node_defaults;
    inner.edge_defaults = scopes_.back().edge_defaults;
    inner.mentions_start = mentions_.size();
    inner.cluster = scopes_.back().cluster;
    scopes_.push_back(std::move(inner));
    return ok_status();
  }

  // Makes the scope just opened the scope of a new cluster inside the enclosing one.
  void open_cluster() {
    if (clusters_.size() >= kMaxDotClusters) return;
    Scope& scope = scopes_.back();
    const std::uint32_t parent = scope.cluster;
    ClusterRecord record;
    record.parent = parent;
    clusters_.push_back(std::move(record));
    cluster_depth_.push_back(parent == kNoGraphCluster ? 1 : cluster_depth_[parent] + 1);
    scope.cluster = static_cast<std::uint32_t>(clusters_.size() - 1);
    scope.opens_cluster = true;
  }

  Status statements() {
    while (true) {
      const DotToken t = peek(0);
      if (t.kind == DotTokenKind::End) return ok_status();
      if (t.is("}")) {
        take();
        if (scopes_.size() == 1) return ok_status();
        const std::size_t start = scopes_.back().mentions_start;
        LQ_TRY(close_rank_group(scopes_.back()));
        scopes_.pop_back();
        // The members are gathered only for a subgraph that ends an edge, under a budget
        // of their own: nested subgraphs would otherwise gather the same mentions again.
        std::vector<std::uint32_t> members;
        if (scopes_.back().chain_pending || peek(0).kind == DotTokenKind::EdgeOp) {
          member_work_ += mentions_.size() - start;
          if (member_work_ > 2 * kMaxDotSubgraphMentions) return subgraph_members_limit_error();
          members.assign(mentions_.begin() + static_cast<std::ptrdiff_t>(start), mentions_.end());
          std::sort(members.begin(), members.end());
          members.erase(std::unique(members.begin(), members.end()), members.end());
        }
        // The parent keeps the members as its own mentions; the top level needs none.
        if (scopes_.size() == 1) mentions_.resize(start);
        LQ_TRY(operand(std::move(members), false));
        continue;
      }
      if (t.is(";") || t.is(",") || t.kind == DotTokenKind::EdgeOp || t.is("]") || t.is("=") || t.is("[")) {
        if (t.is("[")) {
          (void)attributes();
        } else {
          take();
        }
        continue;
      }
      if (t.is("{")) {
        take();
        LQ_TRY(open_scope());
        continue;
      }
      if (t.is_word("subgraph")) {
        take();
        bool cluster = false;
        if (peek(0).is_operand()) cluster = diagram::starts_with(take().value(), "cluster");
        if (peek(0).is("{")) {
          take();
          LQ_TRY(open_scope());
          if (cluster) open_cluster();
        }
        continue;
      }
      if ((t.is_word("node") || t.is_word("edge") || t.is_word("graph")) && peek(1).is("[")) {
        const bool node = t.is_word("node");
        const bool edge = t.is_word("edge");
        take();
        Attrs attrs = attributes();
        Attrs& target = node ? scopes_.back().node_defaults : scopes_.back().edge_defaults;
        if (node || edge) {
          for (auto& [k, v] : attrs) target[k] = std::move(v);
        } else {
          for (const auto& [k, v] : attrs) graph_attribute(k, v);
        }
        continue;
      }
      if (t.is_operand() && peek(1).is("=")) {
        // A graph attribute: key = value.
        const DotToken key = take();
        take();
        if (peek(0).is_operand()) {
          const DotToken value = take();
          graph_attribute(key.value(),
                          value.kind == DotTokenKind::Html ? "\x01" + std::string(value.raw) : value.value());
        }
        continue;
      }
      const DotToken name = take();
      LQ_ASSIGN_OR_RETURN(const std::uint32_t node, mention(name));
      LQ_TRY(operand({node}, true));
    }
  }

  Graph finish(Graph graph) {
    std::vector<std::uint32_t> order(nodes_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return nodes_[a].id < nodes_[b].id; });
    graph.nodes.reserve(order.size());
    for (const std::uint32_t i : order) {
      const NodeRecord& node = nodes_[i];
      GraphNode out{node.id, std::string(), 0, 0, 120, 44, dot_shape(node)};
      node_label(
          node,
          rank_direction_ == GraphRankDirection::LeftToRight || rank_direction_ == GraphRankDirection::RightToLeft,
          out);
      out.stroke_color = color_of(node.color);
      out.fill_color = filled_color(node.style, node.fill, node.color);
      out.invisible = has_style(node.style, "invis");
      out.outlined = !outline_free(node);
      out.peripheries = dot_peripheries(node);
      out.cluster = node.cluster;
      out.rank_group = node.rank_group;
      out.min_width = node.width ? inches_of(*node.width, 0) : std::nullopt;
      out.min_height = node.height ? inches_of(*node.height, 0) : std::nullopt;
      const bool round = node.shape && (*node.shape == "circle" || *node.shape == "doublecircle");
      // "fixedsize" true (or "shape"): the size asked for, whatever the label needs.
      out.fixed_size = node.fixedsize && (*node.fixedsize == "true" || *node.fixedsize == "shape");
      if (round) {
        // A circle is as wide as it is tall: the larger side asked for.
        const double side = std::max(out.min_width.value_or(0), out.min_height.value_or(0));
        out.min_width = out.min_height = side > 0 ? side : kDotNodeHeight;
      }
      if (out.fixed_size && !out.min_width) out.min_width = kDotNodeWidth;
      if (out.fixed_size && !out.min_height) out.min_height = kDotNodeHeight;
      if (node.shape && *node.shape == "point") {
        // A small filled dot without its label: as wide as the smaller side asked for.
        double side = kDotPointSide;
        if (node.width && node.height) {
          side = std::min(*out.min_width, *out.min_height);
        } else if (node.width || node.height) {
          side = node.width ? *out.min_width : *out.min_height;
        }
        out.label.clear();
        out.min_width = out.min_height = std::max(side, kMinDotPointSide);
        if (!out.fill_color) out.fill_color = out.stroke_color.value_or("#000000");
        if (!out.stroke_color) out.stroke_color = out.fill_color;
      }
      graph.nodes.push_back(std::move(out));
    }
    for (std::size_t e = 0; e < edges_.size(); ++e) {
      const EdgeLook& look = edge_looks_[e];
      if (look.label) edges_[e].label = plain_label(*look.label);
      edges_[e].color = color_of(look.color);
      edges_[e].invisible = has_style(look.style, "invis");
      apply_edge_marks(edges_[e], look, graph.directed);
    }
    graph.edges = std::move(edges_);
    graph.rank_direction = rank_direction_;
    graph.page_limit = page_limit_;
    graph.node_gap = node_gap_;
    graph.layer_gap = layer_gap_;
    // A page without a node keeps the fixed look's empty page.
    if (!graph.nodes.empty()) graph.margin = kDotMargin;
    graph.least_node_size = {kDotNodeWidth, kDotNodeHeight};
    graph.landscape = landscape_;
    graph.rank_groups = std::move(rank_groups_);
    graph.clusters.reserve(clusters_.size());
    for (ClusterRecord& record : clusters_) {
      GraphCluster cluster;
      cluster.label = record.label ? plain_label(*record.label) : std::string();
      cluster.parent = record.parent;
      cluster.stroke_color = color_of(record.color);
      cluster.fill_color = filled_color(record.style, record.fill, record.color);
      graph.clusters.push_back(std::move(cluster));
    }
    return graph;
  }

  // The text of an edge or cluster label on one line: HTML labels as their text, others
  // with their escapes.
  std::string plain_label(const std::string& text) const {
    if (!text.empty() && text[0] == '\x01') return diagram::html_label_text(std::string_view(text).substr(1));
    std::string line = label_text(text, "", graph_name_);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
  }

  // A node's label: its name without one; a record's fields (side by side at the top level
  // of a graph laid top to bottom, stacked in one laid sideways); an HTML-like label's
  // fields (the record syntax of its text for a record); else the text with its escapes.
  void node_label(const NodeRecord& node, bool sideways, GraphNode& out) const {
    const bool record = node.shape && (*node.shape == "record" || *node.shape == "Mrecord");
    const bool html = node.label && !node.label->empty() && (*node.label)[0] == '\x01';
    if (!node.label) {
      out.label = node.id;
      if (!record) return;
    }
    const std::string_view text = node.label ? std::string_view(*node.label).substr(html ? 1 : 0) : node.id;
    if (record) {
      const std::string fields = html ? diagram::html_label_text(text, true) : std::string(text);
      out.fields = diagram::dot_record_fields(fields, !sideways, node.id, graph_name_);
    } else if (html) {
      out.fields = diagram::dot_html_fields(text, out.framed_fields);
    } else {
      out.label = label_text(text, node.id, graph_name_);
      return;
    }
    // The fields' text, line by line, as the label.
    out.label.clear();
    for (const GraphRecordField& field : out.fields) {
      for (const GraphLabelLine& line : field.lines) {
        if (!out.label.empty()) out.label.push_back('\n');
        for (const GraphLabelRun& run : line.runs) out.label += run.text;
      }
    }
  }

  DotTokenizer tokens_;
  std::vector<DotToken> ahead_;
  std::vector<Scope> scopes_;
  std::vector<NodeRecord> nodes_;
  std::unordered_map<std::string, std::uint32_t> index_;
  std::vector<std::uint32_t> mentions_;
  std::size_t member_work_ = 0;
  std::vector<GraphEdge> edges_;
  std::vector<EdgeLook> edge_looks_;
  std::string graph_name_;
  GraphRankDirection rank_direction_ = GraphRankDirection::TopToBottom;
  std::optional<GraphPageLimit> page_limit_;
  std::optional<double> node_gap_;
  std::optional<double> layer_gap_;
  bool landscape_ = false;
  struct ClusterRecord {
    std::uint32_t parent = kNoGraphCluster;
    std::optional<std::string> label;
    std::optional<std::string> color;
    std::optional<std::string> fill;
    std::optional<std::string> style;
  };
  std::vector<ClusterRecord> clusters_;
  std::vector<std::uint32_t> cluster_depth_;
  std::vector<GraphRankKind> rank_groups_;
};

}  // namespace

Result<Graph> parse_dot_graph(std::string_view text) {
  DotReader reader(text);
  return reader.run(text);
}

}  // namespace lq
