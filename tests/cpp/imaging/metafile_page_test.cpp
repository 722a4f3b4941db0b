// Page sizes of converted metafiles, from the lengths and viewBox of the SVG root.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "document/imaging/metafile_page.hpp"

namespace lq {
namespace {

// Results are in points, 72 to the inch: 8.5in gives 8.5 x 72 = 612, and 100px at 96 to the inch
// gives 75.
TEST(MetafilePage, CssLengths) {
  EXPECT_DOUBLE_EQ(*parse_css_length(" 8.5in "), 612);
  EXPECT_DOUBLE_EQ(*parse_css_length("100px"), 75);
  EXPECT_DOUBLE_EQ(*parse_css_length("10MM"), 10 * 72 / 25.4);
  EXPECT_DOUBLE_EQ(*parse_css_length("2.54 cm"), 72);
  EXPECT_DOUBLE_EQ(*parse_css_length("3pc"), 36);
  EXPECT_DOUBLE_EQ(*parse_css_length("7"), 7);
  // A percentage or an em has no length without a context, so the parser returns nothing and the
  // caller can fall back.
  EXPECT_FALSE(parse_css_length("100%"));
  EXPECT_FALSE(parse_css_length("2em"));
  EXPECT_FALSE(parse_css_length(""));
}

TEST(MetafilePage, RootSizes) {
  using Size = std::pair<double, double>;
  EXPECT_EQ(svg_page_size(R"(<svg width="8.5in" height="11in"/>)"), (Size{612, 792}));
  EXPECT_EQ(svg_page_size(R"(<svg width="100px" height="50px" viewBox="0 0 1 1"/>)"), (Size{75, 37.5}));
  // Percentages give no length, so the page takes the width and height of the viewBox.
  EXPECT_EQ(svg_page_size(R"(<svg width="100%" height="100%" viewBox="0 0 400 300"/>)"), (Size{400, 300}));
  // A zero width discards the valid height too, rather than mixing it with the viewBox.
  EXPECT_EQ(svg_page_size(R"(<svg width="0" height="5" viewBox="0,0,400,300"/>)"), (Size{400, 300}));
  EXPECT_EQ(svg_page_size(R"(<?xml version="1.0"?><svg:svg xmlns:svg="x" width="10pt" height="20pt"/>)"),
            (Size{10, 20}));
  // A viewBox needs four numbers and a positive size, or the page becomes 612 x 792.
  EXPECT_EQ(svg_page_size(R"(<svg viewBox="0 0 400"/>)"), (Size{612, 792}));
  EXPECT_EQ(svg_page_size(R"(<svg viewBox="0 0 0 300"/>)"), (Size{612, 792}));
  EXPECT_EQ(svg_page_size("<svg width='1' <<"), (Size{612, 792}));
  EXPECT_EQ(svg_page_size("\xff\xfe"), (Size{612, 792}));
}

}  // namespace
}  // namespace lq
