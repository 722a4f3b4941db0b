// The metafile page's sizing: CSS lengths of the converter's SVG root and the viewBox and
// Letter fallbacks.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "imaging/emf.hpp"

namespace lq {
namespace {

// Length parsing is checked first on its own, because page sizing builds on it: an SVG root's
// width and height become points at 72 to the inch. When that pair is unusable the viewBox gives
// the size, and failing that the page is Letter, 612 by 792. The cases step down this chain one
// fault at a time.
TEST(MetafilePageTest, CssLengths) {
  EXPECT_DOUBLE_EQ(*parse_css_length("8.5in"), 612);
  EXPECT_DOUBLE_EQ(*parse_css_length(" 11IN "), 792);
  // A pixel is 1/96 inch, so 100 px is 100 * 72 / 96 = 75 points.
  EXPECT_DOUBLE_EQ(*parse_css_length("100px"), 75);
  EXPECT_DOUBLE_EQ(*parse_css_length("10MM"), 10 * 72 / 25.4);
  EXPECT_DOUBLE_EQ(*parse_css_length("2.54cm"), 2.54 * 72 / 2.54);
  EXPECT_DOUBLE_EQ(*parse_css_length("2pc"), 24);
  EXPECT_DOUBLE_EQ(*parse_css_length("12 pt"), 12);
  EXPECT_DOUBLE_EQ(*parse_css_length("+1.5e1"), 15);
  EXPECT_DOUBLE_EQ(*parse_css_length("-3"), -3);
  // A general float parser such as strtod would take inf, nan and 0x10, so they are listed beside
  // the relative units and incomplete numbers.
  for (const char* bad : {"100%", "2em", "", "pt", "inf", "nan", "0x10", "1e", "."}) {
    EXPECT_EQ(parse_css_length(bad), std::nullopt) << bad;
  }
}

std::string root(const std::string& attributes) {
  return "<?xml version=\"1.0\"?><!-- c --><svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + "/>";
}

TEST(MetafilePageTest, PageSizeFromTheRoot) {
  using Size = std::pair<double, double>;
  EXPECT_EQ(metafile_page_size(root("width=\"8.5in\" height=\"11in\"")), Size(612, 792));
  EXPECT_EQ(metafile_page_size(root("width=\"100px\" height=\"50px\"")), Size(75, 37.5));
  EXPECT_EQ(metafile_page_size(root("width=\"100%\" height=\"100%\" viewBox=\"0 0 400 300\"")), Size(400, 300));
  EXPECT_EQ(metafile_page_size(root("viewBox=\"0,0,400,300\"")), Size(400, 300));
  // The zero width discards the height too: the result is 40 by 30, not 40 by 10.
  EXPECT_EQ(metafile_page_size(root("width=\"0\" height=\"10\" viewBox=\"0 0 40 30\"")), Size(40, 30));
  EXPECT_EQ(metafile_page_size(root("viewBox=\"0 0 400\"")), Size(612, 792));
  EXPECT_EQ(metafile_page_size(root("viewBox=\"0 0 0 300\"")), Size(612, 792));
  EXPECT_EQ(metafile_page_size(root("viewBox=\"0 0 1 2 3\"")), Size(612, 792));
  // The stray x is passed over, which leaves the four numbers 0, 0, 40 and 30.
  EXPECT_EQ(metafile_page_size(root("viewBox=\"0 x 0 , 40 30\"")), Size(40, 30));
  EXPECT_EQ(metafile_page_size("<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\"/>"),
            Size(144, 72));
  // Bare numbers count as points: 10 stays 10, where 10px would be 7.5.
  EXPECT_EQ(metafile_page_size("<g><svg width=\"10\" height=\"20\"/></g>"), Size(10, 20));
  EXPECT_EQ(metafile_page_size("<svg width=\"10\" height=\"20\""), Size(612, 792));
  EXPECT_EQ(metafile_page_size("<svg width=\"10\xff\" height=\"20\"/>"), Size(612, 792));
  EXPECT_EQ(metafile_page_size("no markup"), Size(612, 792));
}

}  // namespace
}  // namespace lq
