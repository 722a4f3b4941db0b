// The polyMesh tokenizer and statement skipper: comments, quotes, the sub-dictionary value
// that ends at its brace, and the shared token budget.
#include <gtest/gtest.h>

#include <string>

#include "simulation/foam_lexer.hpp"

namespace lq {
namespace {

// Feeds short polyMesh texts to the lexer and to the header, label and boundary readers built on
// it, comparing values or exact error messages. The header reader returns a lexer standing after
// the FoamFile block, and the label reader goes on from there. A token counter owned by the caller
// is passed by reference, so successive lexers can draw on one budget.
TEST(FoamLexer, QuotedWordsKeepSemicolonsAndCommentsEndCleanly) {
  std::uint64_t tokens = 0;
  const std::string text = "FoamFile { note \"a; b\"; format ascii; class \"labelList\"; }\n2(4 5) // done";
  Result<FoamLexer> lexer = read_foamfile_header(text, "labellist", tokens);
  ASSERT_TRUE(lexer) << lexer.error().message;
  Result<std::vector<std::uint64_t>> labels = read_foam_labels(*lexer, "owner");
  ASSERT_TRUE(labels) << labels.error().message;
  EXPECT_EQ(*labels, (std::vector<std::uint64_t>{4, 5}));
}

TEST(FoamLexer, SubDictionaryValueEndsAtItsBrace) {
  std::uint64_t tokens = 0;
  struct Case {
    std::string boundary;
    std::string error;
  };
  // The first two rows differ in the semicolon after the sub-dictionary, which is optional. The
  // group row has parentheses inside a value, which must not close the patch list, while the last
  // row has one with no opener.
  for (const Case& c : {
           Case{"1(w { sub { a 1; } nFaces 2; startFace 0; })", ""},
           Case{"1(w { sub { a 1; }; nFaces 2; startFace 0; })", ""},
           Case{"1(w { nFaces 2; startFace 0; group 1(wall); })", ""},
           Case{"1(w { nFaces 2; startFace 0; tail x })", "OpenFOAM dictionary statement ended before ';'"},
           Case{"1(w { startFace 0; })", "OpenFOAM patch 'w' is missing nFaces"},
           Case{"1(w { a ); })", "unbalanced OpenFOAM ')'"},
       }) {
    FoamLexer lexer(c.boundary, tokens);
    Result<std::vector<FoamPatch>> patches = read_foam_boundary(lexer);
    if (c.error.empty()) {
      ASSERT_TRUE(patches) << c.boundary << ": " << patches.error().message;
      EXPECT_EQ((*patches)[0].count, 2u);
    } else {
      ASSERT_FALSE(patches) << c.boundary;
      EXPECT_EQ(patches.error().message, c.error);
    }
  }
}

TEST(FoamLexer, UnterminatedCommentAndTokenBudget) {
  std::uint64_t tokens = 0;
  const std::string open = "3 /* no end";
  FoamLexer lexer(open, tokens);
  ASSERT_TRUE(lexer.next_foam_token());
  EXPECT_EQ(lexer.next_foam_token().error().message, "unterminated OpenFOAM block comment");
  // Starting the counter at the limit makes a single word cross it, with no need to lex 24000000
  // tokens first.
  std::uint64_t spent = 24000000;
  const std::string word = "x";
  FoamLexer over(word, spent);
  EXPECT_EQ(over.next_foam_token().error().message, "OpenFOAM mesh tokens exceed 24000000");
}

}  // namespace
}  // namespace lq
