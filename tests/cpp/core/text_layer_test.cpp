// The text layer: runs joined across word pieces, characters cleaned, and text nodes gathered
// from wherever their outlines lie into one group at the end of the page, in reading order.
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

// The text layer's nodes ("id:text"), in the order of the page's layer group, and the ids of
// the groups around each (below the layer's own).
std::vector<std::string> layer_texts(const std::vector<Node>& nodes) {
  std::vector<std::string> out;
  if (nodes.empty()) return out;
  const auto* layer = std::get_if<GroupNode>(&nodes.back().v);
  if (layer == nullptr || layer->id != "text-layer") return out;
  std::vector<std::pair<const Node*, std::string>> work;
  for (auto it = layer->nodes.rbegin(); it != layer->nodes.rend(); ++it) work.emplace_back(&*it, "");
  while (!work.empty()) {
    auto [node, around] = work.back();
    work.pop_back();
    if (const auto* text = std::get_if<TextNode>(&node->v)) out.push_back(around + text->id + ":" + text->runs[0].text);
    if (const auto* group = std::get_if<GroupNode>(&node->v)) {
      for (auto it = group->nodes.rbegin(); it != group->nodes.rend(); ++it) {
        work.emplace_back(&*it, around + group->id + "/");
      }
    }
  }
  return out;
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

TEST(TextLayer, GathersRunsFromNestedGroupsInDrawingOrderAndDropsTheLabels) {
  std::vector<Node> nodes;
  nodes.push_back(outline("a", "AB"));
  GroupNode inner;
  inner.id = "g2";
  inner.nodes.push_back(outline("c", "CD"));
  GroupNode outer;
  outer.id = "g1";
  outer.transform = {1, 0, 0, 1, 5, 7};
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
  // What is drawn stays as it was, without labels; the layer's group follows it.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(std::get<PathNode>(nodes[0].v).meta.alt_text.empty());
  const auto& g1 = std::get<GroupNode>(nodes[1].v);
  ASSERT_EQ(g1.nodes.size(), 2u);
  EXPECT_TRUE(std::get<PathNode>(g1.nodes[1].v).meta.alt_text.empty());
  EXPECT_EQ(std::get<GroupNode>(g1.nodes[0].v).nodes.size(), 1u);
  // c, in the nested group, is drawn before b (and first on the line at (5, 7)); a at the
  // origin's line comes first. The groups' transform is composed into each text's own.
  EXPECT_EQ(layer_texts(nodes), (std::vector<std::string>{"a-t:AB", "c-t:CD", "b-t:B"}));
  const auto& texts = std::get<GroupNode>(nodes[2].v).nodes;
  EXPECT_EQ(std::get<TextNode>(texts[1].v).transform, (Transform{1, 0, 0, 1, 5, 7}));
}

TEST(TextLayer, TextUnderAClippedGroupKeepsTheClipWhereTheGroupStands) {
  std::vector<Node> nodes;
  GroupNode clipped;
  clipped.id = "form";
  clipped.transform = {2, 0, 0, 2, 0, 0};
  clipped.clip_id = "box";
  clipped.nodes.push_back(outline("a", "A"));
  GroupNode moved;
  moved.id = "moved";
  moved.transform = {1, 0, 0, 1, 30, 40};
  moved.nodes.push_back(Node(std::move(clipped)));
  nodes.push_back(Node(std::move(moved)));
  nodes.push_back(outline("b", "B"));
  TextLayer layer;
  layer.add("a", run_of("A", {0}, 5));
  TextLayerRun b = run_of("B", {0}, 5);
  b.transform = {1, 0, 0, 1, 0, 200};
  layer.add("b", std::move(b));
  EXPECT_EQ(layer.place(nodes), 2u);
  EXPECT_EQ(layer_texts(nodes), (std::vector<std::string>{"form-tm/form-t/a-t:A", "b-t:B"}));
  const auto& wrapper = std::get<GroupNode>(std::get<GroupNode>(nodes.back().v).nodes[0].v);
  EXPECT_EQ(wrapper.transform, (Transform{1, 0, 0, 1, 30, 40}));
  EXPECT_FALSE(wrapper.clip_id);
  const auto& copy = std::get<GroupNode>(wrapper.nodes[0].v);
  EXPECT_EQ(copy.clip_id, std::optional<std::string>("box"));
  EXPECT_EQ(copy.transform, (Transform{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(std::get<TextNode>(copy.nodes[0].v).transform, kIdentity);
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

namespace lq {
namespace {

TextLayerRun placed_run(std::string text, double x, double y, double scale, double advance) {
  TextLayerRun run = run_of(std::move(text), {}, advance);
  run.transform = {scale, 0, 0, scale, x, y};
  return run;
}

TEST(TextLayer, RunsOfOutlinesSideBySideOnABaselineJoin) {
  // pac | k | age in text objects of their own (as MetaPost writes words), then a word a
  // space on, then one on the next line and one far off in another column.
  std::vector<Node> nodes;
  for (const char* id : {"a", "b", "c", "d", "e", "f"}) nodes.push_back(outline(id, id));
  TextLayer layer;
  layer.add("a", placed_run("pac", 10, 50, 1, 15));
  layer.add("b", placed_run("k", 24.7, 50, 1, 5));
  layer.add("c", placed_run("age", 29.7, 50, 1, 15));
  layer.add("d", placed_run("here", 47.7, 50, 1, 20));
  layer.add("e", placed_run("next", 10, 62, 1, 20));
  layer.add("f", placed_run("far", 120, 62, 1, 15));
  EXPECT_EQ(layer.place(nodes), 3u);
  EXPECT_EQ(layer_texts(nodes), (std::vector<std::string>{"a-t:package here", "e-t:next", "f-t:far"}));
  // Every joined outline lost its label.
  ASSERT_EQ(nodes.size(), 7u);
  for (int i : {0, 1, 2, 3}) EXPECT_TRUE(std::get<PathNode>(nodes[i].v).meta.alt_text.empty());
}

TEST(TextLayer, ScaledRunsJoinAsScriptsAndAMarkBeforeAWordStaysApart) {
  std::vector<Node> nodes;
  for (const char* id : {"a", "b", "c", "d"}) nodes.push_back(outline(id, id));
  TextLayer layer;
  layer.add("a", placed_run("x", 10, 50, 1, 5));
  layer.add("b", placed_run("2", 15, 46, 0.7, 5));      // a superscript, smaller and raised
  layer.add("c", placed_run("*", 80, 46, 0.7, 5));      // a mark, far on: a run of its own
  layer.add("d", placed_run("Word", 83.5, 50, 1, 20));  // larger, on the line below the mark
  layer.place(nodes);
  EXPECT_EQ(layer_texts(nodes), (std::vector<std::string>{"a-t:x2", "c-t:*", "d-t:Word"}));
}

}  // namespace
}  // namespace lq
