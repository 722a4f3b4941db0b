// The text layer: runs joined across word pieces, characters cleaned, and text nodes placed
// beside their outlines wherever those lie.
#include "core/text_layer.hpp"

#include <gtest/gtest.h>

namespace lq {
namespace {

TextLayerRun run_of(std::string text, std::vector<double> offsets, double advance) {
  TextLayerRun run;
  run.text = std::move(text);
  run.offsets = std::move(offsets);
  run.advance = advance;
  run.font_size = 10;
  return run;
}

Node outline(std::string id, std::string label) {
  PathNode path;
  path.id = std::move(id);
  path.d = "M 0 0 L 1 0 Z";
  path.meta.alt_text = std::move(label);
  return Node(std::move(path));
}

TEST(TextLayer, JoinsPiecesWithASpaceOnlyAtAWordGap) {
  TextLayerRun into = run_of("pac", {0, 5, 10}, 15);
  join_text_layer_run(into, run_of("k", {0}, 5), 14.7, std::nullopt);
  join_text_layer_run(into, run_of("age", {0, 5, 10}, 15), 20, 19.7);
  EXPECT_EQ(into.text, "pack age");
  EXPECT_EQ(into.offsets, (std::vector<double>{0, 5, 10, 14.7, 19.7, 20, 25, 30}));
  EXPECT_DOUBLE_EQ(into.advance, 35);
  EXPECT_TRUE(into.uneven);
  // No second space where a piece already begins with one.
  join_text_layer_run(into, run_of(" x", {0, 3}, 6), 40, 35);
  EXPECT_EQ(into.text, "pack age x");
}

TEST(TextLayer, NodeLeavesOutMarksAndSpellsLigatures) {
  TextLayerRun run = run_of("\xEF\xAC\x81x\xEF\xBF\xBD", {0, 10, 15}, 20);  // U+FB01 x U+FFFD
  run.uneven = true;
  const std::optional<TextNode> node = text_layer_node("t", run);
  ASSERT_TRUE(node);
  const TextRun& out = node->runs.front();
  EXPECT_EQ(out.text, "fix");
  EXPECT_EQ(out.glyph_x_offsets, (std::vector<double>{0, 5, 10}));
  EXPECT_TRUE(out.offsets_in_list);
  const auto* fill = std::get_if<PaintSolid>(&out.fill);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->opacity, 0);
  EXPECT_EQ(node->meta.kind, "text-layer");
  // Nothing but marks and spaces: no node.
  EXPECT_FALSE(text_layer_node("u", run_of("\xEF\xBF\xBD ", {}, 4)));
  // Even pens: the advance as the run's length.
  const std::optional<TextNode> even = text_layer_node("v", run_of("AB", {0, 5}, 10));
  ASSERT_TRUE(even);
  EXPECT_EQ(even->runs.front().target_advance, 10);
  EXPECT_FALSE(even->runs.front().offsets_in_list);
}

TEST(TextLayer, PlacesEachRunAfterItsOutlineInNestedGroupsAndDropsTheLabel) {
  std::vector<Node> nodes;
  nodes.push_back(outline("a", "AB"));
  GroupNode inner;
  inner.id = "g2";
  inner.nodes.push_back(outline("c", "CD"));
  GroupNode outer;
  outer.id = "g1";
  outer.nodes.push_back(Node(std::move(inner)));
  outer.nodes.push_back(outline("b", "B"));
  nodes.push_back(Node(std::move(outer)));
  TextLayer layer;
  layer.add("a", run_of("AB", {0, 5}, 10));
  layer.add("b", run_of("B", {0}, 5));
  layer.add("c", run_of("CD", {0, 5}, 10));
  layer.add("gone", run_of("X", {0}, 5));  // its outline was never placed on the page
  EXPECT_GT(layer.memory_bytes(), 0u);
  EXPECT_EQ(layer.place(nodes), 3u);
  EXPECT_TRUE(layer.empty());
  EXPECT_EQ(layer.memory_bytes(), 0u);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(std::get<PathNode>(nodes[0].v).meta.alt_text.empty());
  EXPECT_EQ(std::get<TextNode>(nodes[1].v).id, "a-t");
  const auto& g1 = std::get<GroupNode>(nodes[2].v);
  ASSERT_EQ(g1.nodes.size(), 3u);
  EXPECT_EQ(std::get<TextNode>(g1.nodes[2].v).runs.front().text, "B");
  const auto& g2 = std::get<GroupNode>(g1.nodes[0].v);
  ASSERT_EQ(g2.nodes.size(), 2u);
  EXPECT_EQ(std::get<TextNode>(g2.nodes[1].v).runs.front().text, "CD");
}

TEST(TextLayer, AnOutlineWithoutTextKeepsItsLabel) {
  std::vector<Node> nodes;
  nodes.push_back(outline("a", "label"));
  TextLayer layer;
  layer.add("a", run_of("\xEF\xBF\xBD", {0}, 5));
  EXPECT_EQ(layer.place(nodes), 0u);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(std::get<PathNode>(nodes[0].v).meta.alt_text, "label");
}

}  // namespace
}  // namespace lq
