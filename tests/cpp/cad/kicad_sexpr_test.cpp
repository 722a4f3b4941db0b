// The KiCad S-expression tree: node layout, comments and the byte-order mark, string
// escapes, every failure with its message and limit, and the accessors' number bound.
#include <gtest/gtest.h>

#include <string>

#include "electronics/kicad/kicad_sexpr.hpp"

namespace lq {
namespace {

// Parses small S-expressions and checks the node tree, the accessors that read it, and the failure
// messages. This helper reduces a parse to its error text, with an empty string for success, so
// limits can be tested on both sides in one form. Node 0 is the root that holds the top-level
// lists, which is why the accessors are mostly given node 1, the first list.
std::string message(std::string_view text) {
  Result<SexprTree> tree = parse_kicad_sexpr(text);
  return tree.ok() ? std::string() : tree.error().message;
}

TEST(KicadSexpr, SingleListHasThreeNodes) {
  Result<SexprTree> tree = parse_kicad_sexpr("(kicad_pcb)");
  ASSERT_TRUE(tree.ok());
  // The nodes are the root, the list and its atom. The list's end is the offset just past its
  // closing parenthesis, 11 for this text.
  ASSERT_EQ(tree->nodes.size(), 3u);
  EXPECT_TRUE(tree->nodes[1].is_list);
  EXPECT_EQ(tree->nodes[1].end, 11u);
  EXPECT_EQ(sexpr_head_text(*tree, 1)->view(), "kicad_pcb");
}

TEST(KicadSexpr, CommentsAndByteOrderMark) {
  Result<SexprTree> tree = parse_kicad_sexpr("\xEF\xBB\xBF(a ; comment (\n b)");
  ASSERT_TRUE(tree.ok());
  // The parenthesis in the comment must not open a list, and the head atom is not counted among
  // the arguments.
  EXPECT_EQ(sexpr_atom_args(*tree, 1), std::vector<std::string>{"b"});
}

TEST(KicadSexpr, Escapes) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {{R"((name "a\"b"))", "a\"b"},
               {R"((name "C:\\x"))", "C:\\x"},
               {R"((name "\q"))", "\\q"},
               {R"((name "a\nb"))", "a\nb"}};
  for (const auto& c : cases) {
    Result<SexprTree> tree = parse_kicad_sexpr(c.text);
    ASSERT_TRUE(tree.ok()) << c.text;
    EXPECT_EQ(sexpr_arg_text(*tree, 1, 0)->view(), c.value) << c.text;
  }
}

TEST(KicadSexpr, Failures) {
  EXPECT_EQ(message("(name \"abc"), "KiCad quoted string is not terminated");
  EXPECT_EQ(message("(name \"abc\\"), "KiCad string ends with an escape");
  EXPECT_EQ(message(")"), "KiCad S-expression has an unmatched closing parenthesis");
  EXPECT_EQ(message("((a)"), "KiCad S-expression contains an unterminated list");
  EXPECT_EQ(message(std::string(127, '(') + std::string(127, ')')), "");
  EXPECT_EQ(message(std::string(128, '(') + std::string(128, ')')), "KiCad S-expression nesting exceeds 128");
}

TEST(KicadSexpr, TokenLimit) {
  std::string text;
  // With 999999 atoms the text still parses, and the one added below brings the error. Atoms
  // outside a list are accepted.
  for (int i = 0; i < 999999; ++i) text += "a ";
  EXPECT_EQ(message(text), "");
  text += "a";
  EXPECT_EQ(message(text), "KiCad S-expression exceeds 1000000 tokens");
}

TEST(KicadSexpr, LongStringParsesButHasNoText) {
  // The length bound belongs to the text accessor, not to the parser, so one overlong string does
  // not fail the whole tree.
  const std::string text = "(a \"" + std::string(16385, 'x') + "\")";
  Result<SexprTree> tree = parse_kicad_sexpr(text);
  ASSERT_TRUE(tree.ok());
  EXPECT_FALSE(sexpr_arg_text(*tree, 1, 0).has_value());
}

TEST(KicadSexpr, NumbersAreBounded) {
  Result<SexprTree> tree = parse_kicad_sexpr("(n 1e7 -1000000.5 inf nan) (m 1e6 +2.5 -0)");
  ASSERT_TRUE(tree.ok());
  const SexprIndex n = tree->nodes[0].first_child;
  // The bound is one million in either direction and inclusive: -1000000.5 has no value, while 1e6
  // in the next list does.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_FALSE(sexpr_arg_number(*tree, n, k).has_value()) << k;
  const SexprIndex m = tree->nodes[n].next_sibling;
  EXPECT_EQ(sexpr_arg_number(*tree, m, 0), 1000000.0);
  EXPECT_EQ(sexpr_arg_number(*tree, m, 1), 2.5);
}

TEST(KicadSexpr, PolygonPointsAndFill) {
  Result<SexprTree> tree = parse_kicad_sexpr("(p (pts (xy 0 0) (arc (start 1 1)) (xy 1 0)) (fill (type solid)))");
  ASSERT_TRUE(tree.ok());
  Result<std::vector<KicadPoint>> points = kicad_polygon_points(*tree, 1);
  ASSERT_TRUE(points.ok());
  // The arc inside pts contributes no point, so just the two xy entries are counted.
  EXPECT_EQ(points->size(), 2u);
  EXPECT_TRUE(kicad_is_filled(*tree, 1));
  Result<SexprTree> bad = parse_kicad_sexpr("(p (pts (xy 0 abc)) (fill none))");
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(kicad_polygon_points(*bad, 1).error().message, "KiCad xy point has an invalid y coordinate");
  EXPECT_FALSE(kicad_is_filled(*bad, 1));
}

TEST(KicadSexpr, HideAtomAndList) {
  const struct {
    const char* text;
    bool hidden;
  } cases[] = {{"(t hide)", true},
               {"(t (hide yes))", true},
               {"(t (hide no))", false},
               {"(t \"hide\")", true},
               {"(t (effects hide))", false}};
  for (const auto& c : cases) {
    Result<SexprTree> tree = parse_kicad_sexpr(c.text);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(sexpr_has_hide(*tree, 1), c.hidden) << c.text;
  }
}

}  // namespace
}  // namespace lq
