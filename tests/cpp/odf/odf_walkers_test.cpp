// The three content walkers on texts held in memory: their event budgets at the edge, the
// nesting limit, and the shape rules of the presentation walker that need no package.
#include <gtest/gtest.h>

#include <string>

#include "../capture_sink.hpp"
#include "odf/odp_internal.hpp"
#include "odf/ods_internal.hpp"
#include "odf/odt_internal.hpp"

namespace lq::odf {
namespace {

// Runs the presentation walker on a text in memory and returns its status, while pages go to sink
// and notes to warnings. The arguments hold pointers to locals of this function, which is enough
// because the walk ends before it returns.
Status walk_odp(const std::string& text, std::uint64_t events, testing::CapturingSink& sink,
                std::vector<std::string>& warnings) {
  static OdpStyleTables tables;
  // The tables outlive a call because they are static, so they are emptied here and no style
  // carries over from one walk to the next. Two walks must not overlap.
  tables = {};
  OdfImageTotals images;
  OdpPageContext pages;
  pages.page_limit = 100;
  pages.sink = &sink;
  OdpWalkArgs args;
  args.text = text;
  args.max_events = events;
  args.tables = &tables;
  args.pages = &pages;
  args.images = &images;
  args.warnings = &warnings;
  return walk_odp_xml(args);
}

TEST(OdfWalkers, EventBudgetsCountTheEndOfInput) {
  // "<a/>" is two events: the empty element and the end of input.
  const OdtStyleSheet sheet;
  // A budget equal to the number of events passes and one less fails, so the limit itself is still
  // allowed. The message quotes the limit and not the count reached.
  EXPECT_TRUE(walk_odt_body("<a/>", 2, nullptr, sheet).ok());
  auto odt = walk_odt_body("<a/>", 1, nullptr, sheet);
  ASSERT_FALSE(odt.ok());
  EXPECT_EQ(odt.error().message, "ODT content.xml exceeds 1 parser events");
  EXPECT_TRUE(walk_ods_content("<a/>", 2, nullptr).ok());
  auto ods = walk_ods_content("<a/>", 1, nullptr);
  ASSERT_FALSE(ods.ok());
  EXPECT_EQ(ods.error().message, "ODS content.xml exceeds 1 parser events");
  testing::CapturingSink sink;
  std::vector<std::string> warnings;
  EXPECT_TRUE(walk_odp("<a/>", 2, sink, warnings).ok());
  const Status odp = walk_odp("<a/>", 1, sink, warnings);
  ASSERT_FALSE(odp.ok());
  EXPECT_EQ(odp.error().message, "ODP XML exceeds 1 parser events");
}

TEST(OdfWalkers, NestingOf256IsReadAnd257Fails) {
  // Makes depth opening tags and as many closing ones. At 257 levels that is 514 tags, far below
  // the budget of 100000 events, so only the nesting limit can be what fails.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  testing::CapturingSink sink;
  std::vector<std::string> warnings;
  EXPECT_TRUE(walk_odp(nested(256), 100000, sink, warnings).ok());
  const Status deep = walk_odp(nested(257), 100000, sink, warnings);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "ODP XML nesting exceeds 256 elements");
  auto ods = walk_ods_content(nested(257), 100000, nullptr);
  ASSERT_FALSE(ods.ok());
  EXPECT_EQ(ods.error().message, "ODS XML nesting exceeds 256 elements");
  auto odt = walk_odt_body(nested(257), 100000, nullptr, OdtStyleSheet{});
  ASSERT_FALSE(odt.ok());
  EXPECT_EQ(odt.error().message, "ODT XML nesting exceeds 256 elements");
}

TEST(OdpWalker, NestedFrameClosesTheOuterShapeEarly) {
  // The first closing frame tag belongs to the inner frame but ends the outer shape. So inner is
  // still read into shape 1, while late comes after the end of that shape and is dropped.
  const std::string text =
      "<presentation><page><frame width=\"10pt\" height=\"10pt\"><text-box><p>outer</p>"
      "<frame width=\"5pt\" height=\"5pt\"><text-box><p>inner</p></text-box></frame><p>late</p></text-box>"
      "</frame><rect width=\"1pt\" height=\"1pt\"/></page></presentation>";
  testing::CapturingSink sink;
  std::vector<std::string> warnings;
  ASSERT_TRUE(walk_odp(text, 1000, sink, warnings).ok());
  ASSERT_EQ(sink.pages.size(), 1u);
  std::vector<std::string> ids;
  std::vector<std::string> texts;
  // Shapes are recognised by the ids of their paths and lines by the first run of each text node,
  // so the order within both lists is the drawing order.
  for (const Node& node : sink.pages[0].nodes) {
    if (const auto* path = std::get_if<PathNode>(&node.v)) ids.push_back(path->id);
    if (const auto* line = std::get_if<TextNode>(&node.v)) texts.push_back(line->runs[0].text);
  }
  // The inner frame neither opens nor counts; the rectangle is shape 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"odp-slide-background", "odp-shape-1", "odp-shape-2"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"outer", "inner"}));
}

TEST(OdpWalker, TextOutsideParagraphsAndSpaces) {
  const std::string text =
      "<presentation><page><frame width=\"10pt\" height=\"10pt\"><text-box>dropped<p>a<s c=\"0\"/>b<tab/>c</p>"
      "<p/><p>d<line-break/>e</p></text-box></frame></page></presentation>";
  testing::CapturingSink sink;
  std::vector<std::string> warnings;
  ASSERT_TRUE(walk_odp(text, 1000, sink, warnings).ok());
  std::vector<std::string> texts;
  for (const Node& node : sink.pages[0].nodes) {
    if (const auto* line = std::get_if<TextNode>(&node.v)) texts.push_back(line->runs[0].text);
  }
  // A space element with a count of 0 still gives one space, and a tab element gives a tab
  // character. The empty paragraph adds no text node, and the line break splits its paragraph into
  // two nodes.
  EXPECT_EQ(texts, (std::vector<std::string>{"a b\tc", "d", "e"}));
}

TEST(OdpWalker, PageOpenAtTheEndFailsAfterTheClosedPages) {
  testing::CapturingSink sink;
  std::vector<std::string> warnings;
  // The first page has already gone to the sink when the second is found open. A failed status
  // therefore does not mean that the sink is empty.
  const Status open = walk_odp("<presentation><page></page><page>", 1000, sink, warnings);
  // The parser sees open elements at the end; the walker reports its own message.
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error().message, "incomplete ODP XML document");
  EXPECT_EQ(sink.pages.size(), 1u);
}

}  // namespace
}  // namespace lq::odf
