// The Newick tree reader's graph: node order, ids, shapes and the order of the edges.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bio_chem/internal.hpp"

namespace lq {
namespace {

// Newick text is parsed into a graph, whose nodes and edges are flattened into plain pairs and
// strings so that one comparison covers content and order. Ids are numbered in the order nodes are
// finished, children before parent, which puts the root last. The second test covers the smallest
// tree and both sides of the node limit.
TEST(NewickTree, NodesComeBeforeTheirParentAndEdgesFollowThem) {
  auto tree = bio_chem::parse_newick_tree("((A:0.10,B)x,C:1e-3):7;");
  ASSERT_TRUE(tree.ok());
  const Graph& graph = tree.value().graph;
  std::vector<std::pair<std::string, std::string>> nodes;
  for (const GraphNode& node : graph.nodes) nodes.emplace_back(node.id, node.label);
  const std::vector<std::pair<std::string, std::string>> want_nodes = {{"newick-node-1", "A"},
                                                                       {"newick-node-2", "B"},
                                                                       {"newick-node-3", "x"},
                                                                       {"newick-node-4", "C"},
                                                                       {"newick-node-5", ""}};  // unnamed: no text
  EXPECT_EQ(nodes, want_nodes);
  // Node 0 is the leaf A and node 2 the inner node x: the shape tells leaves from nodes with
  // children.
  EXPECT_EQ(graph.nodes[0].shape, GraphNodeShape::Circle);
  EXPECT_EQ(graph.nodes[2].shape, GraphNodeShape::RoundedRectangle);
  std::vector<std::string> edges;
  // The dash stands for an edge without a label, as for B, which has no length. Lengths stay as
  // written: 0.10 keeps its zero and 1e-3 its exponent.
  for (const GraphEdge& edge : graph.edges) edges.push_back(edge.from + ">" + edge.to + ":" + edge.label.value_or("-"));
  // The root's own length (7) is checked and dropped: the root has no edge.
  const std::vector<std::string> want_edges = {"newick-node-3>newick-node-1:0.10", "newick-node-3>newick-node-2:-",
                                               "newick-node-5>newick-node-3:-", "newick-node-5>newick-node-4:1e-3"};
  EXPECT_EQ(edges, want_edges);
  EXPECT_TRUE(graph.directed);
  EXPECT_EQ(graph.title, "Newick phylogenetic tree");
}

TEST(NewickTree, SingleLeafAndNodeLimit) {
  auto leaf = bio_chem::parse_newick_tree("only;");
  ASSERT_TRUE(leaf.ok());
  ASSERT_EQ(leaf.value().graph.nodes.size(), 1u);
  EXPECT_EQ(leaf.value().graph.nodes[0].id, "newick-node-1");
  EXPECT_TRUE(leaf.value().graph.edges.empty());

  // 99999 leaves and their root make 100000 nodes; one more leaf is refused.
  auto wide = [](std::size_t leaves) {
    std::string text = "(";
    // The comma goes before every leaf but the first, so wide(2) is "(a,a);". All leaves share one
    // name, which the reader accepts because ids come from the count and not from the name.
    for (std::size_t i = 0; i < leaves; ++i) text += (i ? ",a" : "a");
    return text + ");";
  };
  EXPECT_TRUE(bio_chem::parse_newick_tree(wide(99999)).ok());
  auto over = bio_chem::parse_newick_tree(wide(100000));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "Newick exceeds 100000 nodes");
}

}  // namespace
}  // namespace lq
