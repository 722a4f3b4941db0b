// D2 lines, each read by the first rule that applies: comments, lone braces, blocks that are
// skipped whole (variables, classes, themes, layers, scenarios, grids and styles), container
// blocks, connection lines, and key-value lines that label, shape or declare nodes. Style
// keys and style blocks set styles, never nodes; "--" links are drawn without arrowhead.
#include "diagram/d2/d2_diagram.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/internal.hpp"

namespace lq {
namespace {

using diagram::contains;
using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

constexpr std::string_view kLabel = "D2 input";

// Trimming comes first so that the quotes are at the ends of the text when they are stripped.
std::string_view normalise(std::string_view text) { return strip_quotes(trim(text)); }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A style target: the key "style" itself or any key that names a style property of a node
// ("x.style", "x.style.fill", "style.fill").
bool style_key(std::string_view key) {
  // The dots matter: "x.style.fill" matches, while a node called "mystyle" does not.
  return key == "style" || starts_with(key, "style.") || ends_with(key, ".style") || contains(key, ".style.");
}

bool skipped_block(std::string_view name) {
  return name == "vars" || name == "theme" || name == "layers" || name == "classes" || name == "scenarios" ||
         (name.size() >= 5 && starts_with(name, "grid-")) || style_key(name);
}

// Wider than skipped_block: it adds single-value keys such as "icon" and "tooltip", and any key
// that begins with "style". key_value tests it before its node rules, so these keys create no node
// there.
bool ignored_key(std::string_view key) {
  return key == "direction" || key == "vars" || key == "icon" || key == "link" || key == "near" ||
         (key.size() >= 5 && starts_with(key, "grid-")) || key == "classes" || key == "tooltip" || key == "theme" ||
         key == "layers" || key == "scenarios" || (key.size() >= 5 && starts_with(key, "style")) || style_key(key);
}

// Collects nodes and edges from lines fed in source order to line(), then hands them over in
// finish(), which moves the contents out and so ends the builder's use. The nodes and the index
// must grow together. While skip_depth_ is above zero, lines only open or close skipped blocks.
class D2Builder {
 public:
  // The first declaration of an id wins: a repeat succeeds without touching the label or shape, so
  // connections can name known nodes freely. An empty name is ignored too. Callers that want to
  // change a node use find() first.
  Status add_node(std::string_view name, std::optional<std::string_view> label, GraphNodeShape shape) {
    const std::string_view id = normalise(name);
    if (id.empty() || index_.count(std::string(id)) != 0) return ok_status();
    // Tested after the duplicate check, so a full graph still accepts lines that mention known
    // nodes.
    if (nodes_.size() >= kMaxGraphNodes) return graph_nodes_limit_error(kLabel);
    // The current size is the position the node is about to take. Nodes are never removed or
    // reordered, so stored positions stay valid.
    index_.emplace(std::string(id), nodes_.size());
    nodes_.push_back({std::string(id), std::string(label ? *label : id), 0, 0, 140, 50, shape});
    return ok_status();
  }

  // The node of that exact id. The index maps each id to its one node, which is the node
  // the linear lookup (find_node_by_id) finds first.
  GraphNode* find(std::string_view id) {
    const auto it = index_.find(std::string(id));
    // The pointer goes into a vector, so adding a node can invalidate it; use it before the next
    // add_node call.
    return it == index_.end() ? nullptr : &nodes_[it->second];
  }

  // Expects a trimmed line, since the tests look at its first and last characters.
  Status line(std::string_view line) {
    if (line.empty() || line[0] == '#' || line == "{") return ok_status();
    if (line == "}") {
      // A skipped block is always inside the open containers, so its braces close first. A surplus
      // closing brace is ignored.
      if (skip_depth_ > 0) {
        --skip_depth_;
      } else if (!containers_.empty()) {
        containers_.pop_back();
      }
      return ok_status();
    }
    if (line.size() >= 2 && starts_with(line, "//")) return ok_status();
    // Open containers and skipped levels share one limit. The test stands before the skip branch
    // so that deep nesting inside a skipped block is caught as well.
    if (line.back() == '{' && containers_.size() + skip_depth_ >= diagram::kMaxTextDiagramNesting) {
      return diagram::nesting_limit_error(kLabel);
    }
    if (skip_depth_ > 0) {
      if (line.back() == '{') ++skip_depth_;
      return ok_status();
    }
    if (line.back() == '{') return block(line);
    // "<->" contains both "->" and "<-", so it must be tried first, or a two-way link would be
    // split at the wrong characters.
    for (std::string_view op : {"<->", "->", "<-", "--"}) {
      if (contains(line, op)) return connection(line, op);
    }
    if (!contains(line, ":")) return ok_status();
    return key_value(line);
  }

  // Containers still open at the end are not an error. The graph is always marked directed, and
  // "--" links carry their own undirected flag on the edge.
  Result<Graph> finish(std::string_view text) {
    if (nodes_.empty()) return ConvertError::invalid("no nodes or connections found in D2 file");
    Graph graph;
    graph.nodes = std::move(nodes_);
    graph.edges = std::move(edges_);
    graph.source_text = std::string(text);
    graph.title = std::move(title_);
    graph.directed = true;
    return graph;
  }

 private:
  // "api: API server {" adds node "api" labelled "API server" and makes it the innermost
  // container. Without text after the colon the label falls back to the id.
  Status block(std::string_view line) {
    while (!line.empty() && line.back() == '{') line.remove_suffix(1);
    const std::string_view key = trim(line);
    const std::size_t colon = key.find(':');
    const std::string_view name = normalise(colon == std::string_view::npos ? key : key.substr(0, colon));
    if (skipped_block(name)) {
      // Blocks are read only while nothing is being skipped, so the depth starts at 1 for this
      // block's own brace.
      skip_depth_ = 1;
      return ok_status();
    }
    if (name.empty()) return ok_status();
    std::optional<std::string_view> label;
    if (colon != std::string_view::npos) {
      const std::string_view text = normalise(key.substr(colon + 1));
      if (!text.empty()) label = text;
    }
    // The node is added before the container is entered, so that container_node() can find it for
    // the "shape" and "label" lines that follow.
    LQ_TRY(add_node(name, label, GraphNodeShape::RoundedRectangle));
    containers_.emplace_back(name);
    return ok_status();
  }

  // Reads a chain with one operator: "a -> b -> c: calls" gives a to b labelled "calls", and b to
  // c without a label. Ends not seen before become nodes labelled with their own id.
  Status connection(std::string_view line, std::string_view op) {
    std::optional<std::string> label;
    std::string_view links = line;
    // The first colon ends the links, so text after it cannot add chain members even if it
    // contains the operator.
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      label = std::string(strip_quotes(trim(line.substr(colon + 1))));
      links = line.substr(0, colon);
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      const std::size_t at = links.find(op, start);
      parts.push_back(trim(links.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
      if (at == std::string_view::npos) break;
      start = at + op.size();
    }
    // A single part means the operator stood only in the label, so there is no link to draw.
    if (parts.size() < 2) return ok_status();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::optional<std::string> edge_label = i == 0 ? std::move(label) : std::nullopt;
      const std::string_view a = strip_quotes(parts[i]);
      const std::string_view b = strip_quotes(parts[i + 1]);
      if (a.empty() || b.empty()) continue;
      LQ_TRY(add_node(a, std::nullopt, GraphNodeShape::RoundedRectangle));
      LQ_TRY(add_node(b, std::nullopt, GraphNodeShape::RoundedRectangle));
      // "a <- b" is stored as an edge from b to a. Both ends are normalised the same way as in
      // add_node, so that they match the stored ids.
      const std::string from(normalise(op == "<-" ? b : a));
      const std::string to(normalise(op == "<-" ? a : b));
      LQ_TRY(add_edge(from, to, std::move(edge_label), op == "--"));
      // A two-way link is two directed edges, which both count towards the edge limit; only the
      // first carries the label.
      if (op == "<->") LQ_TRY(add_edge(to, from, std::nullopt, false));
    }
    return ok_status();
  }

  // Both ends must already be nodes, which connection() sees to. Repeated links are kept as
  // separate edges.
  Status add_edge(std::string from, std::string to, std::optional<std::string> label, bool undirected) {
    if (edges_.size() >= kMaxGraphEdges) return graph_edges_limit_error(kLabel);
    edges_.push_back({std::move(from), std::move(to), std::move(label), undirected});
    return ok_status();
  }

  // Looks the node up by id each time, because a stored pointer would not survive the growth of
  // the node list.
  GraphNode* container_node() { return containers_.empty() ? nullptr : find(containers_.back()); }

  // The line must contain a colon, which line() has checked. The rules run from reserved keys to
  // plain names, so a reserved word is not taken for a node.
  Status key_value(std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string_view key = trim(line.substr(0, colon));
    const std::string_view value = trim(strip_quotes(trim(line.substr(colon + 1))));
    if (key == "title") {
      title_ = std::string(value);
      return ok_status();
    }
    if (ignored_key(key)) return ok_status();
    // These describe the innermost open container. Outside any container they are dropped, and
    // returning here keeps them from becoming nodes called "shape" or "label".
    if (key == "shape" || key == "label") {
      if (GraphNode* node = container_node()) {
        if (key == "shape") {
          node->shape = parse_d2_shape(value);
        } else {
          node->label = std::string(value);
        }
      }
      return ok_status();
    }
    if (contains(key, ".shape")) {
      std::string name;
      // Copies the key without ".shape", so "db.shape: cylinder" addresses node "db". If it does
      // not exist yet it is created with that shape, and a later "db: Database" only sets its
      // label.
      for (std::size_t i = 0; i < key.size();) {
        if (key.substr(i, 6) == ".shape") {
          i += 6;
        } else {
          name.push_back(key[i++]);
        }
      }
      const std::string_view trimmed = trim(name);
      if (GraphNode* node = find(trimmed)) {
        node->shape = parse_d2_shape(value);
        return ok_status();
      }
      return add_node(trimmed, std::nullopt, parse_d2_shape(value));
    }
    // An inline block such as "x: {shape: circle; label: Hub}" ends in a closing brace, so line()
    // does not treat it as an opening block.
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
      std::optional<GraphNodeShape> shape;
      std::optional<std::string> label;
      const std::string_view inner = value.substr(1, value.size() - 2);
      // The bound includes the end position, so an empty block or a trailing semicolon gives one
      // empty piece, which matches neither prefix.
      for (std::size_t start = 0; start <= inner.size();) {
        const std::size_t semi = inner.find(';', start);
        const std::string_view piece =
            trim(inner.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (piece.size() >= 6 && starts_with(piece, "shape:")) shape = parse_d2_shape(trim(piece.substr(6)));
        if (piece.size() >= 6 && starts_with(piece, "label:")) label = std::string(strip_quotes(trim(piece.substr(6))));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
      }
      const std::string_view name = strip_quotes(key);
      if (GraphNode* node = find(name)) {
        // Only the attributes written in the block change; the others keep their earlier values.
        if (shape) node->shape = *shape;
        if (label) node->label = *label;
        return ok_status();
      }
      return add_node(name, label ? std::optional<std::string_view>(*label) : std::nullopt,
                      shape.value_or(GraphNodeShape::RoundedRectangle));
    }
    if (contains(key, "{") || contains(key, "}")) return ok_status();
    const std::string_view name = strip_quotes(key);
    // A plain key relabels a node that exists, unlike add_node, which would leave it as it is.
    if (GraphNode* node = find(name)) {
      node->label = std::string(value);
      return ok_status();
    }
    return add_node(name, value, GraphNodeShape::RoundedRectangle);
  }

  std::vector<GraphNode> nodes_;
  // Maps a normalised id to its position in nodes_.
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<GraphEdge> edges_;
  // Ids of the open containers, innermost last. They are not prefixed to the ids of nodes declared
  // inside, so the same name refers to one node at every level.
  std::vector<std::string> containers_;
  std::size_t skip_depth_ = 0;
  std::optional<std::string> title_;
};

}  // namespace

// Ignores ASCII case, and an unknown or empty name falls back to a rounded rectangle, so a shape
// name never fails the conversion.
GraphNodeShape parse_d2_shape(std::string_view text) {
  const std::string name = ascii_lower(text);
  for (std::string_view s : {"rectangle", "square", "page", "step", "callout", "document", "parallelogram"}) {
    if (name == s) return GraphNodeShape::Rectangle;
  }
  if (name == "oval" || name == "circle") return GraphNodeShape::Circle;
  if (name == "diamond") return GraphNodeShape::Diamond;
  if (name == "cylinder" || name == "queue" || name == "sql_table") return GraphNodeShape::Cylinder;
  return GraphNodeShape::RoundedRectangle;
}

// Stops at the first line that returns an error, such as a graph or nesting limit; a text that
// yields no nodes fails in finish().
Result<Graph> parse_d2(std::string_view text) {
  D2Builder builder;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) LQ_TRY(builder.line(trim(*line)));
  return builder.finish(text);
}

// Each step returns its error at once, so the sink receives either one complete page or none. The
// list of warnings returned is always empty.
ConvertResult convert_d2(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, diagram::read_diagram_text(input_path, options, kLabel, "D2 file"));
  LQ_ASSIGN_OR_RETURN(const Graph graph, parse_d2(text));
  LQ_ASSIGN_OR_RETURN(Page page, render_graph_diagram(graph, sink.body_format()));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
