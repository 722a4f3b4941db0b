// The graph layout's steps on hand-built cases: crossing counts and the ordering that
// removes them (with clusters kept together), the rows of a wrapped layer, cluster frames
// around their nodes, and the two-axis mapping of each direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"

namespace lq {
namespace {

using diagram::LayerGrid;

// A grid of two layers with the given item counts and links (upper index, lower index).
LayerGrid two_layers(std::uint32_t upper, std::uint32_t lower, const std::vector<std::pair<int, int>>& links) {
  LayerGrid grid;
  grid.layers.resize(2);
  for (std::uint32_t i = 0; i < upper + lower; ++i) {
    grid.items.push_back({i, diagram::kNoNode, kNoGraphCluster, 130});
    grid.layer_of.push_back(i < upper ? 0 : 1);
    grid.layers[i < upper ? 0 : 1].push_back(i);
  }
  const std::size_t n = grid.items.size();
  grid.up_start.assign(n + 1, 0);
  grid.down_start.assign(n + 1, 0);
  grid.flat_start.assign(n + 1, 0);
  for (const auto& [a, b] : links) {
    ++grid.down_start[a + 1];
    ++grid.up_start[upper + b + 1];
  }
  for (std::size_t i = 0; i < n; ++i) {
    grid.down_start[i + 1] += grid.down_start[i];
    grid.up_start[i + 1] += grid.up_start[i];
  }
  std::vector<std::uint32_t> df(grid.down_start.begin(), grid.down_start.end() - 1);
  std::vector<std::uint32_t> uf(grid.up_start.begin(), grid.up_start.end() - 1);
  grid.down.resize(links.size());
  grid.up.resize(links.size());
  for (const auto& [a, b] : links) {
    grid.down[df[a]++] = upper + b;
    grid.up[uf[upper + b]++] = a;
  }
  return grid;
}

TEST(GraphOrder, CountsAndRemovesCrossings) {
  // Every pair of the three links crosses: 3 crossings; reversing one layer removes all.
  LayerGrid grid = two_layers(3, 3, {{0, 2}, {1, 1}, {2, 0}});
  EXPECT_EQ(diagram::count_crossings(grid), 3u);
  diagram::order_layers(grid, {});
  EXPECT_EQ(diagram::count_crossings(grid), 0u);
  // Links from one item never cross each other; a shared end crosses nothing.
  EXPECT_EQ(diagram::count_crossings(two_layers(1, 3, {{0, 0}, {0, 1}, {0, 2}})), 0u);
  EXPECT_EQ(diagram::count_crossings(two_layers(2, 2, {{0, 1}, {1, 0}, {1, 1}})), 1u);
}

TEST(GraphOrder, ClustersStayTogetherInEveryLayer) {
  // Items 0 and 2 of the upper layer and 3 and 5 of the lower one belong to cluster 0:
  // their links would pull them apart, but each layer keeps the cluster's items adjacent
  // and in the same place relative to the others.
  LayerGrid grid = two_layers(3, 3, {{0, 2}, {1, 1}, {2, 0}});
  for (const std::uint32_t i : {0u, 2u, 3u, 5u}) grid.items[i].cluster = 0;
  diagram::order_layers(grid, {kNoGraphCluster});
  for (const auto& layer : grid.layers) {
    ASSERT_EQ(layer.size(), 3u);
    const bool first_free = grid.items[layer[0]].cluster == kNoGraphCluster;
    const bool last_free = grid.items[layer[2]].cluster == kNoGraphCluster;
    EXPECT_TRUE(first_free || last_free);
    EXPECT_EQ(grid.items[layer[1]].cluster, 0u);
  }
  const bool upper_first = grid.items[grid.layers[0][0]].cluster == kNoGraphCluster;
  const bool lower_first = grid.items[grid.layers[1][0]].cluster == kNoGraphCluster;
  EXPECT_EQ(upper_first, lower_first);
}

Graph chain_graph(const std::vector<std::string>& ids) {
  Graph g;
  for (const std::string& id : ids) g.nodes.push_back({id, id, 0, 0, 130, 46, GraphNodeShape::Rectangle});
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) g.edges.push_back({ids[i], ids[i + 1], std::nullopt, false});
  return g;
}

TEST(GraphLayout, DirectionsMapTheAxes) {
  Graph g = chain_graph({"a", "b"});
  const auto centre = [](const diagram::PageBox& b) { return std::pair{b.x + b.w / 2, b.y + b.h / 2}; };
  for (const auto direction : {GraphRankDirection::TopToBottom, GraphRankDirection::BottomToTop,
                               GraphRankDirection::LeftToRight, GraphRankDirection::RightToLeft}) {
    g.rank_direction = direction;
    const diagram::GraphLayout layout = diagram::layout_graph(g);
    const auto [ax, ay] = centre(layout.boxes[0]);
    const auto [bx, by] = centre(layout.boxes[1]);
    switch (direction) {
      case GraphRankDirection::TopToBottom: EXPECT_TRUE(ax == bx && by - ay == 82); break;
      case GraphRankDirection::BottomToTop: EXPECT_TRUE(ax == bx && ay - by == 82); break;
      case GraphRankDirection::LeftToRight: EXPECT_TRUE(ay == by && bx - ax == 166); break;
      case GraphRankDirection::RightToLeft: EXPECT_TRUE(ay == by && ax - bx == 166); break;
    }
    // Every box lies on the page with its margin.
    for (const diagram::PageBox& b : layout.boxes) {
      EXPECT_GE(b.x, 40);
      EXPECT_GE(b.y, 40);
      EXPECT_LE(b.x + b.w, layout.width - 40);
      EXPECT_LE(b.y + b.h, layout.height - 40);
    }
  }
}

TEST(GraphLayout, WideLayerWrapsOntoRows) {
  Graph g;
  g.nodes.push_back({"r", "r", 0, 0, 130, 46, GraphNodeShape::Rectangle});
  for (int i = 0; i < 2000; ++i) {
    const std::string id = "n" + std::to_string(i);
    g.nodes.push_back({id, id, 0, 0, 130, 46, GraphNodeShape::Rectangle});
    g.edges.push_back({"r", id, std::nullopt, false});
  }
  const diagram::GraphLayout layout = diagram::layout_graph(g);
  EXPECT_GT(layout.bands.size(), 2u);
  EXPECT_LE(std::max(layout.width, layout.height) / std::min(layout.width, layout.height), 3);
  // Edges into later rows take the margin once they would cross too many rows.
  EXPECT_EQ(layout.max_crossed, diagram::kMaxThreadedRows);
}

TEST(GraphLayout, ClusterFramesHoldTheirNodes) {
  // a and b in cluster 0, x outside; the edges would put x between a and b.
  Graph g = chain_graph({"a", "x", "b"});
  g.edges.push_back({"a", "b", std::nullopt, false});
  g.clusters.push_back({"group", kNoGraphCluster});
  g.nodes[0].cluster = 0;
  g.nodes[2].cluster = 0;
  const diagram::GraphLayout layout = diagram::layout_graph(g);
  ASSERT_EQ(layout.frames.size(), 1u);
  ASSERT_TRUE(layout.frames[0].drawn);
  const diagram::PageBox f = layout.frames[0].box;
  const auto inside = [&](const diagram::PageBox& b) {
    return f.x <= b.x && b.x + b.w <= f.x + f.w && f.y <= b.y && b.y + b.h <= f.y + f.h;
  };
  const auto apart = [&](const diagram::PageBox& b) {
    return b.x + b.w <= f.x || b.x >= f.x + f.w || b.y + b.h <= f.y || b.y >= f.y + f.h;
  };
  EXPECT_TRUE(inside(layout.boxes[0]));
  EXPECT_TRUE(inside(layout.boxes[2]));
  EXPECT_TRUE(apart(layout.boxes[1]));
}

TEST(GraphLayout, ClusterColumnsAreBounded) {
  // A chain of 300 layers, and 40 clusters that each hold a source and a node below the
  // chain's end: their columns would need 40 x 300 fillers, past the bound for a graph of this
  // size, so the clusters are drawn without frames; the layout still places every node.
  Graph g = chain_graph({});
  for (int i = 0; i < 300; ++i) {
    const std::string id = "c" + std::to_string(i);
    g.nodes.push_back({id, id, 0, 0, 130, 46, GraphNodeShape::Rectangle});
    if (i > 0) g.edges.push_back({"c" + std::to_string(i - 1), id, std::nullopt, false});
  }
  for (std::uint32_t k = 0; k < 40; ++k) {
    g.clusters.push_back({"k", kNoGraphCluster});
    const std::string top = "t" + std::to_string(k);
    const std::string bottom = "b" + std::to_string(k);
    g.nodes.push_back({top, top, 0, 0, 130, 46, GraphNodeShape::Rectangle});
    g.nodes.back().cluster = k;
    g.nodes.push_back({bottom, bottom, 0, 0, 130, 46, GraphNodeShape::Rectangle});
    g.nodes.back().cluster = k;
    g.edges.push_back({"c299", bottom, std::nullopt, false});
  }
  const diagram::GraphLayout layout = diagram::layout_graph(g);
  EXPECT_TRUE(layout.frames.empty());
  EXPECT_EQ(layout.bands.size(), 301u);
  // Two clusters alone stay within the bound and get their frames.
  g.clusters.resize(2);
  for (GraphNode& node : g.nodes) {
    if (node.cluster >= 2) node.cluster = kNoGraphCluster;
  }
  const diagram::GraphLayout small = diagram::layout_graph(g);
  ASSERT_EQ(small.frames.size(), 2u);
  EXPECT_TRUE(small.frames[0].drawn && small.frames[1].drawn);
}

}  // namespace
}  // namespace lq
