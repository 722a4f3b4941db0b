// The draw.io library painter's shared operations: the ArchiMate pictograms, the pie chart
// readers, the circle and arrow builders, the dispatch name tests, and the painter's answers
// for rectangles and names it does not paint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawio/internal.hpp"
#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {
namespace {

// Checks path text, colours and node counts of the draw.io library shapes against exact expected
// values. The glyph tests reach paint_archimate3_shape through glyph_paths, which keeps each
// part's path in paint order and, when asked, appends its fill flag to a caller-owned vector. The
// builder and reader tests call their functions directly. The painter tests build a cell with
// library_cell and pass one node vector through several calls, so what a call appended stays
// visible until the vector is cleared. Since paths are compared as text, a change in number
// formatting or command order fails here even if the drawing looks the same.
std::vector<std::string> glyph_paths(std::string_view type, ShapeRect box, std::vector<bool>* filled = nullptr) {
  std::vector<std::string> out;
  for (const GlyphPart& part : paint_archimate3_shape(type, box)) {
    out.push_back(part.path);
    if (filled != nullptr) filled->push_back(part.filled);
  }
  return out;
}

// Shapes are compared part by part with their fill flags: the goal is a filled circle of radius 50
// with an unfilled one of radius 35 inside it.
TEST(DrawioArchimateGlyphs, PictogramsInTheirBox) {
  std::vector<bool> filled;
  EXPECT_EQ(glyph_paths("goal", {0, 0, 100, 100}, &filled),
            (std::vector<std::string>{"M 0 50 A 50 50 0 1 0 100 50 A 50 50 0 1 0 0 50 Z",
                                      "M 15 50 A 35 35 0 1 0 85 50 A 35 35 0 1 0 15 50 Z"}));
  EXPECT_EQ(filled, (std::vector<bool>{true, false}));
  // The short name insets the capsule by 3 at top and bottom: a height of 15 leaves 9, so the
  // radius is 4.5. The long name "service" below uses the full height, giving radius 50 in a box
  // of 100.
  EXPECT_EQ(glyph_paths("serv", {0, 0, 15, 15}),
            std::vector<std::string>{"M 10.5 3 A 4.5 4.5 0 0 1 10.5 12 L 4.5 12 A 4.5 4.5 0 0 1 4.5 3 Z"});
  EXPECT_EQ(glyph_paths("service", {0, 0, 100, 100}),
            std::vector<std::string>{"M 50 0 A 50 50 0 0 1 50 100 L 50 100 A 50 50 0 0 1 50 0 Z"});
  EXPECT_EQ(glyph_paths("event", {0, 0, 100, 100}),
            std::vector<std::string>{"M 53 3 A 47 47 0 0 1 53 97 L 0 97 L 47 50 L 0 3 Z"});
  // The radius comes from the height alone: (50 - 6) / 2 = 22, and the arc starts at 10 - 22 =
  // -12, left of a box this narrow. The start is not clamped to the box.
  EXPECT_TRUE(glyph_paths("event", {0, 0, 10, 50})[0].starts_with("M -12 3"));
  EXPECT_EQ(glyph_paths("func", {0, 0, 100, 100}),
            std::vector<std::string>{"M 50 0 L 100 20 L 100 100 L 50 80 L 0 100 L 0 20 Z"});
  EXPECT_EQ(glyph_paths("proc", {0, 0, 100, 100}),
            std::vector<std::string>{"M 0 30 L 60 30 L 60 0 L 100 50 L 60 100 L 60 70 L 0 70 Z"});
  EXPECT_EQ(glyph_paths("requirement", {0, 0, 100, 100}),
            std::vector<std::string>{"M 25 0 L 100 0 L 75 100 L 0 100 Z"});
  // glyph_paths appends, so without this the goal's two flags would still stand in front of the
  // new ones.
  filled.clear();
  // The lens has its centre at (60, 40) with radius 40, and the handle ends at 0.7 of the radius
  // on both axes: 60 - 28 = 32 and 40 + 28 = 68.
  EXPECT_EQ(glyph_paths("assess", {0, 0, 100, 100}, &filled),
            (std::vector<std::string>{"M 20 40 A 40 40 0 1 0 100 40 A 40 40 0 1 0 20 40 Z", "M 0 100 L 32 68"}));
  EXPECT_EQ(filled, (std::vector<bool>{true, false}));
  EXPECT_EQ(glyph_paths("sysSw", {0, 0, 100, 100}),
            (std::vector<std::string>{"M 30 35 A 35 35 0 1 0 100 35 A 35 35 0 1 0 30 35 Z",
                                      "M 0 51 A 49 49 0 1 0 98 51 A 49 49 0 1 0 0 51 Z"}));
}

TEST(DrawioArchimateGlyphs, FlatBoxesAndUnknownTypes) {
  // A box 4 high leaves nothing of the capsule, the event and the collaboration.
  EXPECT_EQ(glyph_paths("serv", {0, 0, 15, 4}),
            std::vector<std::string>{"M 15 3 A 0 0 0 0 1 15 3 L 0 3 A 0 0 0 0 1 0 3 Z"});
  EXPECT_EQ(glyph_paths("event", {0, 0, 15, 4}),
            std::vector<std::string>{"M 15 3 A 0 0 0 0 1 15 3 L 0 3 L 0 3 L 0 3 Z"});
  // Just the vertical radius falls to 0 here. Each ellipse keeps 6 of the 10 units of width, and
  // the second starts at 4, so the two still overlap.
  EXPECT_EQ(glyph_paths("collab", {0, 0, 10, 4}),
            (std::vector<std::string>{"M 0 3 A 3 0 0 1 0 6 3 A 3 0 0 1 0 0 3 Z",
                                      "M 4 3 A 3 0 0 1 0 10 3 A 3 0 0 1 0 4 3 Z"}));
  // Type names match exactly, so another letter case or a trailing space gives an empty part list,
  // as an unknown name does.
  for (std::string_view type : {"Goal", "system", "comp", "", "service "}) {
    EXPECT_TRUE(paint_archimate3_shape(type, {0, 0, 100, 100}).empty()) << type;
  }
}

TEST(DrawioPieChart, PartsAndColours) {
  // Pieces that are not finite positive numbers are dropped and the rest keep their order; spaces
  // around a number, a leading plus and a missing leading zero are accepted.
  EXPECT_EQ(parse_pie_parts("1, 2 ,x,,-3,0,inf,nan,1e400,+4,.5"), (std::vector<double>{1, 2, 4, 0.5}));
  EXPECT_TRUE(parse_pie_parts("").empty());
  std::string text;
  for (int i = 0; i < 64; ++i) text += "x,";
  EXPECT_TRUE(parse_pie_parts(text + "5").empty());  // pieces are counted, not kept values
  // Cutting one "x," leaves 63 unreadable pieces, so the 5 is piece 64 and still counts; above it
  // was piece 65.
  EXPECT_EQ(parse_pie_parts(text.substr(2) + "5"), std::vector<double>{5});
  // Hex colours come back in upper case and names are trimmed. The list splits at commas, so
  // rgb(1,2,3) falls into pieces that are no colours.
  EXPECT_EQ(parse_part_colors("#ff0000,none,#0000ff, red ,#12,rgb(1,2,3),,transparent"),
            (std::vector<std::string>{"#FF0000", "#0000FF", "red"}));
  std::string many;
  for (int i = 0; i < 200; ++i) many += "#abc,";
  EXPECT_EQ(parse_part_colors(many).size(), 200u);  // colours have no count limit
}

TEST(DrawioLibraryOperations, CirclesArrowsAndNameTests) {
  // The circle is four quarter arcs that start at the top, (10, 20 - 5), and run through left,
  // bottom and right.
  EXPECT_EQ(path_commands_to_data(circle_arc_commands(10, 20, 5)),
            "M 10 15 A 5 5 0 0 0 5 20 A 5 5 0 0 0 10 25 A 5 5 0 0 0 15 20 A 5 5 0 0 0 10 15 Z");
  // After the colour come the centre's y, the radius and the left edge: the circle runs from x = 4
  // to 4 + 2 * 2 = 8 at y = 10.
  const auto [d, color] = circle_with_color(std::string("#123456"), 10, 2, 4);
  EXPECT_EQ(d, "M 4 10 A 2 2 0 1 0 8 10 A 2 2 0 1 0 4 10 Z");
  EXPECT_EQ(color, "#123456");
  // The head takes half of the 20 units and the shaft lies between 6 and 14. The flag puts the tip
  // at the right; without it the outline is mirrored.
  EXPECT_EQ(arrow_polygon_path(20, 0, 0, true), "M 20 10 L 10 0 L 10 6 L 0 6 L 0 14 L 10 14 L 10 20 Z");
  EXPECT_EQ(arrow_polygon_path(20, 0, 0, false), "M 0 10 L 10 0 L 10 6 L 20 6 L 20 14 L 10 14 L 10 20 Z");

  EXPECT_TRUE(is_eip_channel_name("mxgraph.eip.messageChannel"));
  EXPECT_TRUE(is_eip_channel_name("mxgraph.eip.deadLetterChannel"));
  EXPECT_FALSE(is_eip_channel_name("mxgraph.eip.channel"));
  EXPECT_FALSE(is_eip_channel_name("mxgraph.eip.messagechannel"));
  EXPECT_TRUE(is_archimate3_body_name("mxgraph.archimate3.tech"));
  EXPECT_FALSE(is_archimate3_body_name("mxgraph.archimate3.Tech"));
  EXPECT_TRUE(is_archimate3_glyph_type("actor"));
  // The goal has a pictogram in paint_archimate3_shape, yet this test refuses it, and the painter
  // likewise answers false for mxgraph.archimate3.goal below.
  EXPECT_FALSE(is_archimate3_glyph_type("goal"));
  EXPECT_TRUE(is_infographic_banner_name("mxgraph.infographic.bannerSingleFold"));
  EXPECT_FALSE(is_infographic_banner_name("mxgraph.infographic.banner "));
}

TEST(DrawioLibraryOperations, ColourTextsKeptOnlyAsColours) {
  // An empty text counts as kept: the comparison needs an optional that holds an empty string,
  // which differs from the empty optional expected for dropped texts.
  for (const char* kept : {"#abc", "None", "none", "red", "", "rgb(1, 2, 3)", "hsla(10,20%,30%,0.5)"}) {
    EXPECT_EQ(library_paint_text(kept), std::string(kept)) << kept;
  }
  // Each of these has something beyond one plain colour: a reference, a quote or semicolon after
  // the colour, an unclosed or nested function, another function, or markup.
  for (const char* dropped : {"url(#a)", "url(http://example.invalid/x.svg#a)", "#fff\" x=\"", "red;", "rgb(1,2",
                              "rgb(var(--x))", "calc(1)", "<b>"}) {
    EXPECT_FALSE(library_paint_text(dropped)) << dropped;
  }
}

// The id 7 shows up again in part ids such as drawio-7-part-2 and in the nodes' source id. The
// cell gets no geometry because the painter takes its rectangle as an argument.
DrawioCell library_cell(std::string style) {
  DrawioCell cell;
  cell.id = "7";
  cell.style = parse_drawio_style(style);
  return cell;
}

TEST(DrawioLibraryPainter, AnswersFalseAndAppendsNothingForWhatItDoesNotPaint) {
  // One vector serves every call in this test, so the emptiness checks cover all the refusals
  // before them.
  std::vector<Node> nodes;
  const ShapeRect r{0, 0, 200, 100};
  EXPECT_FALSE(paint_library_shape(library_cell("shape=mxgraph.ios.iPin"), {0, 0, 0, 100}, kIdentity, nodes));
  EXPECT_FALSE(paint_library_shape(library_cell("shape=mxgraph.ios.iPin"), {0, 0, 10, -1}, kIdentity, nodes));
  // Names the painter does not know, in other letter cases, with a trailing space or no
  // shape at all, are not taken as the pie chart.
  for (const char* style :
       {"shape=mxgraph.ios.ipin", "shape=mxgraph.mockup.graphics.piechart", "ellipse", "shape=mxgraph.foo.bar",
        "shape=mxgraph.archimate3.goal", "shape=mxgraph.mockup.graphics.pieChart;parts=0,-5,abc",
        "shape=mxgraph.networks2.icon", "shape=mxgraph.networks2.icon;network2bgFillColor=none"}) {
    // The last names are known but have nothing to draw: a pie whose parts are all zero, negative
    // or unreadable, and an icon with no background fill or with none.
    EXPECT_FALSE(paint_library_shape(library_cell(style), r, kIdentity, nodes)) << style;
  }
  EXPECT_TRUE(nodes.empty());
  DrawioCell spaced = library_cell("");
  // The value is written into the parsed style directly, so the trailing space reaches the painter
  // whatever the style reader does with spaces.
  spaced.style.values["shape"] = "mxgraph.ios.iPin ";
  EXPECT_FALSE(paint_library_shape(spaced, r, kIdentity, nodes));
  EXPECT_TRUE(nodes.empty());
}

TEST(DrawioLibraryPainter, NumberedPartsWithTheCellPaint) {
  std::vector<Node> nodes;
  // A quarter turn about the rectangle's centre: (100, 50) maps to x = -50 + 150 = 100 and y = 100
  // - 50 = 50.
  const Transform t{0, 1, -1, 0, 150, -50};
  ASSERT_TRUE(paint_library_shape(library_cell("shape=mxgraph.ios.iPin;opacity=50;strokeWidth=-3"), {0, 0, 200, 100}, t,
                                  nodes));
  // This must stop the test on failure, since the lines below index the second and third node.
  ASSERT_EQ(nodes.size(), 3u);
  const auto& second = std::get<PathNode>(nodes[1].v);
  EXPECT_EQ(second.id, "drawio-7-part-2");
  EXPECT_EQ(second.meta.source_id, "7");
  EXPECT_EQ(second.transform[0], 0);
  EXPECT_EQ(second.transform[4], 150);
  // A negative stroke width in the style becomes 0.
  EXPECT_EQ(second.stroke.width, 0);
  const auto& highlight = std::get<PathNode>(nodes[2].v);
  // The cell's opacity multiplies the highlight's own: 0.5 * 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(std::get<PaintSolid>(highlight.fill).opacity, 0.25);
  // A second cell's parts start again at 1; the eip and ArchiMate name tests reach their
  // branches for every name of their form.
  nodes.clear();
  ASSERT_TRUE(
      paint_library_shape(library_cell("shape=mxgraph.eip.datatypeChannel"), {0, 0, 200, 100}, kIdentity, nodes));
  EXPECT_EQ(std::get<PathNode>(nodes[0].v).id, "drawio-7-part-1");
  nodes.clear();
  ASSERT_TRUE(paint_library_shape(library_cell("shape=mxgraph.archimate3.actor"), {0, 0, 200, 100}, kIdentity, nodes));
  EXPECT_EQ(nodes.size(), 4u);
}

}  // namespace
}  // namespace lq::drawio
