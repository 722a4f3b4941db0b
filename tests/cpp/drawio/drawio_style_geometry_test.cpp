// The draw.io style map and its readers, the number and path writers, colours and dashes,
// the percent decoder, and the cell geometry of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drawio/internal.hpp"

namespace lq::drawio {
namespace {

// The style text is split at semicolons and applied in order to one map whose keys are
// lower-cased, so a later entry replaces an earlier one. A preset name writes several values at
// its own place in that order: plain-blue after fillColor gives #DAE8FC, and plain-blue before it
// leaves #FF0000.
TEST(DrawioStyle, EntriesApplyLeftToRight) {
  EXPECT_EQ(*style_value(parse_drawio_style("fillColor=#FF0000;FILLCOLOR=blue"), "fillcolor"), "blue");
  EXPECT_EQ(*style_value(parse_drawio_style("fillColor=#FF0000;plain-blue"), "fillcolor"), "#DAE8FC");
  EXPECT_EQ(*style_value(parse_drawio_style("plain-blue;fillColor=#FF0000"), "fillcolor"), "#FF0000");
  // The bare name ellipse sets a perimeter that an explicit entry after it replaces, while the
  // name itself stays in names. With the order turned round, the name replaces the explicit
  // perimeter.
  const DrawioStyle ellipse = parse_drawio_style("ellipse;perimeter=rectanglePerimeter");
  EXPECT_EQ(*style_value(ellipse, "perimeter"), "rectanglePerimeter");
  EXPECT_EQ(ellipse.names, std::vector<std::string>{"ellipse"});
  EXPECT_EQ(*style_value(parse_drawio_style("perimeter=x;ellipse"), "perimeter"), "ellipsePerimeter");
  // Names are case-sensitive, unlike keys: "Ellipse" is recorded as a name but brings no values
  // with it.
  const DrawioStyle capital = parse_drawio_style("Ellipse");
  EXPECT_TRUE(capital.values.empty());
  EXPECT_EQ(capital.names, std::vector<std::string>{"Ellipse"});
  const DrawioStyle blank = parse_drawio_style(" ; ;; \t");
  EXPECT_TRUE(blank.names.empty() && blank.values.empty());
  // An entry is split at its first "=", and later ones stay in the value. Without that, the
  // padding at the end of base64 image data would be lost.
  EXPECT_EQ(*style_value(parse_drawio_style("a=b=c"), "a"), "b=c");
  EXPECT_EQ(*style_value(parse_drawio_style("image=data:image/png,iVBORw0KGgo="), "image"),
            "data:image/png,iVBORw0KGgo=");
  // A semicolon ends an entry even inside a data URI, so the image value stops before ";base64".
  // The remainder becomes a key and is lower-cased like other keys.
  const DrawioStyle svg = parse_drawio_style("image=data:image/svg+xml;base64,PHN2Zz4=");
  EXPECT_EQ(*style_value(svg, "image"), "data:image/svg+xml");
  // The rest of the URI holds an "=" and so reads as an entry of its own.
  EXPECT_EQ(*style_value(svg, "base64,phn2zz4"), "");
  // An entry with nothing before "=" is kept under the empty key and not dropped.
  EXPECT_EQ(*style_value(parse_drawio_style("=5"), ""), "5");
}

// The readers take the lower-cased key and a fallback. The number reader uses the fallback when
// the key is missing or its value is not a finite number, and it limits a parsed number to the
// range -1000000 to 1000000.
TEST(DrawioStyle, ReadersFallBackToDefaults) {
  const DrawioStyle s = parse_drawio_style(
      "strokeWidth= 2 ;big=1e9;small=-1e9;bad=abc;inf=inf;empty=;dashed=True;on=1;yes=true;dot=.5;e=5.");
  EXPECT_EQ(style_number_or(s, "strokewidth", 1), 2);
  EXPECT_EQ(style_number_or(s, "big", 1), 1000000);
  EXPECT_EQ(style_number_or(s, "small", 1), -1000000);
  EXPECT_EQ(style_number_or(s, "bad", 7), 7);
  EXPECT_EQ(style_number_or(s, "inf", 7), 7);
  EXPECT_EQ(style_number_or(s, "empty", 7), 7);
  // The limit applies to parsed numbers and not to the fallback: 1e9 comes back whole here, while
  // big=1e9 above became 1000000.
  EXPECT_EQ(style_number_or(s, "missing", 1e9), 1e9);
  EXPECT_EQ(style_number_or(s, "dot", 0), 0.5);
  EXPECT_EQ(style_number_or(s, "e", 0), 5);
  // Flag values are compared with case, so "True" does not set the flag although "true" and "1"
  // do.
  EXPECT_FALSE(style_flag(s, "dashed"));
  EXPECT_TRUE(style_flag(s, "on"));
  EXPECT_TRUE(style_flag(s, "yes"));
  // A key that is present with no text counts as given for the string reader, while the number
  // reader above took its fallback for the same entry.
  EXPECT_EQ(style_string_or(s, "empty", "x"), "");
  EXPECT_EQ(style_string_or(s, "missing", "x"), "x");
}

// Numbers are written with at most three decimals, without trailing zeros or an exponent. The
// exact text matters because the path writers build on it.
TEST(DrawioNumbers, ThreeDecimalsHalfAwayFromZero) {
  // Rounding a small negative number gives negative zero, and the sign must not reach the text.
  EXPECT_EQ(format_drawio_number(-0.0004), "0");
  EXPECT_EQ(format_drawio_number(1e-7), "0");
  EXPECT_EQ(format_drawio_number(0.0005), "0.001");
  EXPECT_EQ(format_drawio_number(-2.5), "-2.5");
  EXPECT_EQ(format_drawio_number(100), "100");
  EXPECT_EQ(format_drawio_number(1.0 / 3), "0.333");
  EXPECT_EQ(format_drawio_number(1234.56789), "1234.568");
  EXPECT_EQ(format_drawio_number(2.0005), "2.001");
  EXPECT_EQ(format_drawio_number(1e14), "100000000000000");
  // NaN and infinity have no spelling in SVG path data, so they are written as 0.
  EXPECT_EQ(format_drawio_number(NAN), "0");
  EXPECT_EQ(format_drawio_number(INFINITY), "0");
}

// Path texts are compared character by character, so a change of command letter, spacing or
// starting point fails here even if the drawn shape stays the same.
TEST(DrawioPaths, WritersGiveTheFixedTexts) {
  EXPECT_EQ(drawio_rect_path({0, 0, 10, 5}), "M 0 0 H 10 V 5 H 0 Z");
  // The ellipse starts at the middle of the left edge and takes two half arcs, to (10, 2) and
  // back. One arc cannot do it, since SVG draws nothing for an arc whose ends coincide.
  EXPECT_EQ(ellipse_path({0, 0, 10, 4}), "M 0 2 A 5 2 0 1 0 10 2 A 5 2 0 1 0 0 2 Z");
  // Each radius is limited to half its side: height 4 brings the vertical radius from 3 down to 2,
  // while 3 fits within half of width 10. The upright edges then have no length, yet their V
  // commands are still written.
  EXPECT_EQ(rounded_rect_path({0, 0, 10, 4}, 3, 3),
            "M 3 0 H 7 A 3 2 0 0 1 10 2 V 2 A 3 2 0 0 1 7 4 H 3 A 3 2 0 0 1 0 2 V 2 A 3 2 0 0 1 3 0 Z");
  // One zero radius is enough to give the plain rectangle, with no flat arcs in the path.
  EXPECT_EQ(rounded_rect_path({0, 0, 10, 4}, 0, 3), "M 0 0 H 10 V 4 H 0 Z");
  EXPECT_EQ(polyline_path({{0, 0}, {1, 1}, {2, 0}}), "M 0 0 L 1 1 L 2 0");
  EXPECT_EQ(polyline_path({}), "");
  PathCommand move{PathCommandKind::Move, false, false, {0, 0}};
  // The arc holds its two flags apart from its numbers, which are radii 5 5 and end point 10 0.
  // The writer puts a rotation of 0 and the flags as 1 0 between them.
  PathCommand arc{PathCommandKind::Arc, true, false, {5, 5, 10, 0}};
  PathCommand close{PathCommandKind::Close, false, false, {}};
  EXPECT_EQ(path_commands_to_data({move, arc, close}), "M 0 0 A 5 5 0 1 0 10 0 Z");
  // Without absoluteArcSize the value is a percentage of the shorter side: 20% of 40 is 8. With
  // it, the radius is half the value, 20 / 2 = 10, and with no arcSize given it is 15.
  EXPECT_EQ(rounded_corner_radius(parse_drawio_style("arcSize=20"), 100, 40), 8);
  EXPECT_EQ(rounded_corner_radius(parse_drawio_style("absoluteArcSize=1;arcSize=20"), 100, 40), 10);
  EXPECT_EQ(rounded_corner_radius(parse_drawio_style("absoluteArcSize=1"), 100, 40), 15);
}

TEST(DrawioPaths, RotationFlipAndLabelPosition) {
  // The turn is about the centre of the box, (5, 5). With y pointing down, 90 degrees is
  // clockwise, so the top left corner lands on the top right one.
  const Transform turn = rotation_flip_transform({0, 0, 10, 10}, false, false, 90);
  const Point p = apply_transform(turn, {0, 0});
  // The comparison allows a small error because the cosine of a right angle in radians is not
  // exactly zero in floating point.
  EXPECT_NEAR(p.x, 10, 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
  // A horizontal flip maps x to 10 - x, which keeps the box where it was; a scale of -1 without
  // the shift of 10 would move it to the left of the origin.
  EXPECT_EQ(rotation_flip_transform({0, 0, 10, 10}, true, false, 0), (Transform{-1, 0, 0, 1, 10, 0}));
  EXPECT_EQ(rotation_flip_transform({0, 0, 10, 10}, false, false, 0), kIdentity);
  // The label box keeps its size and moves by a whole box: left gives 10 - 20 = -10, and bottom
  // gives 10 + 5 = 15.
  const ShapeRect moved =
      label_position_rect({10, 10, 20, 5}, parse_drawio_style("labelPosition=left;verticalLabelPosition=bottom"));
  EXPECT_EQ(moved.x, -10);
  EXPECT_EQ(moved.y, 15);
}

TEST(DrawioPaint, ColoursAndDashes) {
  // Surrounding blanks and extra "#" signs are dropped and hex digits are put in upper case, while
  // colour names come back in lower case.
  EXPECT_EQ(*parse_drawio_color(" #00ff00 "), "#00FF00");
  EXPECT_EQ(*parse_drawio_color("##fff"), "#FFF");
  // A word made of three hex digits is read as a hex colour even without its "#", so "bad" is not
  // looked up as a name.
  EXPECT_EQ(*parse_drawio_color("bad"), "#BAD");
  EXPECT_EQ(*parse_drawio_color("White"), "white");
  // These all give no colour: digits outside hex, a wrong digit count, the words for no paint, a
  // name with a space, the rgb() form and empty text.
  for (const char* none : {"#GGG", "#12345", "TRANSPARENT", "light blue", "rgb(255,0,0)", "", "none"}) {
    EXPECT_FALSE(parse_drawio_color(none)) << none;
  }
  // The default dash of 3 3 is scaled by the stroke width, with widths below 1 counted as 1: width
  // 0.5 gives 3 3 and width 2 gives 6 6. A given pattern is scaled too, so 1 2 becomes 2 4.
  EXPECT_EQ(resolve_dash_array(parse_drawio_style("dashed=1"), 0.5), (std::vector<double>{3, 3}));
  EXPECT_EQ(resolve_dash_array(parse_drawio_style("dashed=1"), 2), (std::vector<double>{6, 6}));
  EXPECT_EQ(resolve_dash_array(parse_drawio_style("dashed=1;dashPattern=1 2"), 2), (std::vector<double>{2, 4}));
  // Pattern numbers are separated by spaces. One with a comma is not understood and falls back to
  // the default dash, whereas 0 0 is understood and kept.
  EXPECT_EQ(resolve_dash_array(parse_drawio_style("dashed=1;dashPattern=1,2"), 1), (std::vector<double>{3, 3}));
  EXPECT_EQ(resolve_dash_array(parse_drawio_style("dashed=1;dashPattern=0 0"), 1), (std::vector<double>{0, 0}));
  // A pattern alone does not make the line dashed; the dashed flag has to be set as well.
  EXPECT_TRUE(resolve_dash_array(parse_drawio_style("dashPattern=1 2"), 1).empty());
  // Opacity is a percentage, limited so that 150 gives 1, and a stroke width of 0 leaves no stroke
  // at all.
  const ShapePaint over =
      resolve_shape_paint(parse_drawio_style("opacity=150;strokeWidth=0"), {}, "#FFFFFF", "#000000");
  EXPECT_EQ(std::get<PaintSolid>(over.fill).opacity, 1);
  EXPECT_FALSE(over.stroke);
  // A fill of none wins over a gradient colour, so the gradient is not drawn on its own.
  const ShapePaint none =
      resolve_shape_paint(parse_drawio_style("fillColor=none;gradientColor=#000"), {}, "#FFF", "#000");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(none.fill));
  const ShapePaint east = resolve_shape_paint(parse_drawio_style("gradientColor=#000;gradientDirection=East"),
                                              {0, 0, 10, 20}, "#FFF", "#000");
  // The reference points into the fill held by east, so that paint must outlive it. The end point
  // follows the box: y2 is the lower edge of a box 20 high.
  const auto& g = std::get<PaintLinearGradient>(east.fill);
  EXPECT_EQ(g.y2, 20);  // "East" is not "east": top to bottom
}

TEST(DrawioDecode, PercentDecoding) {
  // An escape without two hex digits is copied as it stands, including one cut short at the end of
  // the text.
  EXPECT_EQ(*percent_decode_diagram("%41%zz%4"), "A%zz%4");
  EXPECT_EQ(*percent_decode_diagram("%E2%82%AC"), "\xE2\x82\xAC");
  // Decoding makes one pass: %25 becomes "%", and the "%41" this forms is not decoded again. A
  // plus sign stays a plus sign, unlike in form data.
  EXPECT_EQ(*percent_decode_diagram("%2541+"), "%41+");
  // UTF-8 is checked on the decoded bytes, so valid escapes can still fail together. The message
  // gives the offset in the decoded text.
  const auto bad = percent_decode_diagram("%ff");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "drawio diagram is not UTF-8 after decoding: 1 byte at offset 0 forms no character");
  const ConvertError cut = drawio_utf8_error("\xE2\x82", "the text ends inside a character begun at offset 0");
  EXPECT_EQ(convert_error_message(cut),
            "invalid input: drawio diagram is not UTF-8: the text ends inside a character begun at offset 0");
}

TEST(DrawioModel, CellsGeometryAndWrappers) {
  const auto model = parse_drawio_model(
      "<mxGraphModel background='NONE' pageWidth='2e6' pageHeight='600'><root>"
      "<mxCell id='2' vertex='1' parent='1'/>"
      "<mxCell id='3' vertex='true' visible='false'/><mxCell id='4' visible='0'/>"
      "<UserObject id='u1' label='Start'><mxCell style='' vertex='1'><mxGeometry x=' 12 ' y='abc' width='1e9'/>"
      "</mxCell><mxCell id='own' value='v'/></UserObject>"
      "<mxPoint x='1' y='1'/>"
      "<mxCell id='e' edge='1'><mxGeometry relative='1' as='geometry'><mxPoint x='1' y='2' as='sourcePoint'/>"
      "<Array as='points'><mxPoint x='3' y='4'/><mxPoint x='5' y='6'/><mxPoint x='7' y='8'/></Array>"
      "<mxPoint x='9' y='10' as='targetPoint'/></mxGeometry></mxCell></root></mxGraphModel>",
      1000);
  ASSERT_TRUE(model.ok()) << model.error().message;
  // The word none means no background, in capitals too.
  EXPECT_FALSE(model->background);
  EXPECT_EQ(model->page_size, std::make_pair(1000000.0, 600.0));
  const auto& cells = model->cells;
  // The wrapper is not a cell of its own, and the loose mxPoint adds nothing. The order is that of
  // the document: 2, 3, 4, u1, own, e. The checks below rely on these positions.
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_TRUE(cells[0].vertex);
  // These flags take digits and not words: vertex='true' does not make a vertex, and
  // visible='false' does not hide a cell, while visible='0' does.
  EXPECT_FALSE(cells[1].vertex);
  EXPECT_TRUE(cells[1].visible);
  EXPECT_FALSE(cells[2].visible);
  // The first wrapped cell has no id or value and takes the id and label of its wrapper. The
  // second has its own id, keeps it and is not marked as wrapped.
  EXPECT_EQ(cells[3].id, "u1");
  EXPECT_EQ(cells[3].value, "Start");
  EXPECT_TRUE(cells[3].from_wrapper);
  // Blanks around a number are ignored, text that is no number gives 0, and 1e9 is limited to
  // 1000000, as for style numbers.
  EXPECT_EQ(cells[3].geometry.x, 12);
  EXPECT_EQ(cells[3].geometry.y, 0);
  EXPECT_EQ(cells[3].geometry.width, 1000000);
  EXPECT_EQ(cells[4].id, "own");
  EXPECT_FALSE(cells[4].from_wrapper);
  const DrawioGeometry& g = cells[5].geometry;
  // This must stop the test on failure, since target_point is dereferenced below.
  ASSERT_TRUE(g.source_point && g.target_point);
  // Points with a source or target role go to their own fields, so the list holds just the three
  // from the array.
  EXPECT_EQ(g.points.size(), 3u);
  EXPECT_EQ(g.points[2].y, 8);
  EXPECT_EQ(g.target_point->x, 9);
  const auto no_model = parse_drawio_model("<root/>", 100);
  ASSERT_FALSE(no_model.ok());
  EXPECT_EQ(no_model.error().message, "input is XML but not a drawio document; no mxGraphModel element was found");
}

TEST(DrawioGeometry, OriginsFollowVertexParents) {
  auto model = parse_drawio_model(
      "<mxGraphModel><root><mxCell id='0'/><mxCell id='1' parent='0'/>"
      "<mxCell id='g' vertex='1' parent='1'><mxGeometry x='100' y='50' width='200' height='80'>"
      "<mxPoint x='5' y='-5' as='offset'/></mxGeometry></mxCell>"
      "<mxCell id='c' vertex='1' parent='g'><mxGeometry x='10' y='20' width='5' height='5'/></mxCell>"
      "<mxCell id='r' vertex='1' parent='g'><mxGeometry x='0.5' y='1' width='5' height='5' relative='1'/></mxCell>"
      "<mxCell id='l' vertex='1' parent='1'><mxGeometry x='10' y='20' width='5' height='5'/></mxCell>"
      "<mxCell id='s' vertex='1' parent='s'><mxGeometry x='10' y='20' width='5' height='5'/></mxCell>"
      "</root></mxGraphModel>",
      1000);
  ASSERT_TRUE(model.ok());
  const DrawioPageContext context = build_page_context(model->cells);
  // The origin of g is its position plus its offset, (100 + 5, 50 - 5) = (105, 45). Adding the
  // position of c, (10, 20), gives (115, 65).
  const ShapeRect c = drawio_cell_rect(context, 3);
  EXPECT_EQ(c.x, 115);
  EXPECT_EQ(c.y, 65);
  // Relative positions are fractions of the parent's size: 0.5 of 200 and 1 of 80 added to (105,
  // 45) give (205, 125).
  const ShapeRect r = drawio_cell_rect(context, 4);
  EXPECT_EQ(r.x, 205);
  EXPECT_EQ(r.y, 125);
  // The parent of this cell is a layer and not a vertex, so it shifts nothing.
  EXPECT_EQ(drawio_cell_rect(context, 5).x, 10);
  // A cell that names itself as parent must neither loop nor add its own position twice; x stays
  // 10.
  EXPECT_EQ(drawio_cell_rect(context, 6).x, 10);
  // An edge end needs a vertex: a known cell that is not one and an unknown id both give no
  // rectangle.
  EXPECT_FALSE(drawio_terminal_rect(context, "1"));
  EXPECT_FALSE(drawio_terminal_rect(context, "nothing"));
  EXPECT_TRUE(drawio_terminal_rect(context, "g"));
}

TEST(DrawioModel, CellsAreChargedToThePageAsTheyAreRead) {
  const std::string text =
      "<mxGraphModel><root><mxCell id='a-cell-with-a-long-id' style='rounded=1;fillColor=#ff0000' vertex='1'>"
      "<mxGeometry as='geometry'><Array as='points'><mxPoint x='1' y='2'/></Array></mxGeometry></mxCell>"
      "<mxCell id='b'/></root></mxGraphModel>";
  ConversionBudget budget;
  ASSERT_TRUE(parse_drawio_model(text, 1000, budget).ok());
  // This is a lower bound, two cells and one point, because the texts the cells hold may be
  // charged too.
  EXPECT_GE(budget.page_model_bytes, 2 * sizeof(DrawioCell) + sizeof(Point));
  // A page that already holds nearly all it may: the first cell passes the bound (an open
  // cell and an empty one alike).
  for (const std::string cell : {"<mxCell id='x'><mxGeometry as='geometry'/></mxCell>", "<mxCell id='x'/>"}) {
    ConversionBudget full;
    // The room left is half a cell, so the first cell goes over the bound whatever the size of
    // DrawioCell becomes.
    full.page_model_bytes = kMaxPageModelBytes - sizeof(DrawioCell) / 2;
    const auto refused = parse_drawio_model("<mxGraphModel><root>" + cell + "</root></mxGraphModel>", 1000, full);
    ASSERT_FALSE(refused.ok()) << cell;
    EXPECT_EQ(convert_error_message(refused.error()),
              "safety limit exceeded: drawio page holds more than 268435456 bytes of cells and drawn nodes");
  }
}

}  // namespace
}  // namespace lq::drawio
