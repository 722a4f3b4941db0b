// The slide graphic-frame passes below the Python surface: the byte pre-scan, the pass
// budgets (which end to end are reached by the shape-tree pass first, since every pass
// reads the same slide events), table text errors, the grid and cell-text layout helpers,
// and the per-pass part cache with its byte allowance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../zip_fixture.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {
namespace {

// A table of one cell, 1270000 EMU wide and 254000 high, which is 100 by 20 points at 12700 EMU to
// the point. The tests below replace the word "cell" to damage its text, so that word must occur
// once and stay four bytes long.
constexpr std::string_view kTableSlide =
    "<p:sld xmlns:p='p' xmlns:a='a'><p:cSld><p:spTree><p:graphicFrame><p:xfrm><a:off x='0' y='0'/>"
    "<a:ext cx='1270000' cy='0'/></p:xfrm><a:graphic><a:graphicData><a:tbl><a:tblGrid><a:gridCol w='1270000'/>"
    "</a:tblGrid><a:tr h='254000'><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>cell</a:t></a:r></a:p></a:txBody>"
    "<a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>";

// Counts the reader's events with the end of input included, which makes the result the smallest
// budget that can read the whole text. An error ends the count as well, since the loop has no
// other way out.
std::uint64_t count_events(std::string_view xml) {
  xml::XmlReader reader(xml);
  for (std::uint64_t n = 1;; ++n) {
    auto e = reader.next();
    if (!e.ok() || e->kind == xml::XmlEventKind::Eof) return n;
  }
}

// The scan only decides whether a slide is worth parsing. A false hit, as in the comment case,
// costs one needless parse, but a miss would drop a frame from the page, so doubtful input has to
// lean towards true.
TEST(XmlMentionsElement, FindsLocalNamesOnly) {
  EXPECT_TRUE(xml_mentions_element("<a:tbl/>", "tbl"));
  // An end tag counts as a mention too.
  EXPECT_TRUE(xml_mentions_element("<x></c:chart>", "chart"));
  EXPECT_TRUE(xml_mentions_element("<chart\tx='1'>", "chart"));
  EXPECT_TRUE(xml_mentions_element("<!-- <a:tbl> -->", "tbl"));  // comments are not recognised
  // The local name is what follows the last colon, so a second colon does no harm.
  EXPECT_TRUE(xml_mentions_element("<a:b:tbl>", "tbl"));
  // The local name must match as a whole, and a name that only begins with the one sought is no
  // hit.
  EXPECT_FALSE(xml_mentions_element("<a:tblPr/>", "tbl"));
  // Attribute names are not looked at: only a name directly after "<" or "</" can match.
  EXPECT_FALSE(xml_mentions_element("<a:x tbl='1'/>", "tbl"));
  EXPECT_FALSE(xml_mentions_element("< tbl>", "tbl"));
  EXPECT_FALSE(xml_mentions_element("<1tbl>", "tbl"));
  EXPECT_FALSE(xml_mentions_element("tbl", "tbl"));
  EXPECT_FALSE(xml_mentions_element("<", "tbl"));
  EXPECT_TRUE(xml_mentions_element("<_:tbl", "tbl"));  // the end of the text ends the name
}

TEST(SlideTables, BudgetsAndText) {
  const PresentationTheme theme = dml::default_theme();
  // A slide without a table is not read at all, even with no budget.
  auto none = render_slide_tables("<p:sld><p:cSld/></p:sld>", 1, theme, 0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->nodes.empty());
  const std::uint64_t events = count_events(kTableSlide);
  // The two budgets are the extremes that must fail, nothing at all and one event too few. The
  // exact count passes further down, which pins the limit from both sides.
  for (std::uint64_t budget : {std::uint64_t{0}, events - 1}) {
    auto over = render_slide_tables(kTableSlide, 1, theme, budget);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(over.error().message, "slide table frames exceed " + std::to_string(budget) + " XML events");
  }
  auto fits = render_slide_tables(kTableSlide, 1, theme, events);
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(fits->nodes.size(), 2u);
  EXPECT_EQ(fits->clips.size(), 1u);

  std::string bad(kTableSlide);
  // The byte 0xFF cannot occur in UTF-8, so the text is refused as invalid input and not passed on
  // into the page.
  bad.replace(bad.find("cell"), 4, "c\xff");
  auto invalid = render_slide_tables(bad, 1, theme, 1000);
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().kind, ErrorKind::InvalidInput);
  // A result of 0 from rfind with start position 0 means that the message begins with this text.
  // What follows the prefix is left open.
  EXPECT_EQ(invalid.error().message.rfind("invalid PPTX table text: ", 0), 0u) << invalid.error().message;

  std::string entity(kTableSlide);
  // XML itself defines amp, but nothing declares bogus, so the reference cannot be resolved and
  // the whole pass fails.
  entity.replace(entity.find("cell"), 4, "a&amp;b&bogus;");
  auto unresolved = render_slide_tables(entity, 1, theme, 1000);
  ASSERT_FALSE(unresolved.ok());
  EXPECT_NE(unresolved.error().message.find("PPTX table text"), std::string::npos);
}

TEST(SlideTables, GridSizesAndOnOff) {
  // A size that is not positive takes the mean of the usable ones: (100 + 300) / 2 = 200.
  EXPECT_EQ(sanitize_grid_sizes({0, 100, 300}), (std::vector<double>{200, 100, 300}));
  // With no usable size to average, each entry becomes 1, so the total never is zero and can be
  // divided by.
  EXPECT_EQ(sanitize_grid_sizes({-1, 0}), (std::vector<double>{1, 1}));
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity and NaN count as unusable as well, and the mean is then taken over the 4 alone.
  EXPECT_EQ(sanitize_grid_sizes({inf, 4, std::nan("")}), (std::vector<double>{4, 4, 4}));
  EXPECT_TRUE(sanitize_grid_sizes({}).empty());
  for (const char* on : {"true", "on", "1"}) EXPECT_TRUE(parse_on_off(std::string(on))) << on;
  // The match is exact: other case, other words and surrounding spaces all read as off, as does an
  // absent attribute.
  for (const char* off : {"TRUE", "yes", "0", "", " 1"}) EXPECT_FALSE(parse_on_off(std::string(off))) << off;
  EXPECT_FALSE(parse_on_off(std::nullopt));
}

TEST(SlideTables, CellLinesCompleteTheirRuns) {
  TableCell cell;
  TableParagraph p;
  TextRun r = new_table_text_run("");
  r.text = "alpha beta gamma";
  // Neither a size nor a family is set on this run, so the layout has to fill both in, here with
  // 12 points and the family passed to it.
  r.font_size = 0;
  p.runs.push_back(r);
  cell.paragraphs.push_back(p);
  cell.paragraphs.push_back(TableParagraph{});  // no text: no space
  // 14.4 points of margins leave 40 points: one word per line.
  const auto lines = layout_cell_paragraphs(cell, "Family", true, 54.4);
  // Three words give three lines. The empty second paragraph adds none.
  ASSERT_EQ(lines.size(), 3u);
  for (const CellLine& line : lines) {
    EXPECT_EQ(line.runs.at(0).font_family, "Family, sans-serif");  // every list ends in a generic family
    EXPECT_EQ(line.runs.at(0).font_size, 12);
    EXPECT_EQ(std::get<PaintSolid>(line.runs.at(0).fill).color, "#FFFFFF");
    // The line height follows the size that was filled in, 1.15 * 12 = 13.8, and not the 0 stored
    // in the run.
    EXPECT_DOUBLE_EQ(line.height, 1.15 * 12);
    EXPECT_EQ(line.alignment, CellAlignment::Left);
  }
  // At 500 points everything fits on one line. The flag that gave white text above is off here,
  // and the text is black.
  EXPECT_EQ(std::get<PaintSolid>(layout_cell_paragraphs(cell, "F", false, 500).at(0).runs.at(0).fill).color, "#000000");
}

TEST(GraphicFrameBudgets, ChartAndSmartArtPasses) {
  test::ZipFixture zip;
  zip.add("[Content_Types].xml", "<Types/>");
  Result<OpcPackage> package = open_opc_package_bytes(zip.build(), 1 << 20);
  ASSERT_TRUE(package.ok());
  // The map is empty on purpose: each relationship id that the slides name is unresolved.
  const RelationshipMap rels;
  const std::string chart_slide = "<p:sld><p:graphicFrame><c:chart r:id='rId1'/></p:graphicFrame></p:sld>";
  // No chart is mentioned, so the pass returns before it counts anything and a budget of 0 is
  // enough.
  auto empty = render_chart_frames("<p:sld/>", 1, rels, "ppt/slides/slide1.xml", *package, 0, 1 << 20);
  ASSERT_TRUE(empty.ok());
  auto over = render_chart_frames(chart_slide, 1, rels, "ppt/slides/slide1.xml", *package, 3, 1 << 20);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "slide chart frames exceed 3 XML events");
  auto missing = render_chart_frames(chart_slide, 1, rels, "ppt/slides/slide1.xml", *package, 100, 1 << 20);
  ASSERT_TRUE(missing.ok());
  // A chart that cannot be found costs one warning and the pass still succeeds, whereas running
  // out of budget is an error.
  EXPECT_EQ(missing->warnings, std::vector<std::string>{"chart relationship rId1 is missing"});

  const std::string smartart_slide = "<p:sld><p:graphicFrame><dgm:relIds r:dm='rId2'/></p:graphicFrame></p:sld>";
  const MasterTextStyles styles;
  const PresentationTheme theme = dml::default_theme();
  ConversionBudget pictures;
  auto sa = render_smartart_frames(smartart_slide, 1, theme, styles, rels, "ppt/slides/slide1.xml", *package, 2,
                                   1 << 20, pictures);
  ASSERT_FALSE(sa.ok());
  EXPECT_EQ(sa.error().message, "PPTX SmartArt frame event limit exceeded");
  EXPECT_EQ(sa.error().kind, ErrorKind::LimitExceeded);

  // Four events reach the element but not the end of the document, so the search must stop at its
  // first match to stay within the budget.
  auto found = find_data_model_ext_rel_id("<d><e/><dsp:dataModelExt relId='rId7'/></d>", 4);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, std::optional<std::string>("rId7"));
  auto none = find_data_model_ext_rel_id("<d/>", 2);
  // Finding nothing is a success that holds an empty optional. Callers must check both layers
  // before they use the id.
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  auto data_over = find_data_model_ext_rel_id("<d><e/><dsp:dataModelExt relId='rId7'/></d>", 2);
  ASSERT_FALSE(data_over.ok());
  EXPECT_EQ(data_over.error().message, "PPTX SmartArt data event limit exceeded");
}

// The allowance of 250 bytes is charged each time a part is handed out, whether it was read or
// came from the cache. Two calls for the 100-byte part use 200, and the third would make 300.
TEST(FramePartCache, ReadsOnceAndCountsWhatItHandsOut) {
  test::ZipFixture zip;
  zip.add("ppt/charts/chart1.xml", std::string(100, 'x'), true);
  Result<OpcPackage> package = open_opc_package_bytes(zip.build(), 1 << 20);
  ASSERT_TRUE(package.ok());
  FramePartCache cache(*package, 1 << 20, 250);
  for (int i = 0; i < 2; ++i) {
    auto got = cache.get("ppt/charts/chart1.xml", "too much");
    ASSERT_TRUE(got.ok());
    ASSERT_NE(*got, nullptr);
    EXPECT_EQ((*got)->size(), 100u);
  }
  auto missing = cache.get("ppt/charts/none.xml", "too much");
  ASSERT_TRUE(missing.ok());
  // A part the package does not hold is a success with a null pointer, so a caller has to test the
  // pointer as well as the result.
  EXPECT_EQ(*missing, nullptr);
  // This part is already cached, yet the call is refused, which shows that the limit bounds the
  // work done with the bytes and not just the reading.
  auto third = cache.get("ppt/charts/chart1.xml", "too much");
  ASSERT_FALSE(third.ok());
  EXPECT_EQ(third.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(third.error().message, "too much");
}

}  // namespace
}  // namespace lq::pptx
