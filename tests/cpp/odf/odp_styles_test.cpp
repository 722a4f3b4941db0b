// Presentation lengths, property sets, style chains and shape geometry on their own.
#include <gtest/gtest.h>

#include <string>

#include "odf/internal.hpp"
#include "odf/odp_internal.hpp"
#include "xml/xml_reader.hpp"

namespace lq::odf {
namespace {

// The tag of the first element of `text`, which must stay alive while the tag is used.
xml::XmlTag first_tag(const std::string& text) {
  // The texts passed in begin directly with the element, so the first event already carries its
  // tag.
  xml::XmlReader reader(text);
  auto event = reader.next();
  EXPECT_TRUE(event.ok());
  return event->tag;
}

TEST(OdpLength, UnitsAndRefusals) {
  // All of these are one inch, or 72 points: 6pc is 6 * 12 and 96px is 96 * 0.75. A bare number
  // counts as points, surrounding blanks are skipped and the unit's case is ignored.
  for (const char* text : {"2.54cm", "1in", "72pt", "96px", "6pc", " 72 ", "72PT", "72", "25.4mm"}) {
    const std::optional<double> points = parse_odf_length(text);
    ASSERT_TRUE(points.has_value()) << text;
    EXPECT_NEAR(*points, 72, 1e-9) << text;
  }
  // Percentages and em need a reference size this function does not have. 1e999 is too large for a
  // double and must not come back as infinity.
  for (const char* text : {"50%", "2em", "", "cm", "abc", "1e999pt"}) EXPECT_FALSE(parse_odf_length(text)) << text;
}

TEST(OdpStyleProps, TextAndGraphicSets) {
  const std::string text_tag =
      "<s:text-properties fo:font-size=\"600pt\" fo:font-weight=\"599\" fo:font-style=\"Normal\" fo:color=\"abc\" "
      "s:font-name=\"\" fo:font-family=\"Ignored\"/>";
  // A size of 600pt is refused and stays unset, while weight 599 gives an explicit false, which
  // differs from unset when styles are merged. The colour lacks its # and becomes the default text
  // colour. The empty font-name still wins over fo:font-family, so no family is set.
  const OdpStyleProps text = parse_odp_style_props(first_tag(text_tag), OdpPropertySet::Text);
  EXPECT_FALSE(text.font_size);
  EXPECT_EQ(text.bold, false);
  EXPECT_EQ(text.italic, false);
  EXPECT_EQ(text.text_color, "#111827");
  EXPECT_FALSE(text.font_family);

  const std::string none_tag =
      "<s:graphic-properties draw:fill=\"NONE\" draw:fill-color=\"#ff0000\" svg:stroke=\"none\"/>";
  // The keyword is matched without regard to case, and none beats the fill colour given beside it.
  const OdpStyleProps none = parse_odp_style_props(first_tag(none_tag), OdpPropertySet::Graphic);
  // Both optionals are dereferenced below, so the test has to stop here if either is empty.
  ASSERT_TRUE(none.fill && none.stroke_drawn);
  EXPECT_TRUE(std::holds_alternative<PaintNone>(*none.fill));
  EXPECT_FALSE(*none.stroke_drawn);
  EXPECT_TRUE(std::holds_alternative<PaintNone>(odp_outline(none).paint));

  const std::string word_tag = "<s:graphic-properties draw:fill-color=\"red\" svg:stroke-color=\"#00ff00\"/>";
  const OdpStyleProps word = parse_odp_style_props(first_tag(word_tag), OdpPropertySet::Graphic);
  // A colour alone is enough for a solid fill, without draw:fill. A word such as red is not a hex
  // colour and turns into white.
  EXPECT_EQ(std::get<PaintSolid>(*word.fill).color, "#ffffff");
  EXPECT_EQ(word.stroke_color, "#00FF00");
  EXPECT_FALSE(word.stroke_width);
  // A colour without a width is the format's default hairline: one device pixel.
  const Stroke outline = odp_outline(word);
  EXPECT_EQ(std::get<PaintSolid>(outline.paint).color, "#00FF00");
  EXPECT_EQ(outline.width, 1);
  EXPECT_TRUE(outline.non_scaling);
}

TEST(OdpStyles, CyclicParentsResolveOnce) {
  OdpStyleTables tables;
  OdpStyleProps p1;
  p1.font_size = 10;
  p1.bold = true;
  OdpStyleProps p2;
  p2.font_size = 20;
  ASSERT_TRUE(store_odp_style(tables, false, std::string("P1"), std::string("P2"), p1).ok());
  ASSERT_TRUE(store_odp_style(tables, false, std::string("P2"), std::string("P1"), p2).ok());
  // P2 names P1 as its parent and P1 names P2. Starting from P2, its own size 20 stands against
  // the parent's 10, bold is inherited from P1, and the walk must end when it meets P2 again.
  const OdpStyleProps resolved = resolve_odp_style("P2", tables.graphic);
  EXPECT_EQ(resolved.font_size, 20);
  EXPECT_EQ(resolved.bold, true);
}

TEST(OdpShape, GeometryChecks) {
  const std::string zero = "<draw:rect svg:width=\"0cm\" svg:height=\"1cm\"/>";
  // A shape without extent is no error: the call succeeds with an empty optional, so a caller has
  // to check both the result and the optional.
  auto empty = parse_odp_shape("rect", first_tag(zero), 1);
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value());
  const std::string line = "<draw:line svg:x1=\"9999999\" svg:width=\"2\"/>";
  auto far = parse_odp_shape("line", first_tag(line), 1);
  // The tag gives x1 and a width but no x2, yet the message names x2: the line's end is checked as
  // a coordinate of its own, and x1 itself passes.
  ASSERT_FALSE(far.ok());
  EXPECT_EQ(far.error().message, "ODP shape x2 has invalid geometry");
}

TEST(OdpDraw, ShapeTextLinesAndBaselines) {
  OdpShape shape;
  shape.element = "frame";
  shape.x = 10;
  shape.y = 0;
  shape.width = 100;
  shape.height = 50;
  shape.number = 7;
  // Blank lines at both ends are dropped and each remaining line is trimmed, which leaves Title
  // and Body.
  shape.text = "\n  Title  \nBody\n\n";
  const std::vector<Node> nodes = emit_odp_shape(shape, OdpStyleTables{});
  // One node for the outline, then one for each line of text. The indexing below relies on that
  // order.
  ASSERT_EQ(nodes.size(), 3u);
  const auto& first = std::get<TextNode>(nodes[1].v);
  const auto& second = std::get<TextNode>(nodes[2].v);
  EXPECT_EQ(first.id, "odp-text-7-0");
  EXPECT_EQ(first.runs[0].text, "Title");
  // The two baselines lie 30 apart, 29 and 59, with the shape's top at y = 0.
  EXPECT_DOUBLE_EQ(first.y, 29);
  EXPECT_DOUBLE_EQ(second.y, 59);
  // The box runs from x = 10 to 10 + 100 and from y = 0 to 50.
  EXPECT_EQ(std::get<PathNode>(nodes[0].v).d, "M 10 0 H 110 V 50 H 10 Z");
  shape.text = "A\n\nB";
  // A blank line between others keeps its place: the outline and three text nodes make four.
  EXPECT_EQ(emit_odp_shape(shape, OdpStyleTables{}).size(), 4u);
}

TEST(OdfInput, FlatPathsByExtension) {
  // Case is ignored, but the name needs something before the dot: .fodt alone is a hidden file
  // without an extension. Only the last extension counts, so book.fods.zip is no flat document,
  // and it must be the one asked for.
  EXPECT_TRUE(is_flat_odf_path("dir/Report.FODT", "fodt"));
  EXPECT_TRUE(is_flat_odf_path("r.fOdT", "fodt"));
  EXPECT_FALSE(is_flat_odf_path("dir/.fodt", "fodt"));
  EXPECT_FALSE(is_flat_odf_path("report.odt", "fodt"));
  EXPECT_FALSE(is_flat_odf_path("book.fods.zip", "fods"));
  EXPECT_FALSE(is_flat_odf_path("x/..", "fodt"));
  EXPECT_FALSE(is_flat_odf_path("deck.fodg", "fodp"));
}

}  // namespace
}  // namespace lq::odf
