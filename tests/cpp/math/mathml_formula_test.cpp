// The MathML linear formula writer on parsed fragments: exact renderings where the pages
// would hide white space, the bound on a rendering, and the counting walk.
#include "math/mathml_formula.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lq::mathml {
namespace {

xml::XmlElement parse(const std::string& text) {
  Result<xml::XmlElement> root = xml::parse_xml_tree(text, {1000000, 1000000, 96, 100000000}, "Test");
  EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error().message);
  return root.ok() ? std::move(root).value() : xml::XmlElement{};
}

std::string render(const std::string& text) { return render_mathml_formula(parse(text)); }

TEST(MathmlFormula, RenderingsKeepTheirWhiteSpace) {
  EXPECT_EQ(render("<math><mspace/></math>"), " ");
  EXPECT_EQ(render("<math><mtable><mtr><mtd><mi>a</mi></mtd><mtd/></mtr><mtr/></mtable></math>"), "a | ; ");
  EXPECT_EQ(render("<math><mtable><mlabeledtr><mtd>x</mtd></mlabeledtr></mtable></math>"), "");
  EXPECT_EQ(render("<math><mtr><mlabeledtr/><mtd><mn>1</mn></mtd></mtr></math>"), " | 1");
  // The first child that is no annotation gives the rendering, even an empty one.
  EXPECT_EQ(render("<math><semantics><annotation>a</annotation><mrow/><mi>b</mi></semantics></math>"), "");
  EXPECT_EQ(render("<math><msqrt/></math>"), "sqrt()");
  EXPECT_EQ(render("<math><mfenced open='&lt;' close=''/></math>"), "<");
  EXPECT_EQ(render("<math><MI>x</MI></math>"), "");
}

TEST(MathmlFormula, TableRowsAndChildLists) {
  // Rows are the "mtr" and "mlabeledtr" children, empty ones kept; other children and names in
  // another case are not rows. Children that render empty are left out of a join.
  EXPECT_EQ(render("<math><mtable><mtr><mtd><mi>a</mi></mtd></mtr><mtd>b</mtd><mlabeledtr/><MTR>c</MTR>"
                   "</mtable></math>"),
            "a; ");
  EXPECT_EQ(render("<math><mrow><mi>x</mi><mo></mo><mi>y</mi></mrow></math>"), "x y");
  // Text shown where it stands puts each row on a line of its own.
  const MathmlFormulaForm lines{"\n"};
  EXPECT_EQ(render_mathml_formula(parse("<math><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>2</mn></mtd></mtr>"
                                        "<mtr><mtd><mn>3</mn></mtd><mtd><mn>4</mn></mtd></mtr></mtable></math>"),
                                  lines),
            "1 | 2\n3 | 4");
}

TEST(MathmlFormula, ScriptAndJoinHelpers) {
  const xml::XmlElement sub = parse("<msub><mi/><mi>x</mi><mn>2</mn><mn>3</mn></msub>");
  EXPECT_EQ(render_mathml_script(sub, "_"), "x_(2)");
  EXPECT_EQ(render_mathml_script(parse("<msub><mi>x</mi></msub>"), "^"), "x");
  EXPECT_EQ(join_mathml_children(sub, "+"), "x+2+3");
  EXPECT_EQ(formula_preview(std::string(2048, 'a')), std::string(2048, 'a'));
  EXPECT_EQ(formula_preview(std::string(2049, 'a')), std::string(2048, 'a') + "\xE2\x80\xA6");
}

TEST(MathmlFormula, RenderingKeepsAShownPrefix) {
  std::string doc = "<math><mfenced separators='" + std::string(5000, 's') + "'>";
  for (int i = 0; i < 1000; ++i) doc += "<mi>a</mi>";
  doc += "</mfenced></math>";
  const std::string formula = render(doc);
  EXPECT_EQ(formula.size(), kRenderedPrefix);
  EXPECT_EQ(formula, "(a" + std::string(kRenderedPrefix - 2, 's'));
  EXPECT_EQ(formula_preview(formula), "(a" + std::string(2046, 's') + "\xE2\x80\xA6");
}

TEST(MathmlFormula, CountsEveryElementAtAnyDepth) {
  MathmlSummary summary;
  count_mathml_elements(
      parse("<math><mrow><mi>a</mi><annotation-xml><mfrac><mn>1</mn><mspace/></mfrac></annotation-xml></mrow>"
            "<annotation/><mtr><mtd/></mtr><other><mo>+</mo></other></math>"),
      summary);
  EXPECT_EQ(summary.tokens, 4U);
  EXPECT_EQ(summary.annotations, 2U);
  EXPECT_EQ(summary.structures,
            (std::map<std::string, std::uint64_t>{{"mfrac", 1}, {"mrow", 1}, {"mtd", 1}, {"mtr", 1}}));
}

TEST(MathmlFormula, RowListIsBounded) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < kMaxRows; ++i) ASSERT_TRUE(push_summary_row(rows, "k", "v", "d").ok());
  const Status full = push_summary_row(rows, "k", "v", "d");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "MathML rows exceed 20000");
  EXPECT_EQ(rows.size(), kMaxRows);
  rows.clear();
  ASSERT_TRUE(push_summary_row(rows, std::string(3000, 'k'), std::string(3000, 'v'), std::string(3000, 'd')).ok());
  EXPECT_EQ(rows[0][0].size(), 2048U + 3U);
  EXPECT_EQ(rows[0][1].size(), 2048U + 3U);
  EXPECT_EQ(rows[0][2].size(), 3000U);
}

}  // namespace
}  // namespace lq::mathml
