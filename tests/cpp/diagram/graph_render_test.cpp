// The graph renderer's layered layout on the cases that pin its rules (parents in different
// layers, cycles, components, edges to missing nodes, repeated ids), the node lookup, and
// the sequence renderer's column sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/graph.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/sequence.hpp"

namespace lq {
namespace {

Graph make_graph(const std::vector<std::string>& ids, const std::vector<std::pair<std::string, std::string>>& edges) {
  Graph g;
  for (const std::string& id : ids) g.nodes.push_back({id, id, 0, 0, 130, 46, GraphNodeShape::Rectangle});
  for (const auto& [from, to] : edges) g.edges.push_back({from, to, std::nullopt, false});
  return g;
}

// The layer of each node, from its box's top edge.
std::vector<int> layers_of(const Graph& g) {
  const diagram::GraphLayout layout = diagram::layout_graph(g);
  std::vector<int> out;
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    out.push_back(static_cast<int>((layout.boxes[layout.canonical[i]].y - 40) / 82));
  }
  return out;
}

TEST(GraphLayout, LayersFollowTheRules) {
  // A chain: one box per layer, centred on the minimum width.
  const Graph chain = make_graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}});
  const diagram::GraphLayout layout = diagram::layout_graph(chain);
  EXPECT_EQ(layout.width, 300);
  EXPECT_EQ(layout.height, 290);  // layers 46 high and 36 apart
  EXPECT_EQ(layout.boxes[0].x, 85);
  // A node with parents in different layers sits below the lower one.
  EXPECT_EQ(layers_of(make_graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"a", "c"}})), (std::vector<int>{0, 1, 2}));
  // A pure cycle starts at the first node; the edge back to it is set aside.
  EXPECT_EQ(layers_of(make_graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}})), (std::vector<int>{0, 1, 2}));
  // Sources of two components share layer 0; the cycle b <-> c starts there too.
  EXPECT_EQ(layers_of(make_graph({"a", "b", "c"}, {{"b", "c"}, {"c", "b"}})), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(layers_of(make_graph({"a", "x", "b", "y"}, {{"a", "b"}, {"x", "y"}})), (std::vector<int>{0, 0, 1, 1}));
  // An edge to a missing node counts for nothing, nor does a self-loop for the ranks.
  EXPECT_EQ(layers_of(make_graph({"a", "b"}, {{"a", "zz"}, {"b", "b"}})), (std::vector<int>{0, 0}));
}

TEST(GraphLayout, WideLayerAndEmptyGraph) {
  const Graph wide = make_graph({"r", "a", "b", "c"}, {{"r", "a"}, {"r", "b"}, {"r", "c"}});
  const diagram::GraphLayout layout = diagram::layout_graph(wide);
  EXPECT_EQ(layout.width, 130 * 3 + 40 * 2 + 80);
  EXPECT_EQ(layout.boxes[1].x, 40);
  EXPECT_EQ(layout.boxes[3].x, 40 + 340);
  const Result<Page> empty = render_graph_diagram(Graph{});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->width, 300);
  EXPECT_EQ(empty->height, 126);
  EXPECT_TRUE(empty->nodes.empty());
  ASSERT_TRUE(empty->embedded_source);
}

TEST(GraphLayout, RepeatedIdsShareOneBox) {
  const Graph g = make_graph({"a", "a", "b"}, {{"a", "b"}});
  const Result<Page> page = render_graph_diagram(g);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->height, 82 * 2 + 44);
  EXPECT_EQ(page->nodes.size(), 2u + 6u);
}

TEST(GraphRender, NodeAndEdgeCounts) {
  Graph g = make_graph({"a", "b"}, {{"a", "b"}, {"a", "missing"}});
  g.edges[0].label = "";
  Result<Page> page = render_graph_diagram(g);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->nodes.size(), 3u + 4u);  // curve, head, empty label; two outlines and labels
  g.directed = false;
  page = render_graph_diagram(g);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->nodes.size(), 2u + 4u);
  g.nodes.resize(kMaxGraphNodes + 1);
  page = render_graph_diagram(g);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message, "graph diagram exceeds maximum nodes (200000)");
}

TEST(GraphRender, FindNodeById) {
  std::vector<GraphNode> nodes = {{"a", "1"}, {"B", "2"}, {"a", "3"}};
  std::size_t cursor = 0;
  EXPECT_EQ(find_node_by_id(nodes, cursor, "b"), nullptr);
  EXPECT_EQ(cursor, 3u);
  cursor = 0;
  GraphNode* first = find_node_by_id(nodes, cursor, "a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->label, "1");
  EXPECT_EQ(cursor, 1u);
  GraphNode* second = find_node_by_id(nodes, cursor, std::string("a"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->label, "3");
}

TEST(SequenceRender, ColumnsAndPageSize) {
  SequenceDiagram d;
  d.participant_names = {"Alice", "ABCDEFGHIJKL"};
  d.messages = {{"Alice", "nobody", "skipped", false}, {"ABCDEFGHIJKL", "Alice", "back", true}};
  d.autonumber = true;
  const Result<Page> page = render_sequence_diagram(d);
  ASSERT_TRUE(page.ok());
  // Widths 104 and 7.5 * 12 + 32 = 122.
  EXPECT_EQ(page->width, 48 + 104 + 56 + 122 + 48);
  EXPECT_EQ(page->height, 3 * 48 + 184);
  const auto* label = std::get_if<TextNode>(&page->nodes.back().v);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->runs[0].text, "2: back");
  EXPECT_EQ(label->y, 134);  // the skipped message takes no row
  const auto* head = std::get_if<PathNode>(&page->nodes[page->nodes.size() - 2].v);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->d, "M 102.0,140.0 L 108.0,136.5 L 108.0,143.5 Z");
  EXPECT_TRUE(head->stroke.dash_array.empty());
}

}  // namespace
}  // namespace lq
