// Layered layout of the graph renderer: breadth-first layers from the sources, each layer
// centred on a fixed grid of 130 x 46 boxes. Every node is placed once and every successor
// list is walked once, so the cost is linear in nodes plus edges; the output order comes
// from the node and edge lists only, never from hash order.
#include <string>
#include <unordered_map>

#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"

namespace lq {

ConvertError graph_nodes_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum nodes (" + std::to_string(kMaxGraphNodes) + ")");
}

ConvertError graph_edges_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum edges (" + std::to_string(kMaxGraphEdges) + ")");
}

GraphNode* find_node_by_id(std::vector<GraphNode>& nodes, std::size_t& cursor, std::string_view key) {
  for (; cursor < nodes.size(); ++cursor) {
    if (nodes[cursor].id == key) return &nodes[cursor++];
  }
  return nullptr;
}

namespace diagram {

GraphLayout layout_graph(const Graph& graph) {
  GraphLayout layout;
  const std::size_t n = graph.nodes.size();
  // Each node maps to the first node of its id, so that a graph that repeats an id still
  // lays out every distinct id once.
  std::unordered_map<std::string_view, std::uint32_t> index;
  index.reserve(n);
  layout.canonical.resize(n);
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [it, fresh] = index.try_emplace(graph.nodes[i].id, static_cast<std::uint32_t>(i));
    layout.canonical[i] = it->second;
    if (fresh) ++distinct;
  }

  // Edge ends, then successor lists in edge order as one flat array per node.
  layout.edge_ends.assign(graph.edges.size(), {kNoNode, kNoNode});
  std::vector<std::uint32_t> in_degree(n, 0);
  std::vector<std::uint32_t> out_count(n + 1, 0);
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto from = index.find(graph.edges[e].from);
    const auto to = index.find(graph.edges[e].to);
    if (from == index.end() || to == index.end()) continue;
    layout.edge_ends[e] = {from->second, to->second};
    ++in_degree[to->second];
    ++out_count[from->second + 1];
  }
  for (std::size_t i = 0; i < n; ++i) out_count[i + 1] += out_count[i];
  std::vector<std::uint32_t> successors(out_count[n]);
  {
    std::vector<std::uint32_t> fill(out_count.begin(), out_count.end() - 1);
    for (const auto& [from, to] : layout.edge_ends) {
      if (from != kNoNode) successors[fill[from]++] = to;
    }
  }

  // Layers.
  std::vector<char> placed(n, 0);
  std::vector<std::vector<std::uint32_t>> layers(1);
  std::size_t placed_count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = layout.canonical[i];
    if (in_degree[c] == 0 && !placed[c]) {
      placed[c] = 1;
      layers[0].push_back(c);
      ++placed_count;
    }
  }
  if (layers[0].empty() && n > 0) {
    placed[0] = 1;
    layers[0].push_back(0);
    ++placed_count;
  }
  std::size_t unplaced_cursor = 0;
  while (placed_count < distinct) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t id : layers.back()) {
      for (std::uint32_t s = out_count[id]; s < out_count[id + 1]; ++s) {
        const std::uint32_t to = successors[s];
        if (placed[to]) continue;
        placed[to] = 1;
        next.push_back(to);
        ++placed_count;
      }
    }
    if (next.empty()) {
      // Placed nodes stay placed, so the first unplaced node is never before the cursor.
      while (placed[layout.canonical[unplaced_cursor]]) ++unplaced_cursor;
      const std::uint32_t c = layout.canonical[unplaced_cursor];
      placed[c] = 1;
      next.push_back(c);
      ++placed_count;
    }
    layers.push_back(std::move(next));
  }

  // Placement.
  std::size_t widest = 0;
  for (const auto& layer : layers) widest = std::max(widest, layer.size());
  const auto layer_width = [](std::size_t count) {
    return count == 0 ? 0.0 : kBoxWidth * static_cast<double>(count) + kBoxGap * static_cast<double>(count - 1);
  };
  layout.width = std::max(layer_width(widest) + 2 * kSideMargin, kMinPageWidth);
  const double layer_count = static_cast<double>(layers.size());
  layout.height = kLayerGap * std::max(layer_count - 1, 0.0) + kBoxHeight * layer_count + kTop + kBottomMargin;
  layout.corners.assign(n, {0, 0});
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const double left = (layout.width - layer_width(layers[k].size())) / 2;
    const double top = kTop + kLayerPitch * static_cast<double>(k);
    for (std::size_t j = 0; j < layers[k].size(); ++j) {
      layout.corners[layers[k][j]] = {left + kBoxPitch * static_cast<double>(j), top};
    }
  }
  return layout;
}

}  // namespace diagram
}  // namespace lq
