// The OpenFOAM field summary's text cut and the tokenizer's comment, quote and limit rules,
// seen through the parser's result.
#include <gtest/gtest.h>

#include <string>

#include "simulation/openfoam_field.hpp"

namespace lq {
namespace {

Result<FoamFieldSummary> parse(const std::string& text) {
  return parse_openfoam_field({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(OpenfoamField, TruncateCutsAtACharacterBoundary) {
  EXPECT_EQ(truncate_with_ellipsis(std::string(524288, 'a')), std::string(524288, 'a'));
  EXPECT_EQ(truncate_with_ellipsis(std::string(524289, 'a')), std::string(524288, 'a') + "\u2026");
  // The 524288th byte falls inside a three-byte character: the cut moves to its first byte.
  const std::string text = std::string(524286, 'a') + "\u20ac" + "b";
  EXPECT_EQ(truncate_with_ellipsis(text), std::string(524286, 'a') + "\u2026");
}

TEST(OpenfoamField, CommentsAndQuotesAreTokensOrNothing) {
  Result<FoamFieldSummary> s = parse(
      "// banner\n/* block\n comment */FoamFile{class 'volScalarField';object \"a b\";}\n"
      "internalField /*x*/uniform 4;boundaryField{\"in.*\"{type x;}}");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->table.rows[0],
            (std::vector<std::string>{"a b", "volScalarField", "uniform", "1", "4.000000", "4.000000", "1"}));
}

TEST(OpenfoamField, LongTokenIsRefused) {
  Result<FoamFieldSummary> s = parse("FoamFile { class " + std::string(524289, 'x') + "; }");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "OpenFOAM field token exceeds 524288 bytes");
}

}  // namespace
}  // namespace lq
