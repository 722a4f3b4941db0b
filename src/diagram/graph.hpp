// The shared graph renderer: a `Graph` of labelled nodes and edges, built by a reader, laid
// out in layers top to bottom on a fixed grid of equal boxes and drawn into one page.
// The renderer ignores any coordinates the input carries and takes no styling from it.
//
// render_graph_diagram only reads the graph; the caller keeps it. It fails only when the
// graph holds more nodes or edges than the caps below, with LimitExceeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

// The outline a node is drawn with; readers map their own shape names onto these.
enum class GraphNodeShape : std::uint8_t {
  Rectangle = 0,
  RoundedRectangle = 1,
  Circle = 2,
  Diamond = 3,
  Cylinder = 4,
};

struct GraphNode {
  std::string id;
  std::string label;
  // Position and size hints of the reader; the layout ignores them.
  double x = 0;
  double y = 0;
  double width = 130;
  double height = 46;
  GraphNodeShape shape = GraphNodeShape::Rectangle;
};

struct GraphEdge {
  std::string from;
  std::string to;
  std::optional<std::string> label;
  // True for an edge written without direction (D2 "--") in a directed graph: it is drawn
  // without an arrowhead. Every reader that has no such edges leaves it false.
  bool undirected = false;
};

struct Graph {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::string source_text;
  std::optional<std::string> title;
  bool directed = true;
};

// Caps of one graph, checked by the renderer and by the readers as they build: without
// them a 512 MiB text could ask for hundreds of millions of boxes.
inline constexpr std::size_t kMaxGraphNodes = 200000;
inline constexpr std::size_t kMaxGraphEdges = 1000000;

// "{label} exceeds maximum nodes (200000)" and "{label} exceeds maximum edges (1000000)".
ConvertError graph_nodes_limit_error(std::string_view label);
ConvertError graph_edges_limit_error(std::string_view label);

// Lays the graph out and draws it into page 1 of format "diagram", with the graph's
// source text as the embedded source. LimitExceeded ("graph diagram exceeds maximum nodes
// (200000)", likewise for edges) for a graph over the caps.
Result<Page> render_graph_diagram(const Graph& graph);

// The first node from the cursor on, in list order, whose id equals the key byte for byte;
// the cursor is left just past it, or at the end of the list when none matches.
GraphNode* find_node_by_id(std::vector<GraphNode>& nodes, std::size_t& cursor, std::string_view key);

}  // namespace lq
