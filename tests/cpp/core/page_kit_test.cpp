/*
 * Checks the page model's building blocks: making a page, adding warnings without repeats,
 * removing duplicate strings, and copying node trees. Warnings are tested on the page's own public
 * list, which tests also change directly between calls. Copied trees are compared through
 * svg_text, so two nodes count as equal when their written SVG is equal. The depth test walks its
 * tree with a plain loop instead, since that tree is far too deep for recursion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../page_builders.hpp"
#include "core/page.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

using Texts = std::vector<std::string>;

TEST(PageKit, NewPageHasOnlyItsIdentity) {
  const Page page = new_page(7, "csv", 595, 842);
  EXPECT_EQ(page.number, 7u);
  EXPECT_EQ(page.source_format, "csv");
  EXPECT_EQ(page.width, 595);
  EXPECT_EQ(page.height, 842);
  EXPECT_TRUE(page.title.empty());
  EXPECT_TRUE(page.description.empty());
  EXPECT_FALSE(page.embedded_source.has_value());
  EXPECT_TRUE(page.nodes.empty() && page.clips.empty() && page.masks.empty() && page.patterns.empty());
  EXPECT_TRUE(page.warnings.empty());
}

TEST(PageKit, AddWarningKeepsFirstOccurrenceByExactBytes) {
  Page page = new_page(1, "csv", 10, 10);
  add_warning(page, "a");
  add_warning_str(page, "b");
  add_warning(page, "a");
  add_warning_str(page, "b");
  // Comparison is by exact bytes, so neither case nor surrounding blanks are folded. Six calls
  // leave four entries, in the order in which each was first added.
  add_warning(page, "A");   // differs in case
  add_warning(page, "a ");  // differs by a trailing blank
  EXPECT_EQ(page.warnings, (Texts{"a", "b", "A", "a "}));
}

TEST(PageKit, AddWarningSeesWarningsPushedDirectly) {
  Page page = new_page(1, "csv", 10, 10);
  add_warning(page, "first");
  // The list can be changed without add_warning, so a lookup kept beside it has to notice entries
  // it did not add itself.
  page.warnings.push_back("pushed");
  add_warning(page, "pushed");
  add_warning_str(page, "first");
  add_warning(page, "last");
  EXPECT_EQ(page.warnings, (Texts{"first", "pushed", "last"}));

  // A list replaced wholesale by one of another size is indexed afresh.
  page.warnings = {"x"};
  // The list shrank from three entries to one, so "first" is new again. An index left over from
  // the old list would wrongly drop it.
  add_warning(page, "first");
  add_warning(page, "x");
  EXPECT_EQ(page.warnings, (Texts{"x", "first"}));
}

TEST(PageKit, ManyWarningsStayDistinct) {
  Page page = new_page(1, "csv", 10, 10);
  // The second round repeats the same 3000 texts and must add nothing; without the check the size
  // would be 6000.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) add_warning(page, "warning " + std::to_string(i));
  }
  ASSERT_EQ(page.warnings.size(), 3000u);
  EXPECT_EQ(page.warnings[2999], "warning 2999");
}

TEST(PageKit, AddWarningToList) {
  Texts list;
  add_warning_to_list(list, "x");
  add_warning_to_list(list, "y");
  add_warning_to_list(list, "x");
  EXPECT_EQ(list, (Texts{"x", "y"}));
}

TEST(PageKit, DedupStrings) {
  EXPECT_EQ(dedup_strings({"a", "b", "a", "c", "b"}), (Texts{"a", "b", "c"}));
  EXPECT_EQ(dedup_strings_hashed({"a", "b", "a", "c", "b"}), (Texts{"a", "b", "c"}));
  EXPECT_TRUE(dedup_strings({}).empty());
  EXPECT_TRUE(dedup_strings_hashed({}).empty());
}

TEST(PageKit, HashedDedupAgreesWithLinearOnMixedLengths) {
  // Short texts live inside the string object, long ones on the heap; both must survive
  // being moved into the result while later entries are compared against them.
  Texts input;
  for (int i = 0; i < 2000; ++i) {
    // 331 is prime and does not divide 7919, so any 331 consecutive i give each k from 0 to 330
    // once. For example, i = 1 gives 306, the short "s306", and i = 2 gives 281, a long text. That
    // is why 331 distinct strings are expected below.
    const int k = (i * 7919) % 331;
    input.push_back(k % 2 == 0 ? "s" + std::to_string(k) : std::string(40, 'L') + std::to_string(k));
  }
  const Texts expected = dedup_strings(input);
  EXPECT_EQ(expected.size(), 331u);
  EXPECT_EQ(dedup_strings_hashed(input), expected);
}

std::string svg_text(const std::vector<Node>& nodes) {
  Page page = new_page(1, "csv", 10, 10);
  page.nodes = nodes;
  Result<std::string> svg = page_svg_string(page, 5, false);
  // An error's message takes the place of the SVG, so a write that fails shows its reason in the
  // comparison.
  return svg.ok() ? *svg : svg.error().message;
}

TEST(PageKit, NodeCopiesAreDeepAndIndependent) {
  using namespace testing_pages;
  GroupNode inner = group("inner", {text("t", {run("hello")}), group("empty", {})});
  inner.opacity = 0.5;
  inner.clip_id = "clip";
  inner.transform = {2, 0, 0, 2, 1, 1};
  inner.meta.alt_text = "inner group";
  inner.meta.glow = Glow{"red", 1, 2};
  GroupNode outer = group("outer", {path("a"), inner, path("b")});
  outer.meta.mask_id = "m";
  const Node original = outer;

  Node copy = original;
  EXPECT_EQ(svg_text({copy}), svg_text({original}));
  // Only the copy's first child is renamed. If the two trees shared children, the original's "a"
  // would change as well.
  std::get<PathNode>(std::get<GroupNode>(copy.v).nodes[0].v).id = "changed";
  EXPECT_EQ(std::get<PathNode>(std::get<GroupNode>(original.v).nodes[0].v).id, "a");

  Node assigned = path("x");
  assigned = original;
  EXPECT_EQ(svg_text({assigned}), svg_text({original}));
  assigned = assigned;  // self-assignment keeps the value
  EXPECT_EQ(svg_text({assigned}), svg_text({original}));
}

TEST(PageKit, VeryDeepTreesCopyAndDropWithoutRecursion) {
  constexpr std::size_t kDepth = 150000;
  const Node deep = testing_pages::nested_groups(kDepth);
  const Node copy = deep;
  std::size_t depth = 0;
  // The loop steps to the first child until the node is not a group, which is the leaf, so each
  // group is counted once. It relies on each group having a child.
  for (const Node* n = &copy; const auto* g = std::get_if<GroupNode>(&n->v); n = &g->nodes[0]) ++depth;
  EXPECT_EQ(depth, kDepth);
}

}  // namespace
}  // namespace lq
