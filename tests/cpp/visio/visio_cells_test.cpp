// The pure Visio helpers: cell numbers, the two colour notations, id fragments, line strokes,
// geometry rows and text wrapping.
#include <gtest/gtest.h>

#include "visio/internal.hpp"

namespace lq::visio {
namespace {

// The number must fill the whole cell: the leading blank in " 1.5" is enough to get the default of
// 7, as are an infinite value and a missing cell.
TEST(VisioCells, NumbersTakeOnlyPlainFiniteValues) {
  const CellMap cells = {{"a", " 1.5"}, {"b", "1e2"}, {"c", "inf"}, {"d", "-0.25"}};
  EXPECT_EQ(cell_number(cells, "a", 7), 7);
  EXPECT_EQ(cell_number(cells, "b", 7), 100);
  EXPECT_EQ(cell_number(cells, "c", 7), 7);
  EXPECT_EQ(cell_number(cells, "d", 7), -0.25);
  EXPECT_EQ(cell_number(cells, "missing", 7), 7);
}

TEST(VisioCells, Colours) {
  // A null pointer marks text that gives no colour. The function name may be all upper or all
  // lower case but not mixed, and it takes exactly three parts from 0 to 255. A plus sign is
  // accepted, so "+1" becomes 01.
  const std::pair<const char*, const char*> cases[] = {
      {"#00ff7f", "#00FF7F"},   {"##abcdef", "#ABCDEF"}, {" RGB(255, 0, 12) ", "#FF000C"}, {"rgb(+1,2,3)", "#010203"},
      {"#abc", nullptr},        {"rgb(1,2)", nullptr},   {"Rgb(1,2,3)", nullptr},          {"RGB(256,0,0)", nullptr},
      {"RGB(-1,0,0)", nullptr}, {"RGB(,0,0)", nullptr},  {"THEMEVAL()", nullptr},          {"RGB(1,2,3,4)", nullptr}};
  for (const auto& [text, expected] : cases) {
    const auto color = parse_visio_color(text);
    if (expected == nullptr) {
      EXPECT_FALSE(color) << text;
    } else {
      ASSERT_TRUE(color) << text;
      EXPECT_EQ(*color, expected);
    }
  }
}

TEST(VisioCells, IdsAndStroke) {
  // Replacement goes by character, not by byte: the two bytes of the last letter become one
  // underscore, after the one for the slash.
  EXPECT_EQ(sanitize_visio_id("Sheet.5/\xC3\xA4"), "Sheet_5__");
  EXPECT_EQ(sanitize_visio_id(""), "unnamed");
  // Pattern 0 wins over a given colour: there is no paint, and the width is 0 as well.
  const Stroke none = visio_line_stroke({{"LinePattern", "0"}, {"LineColor", "#ff0000"}});
  EXPECT_TRUE(std::holds_alternative<PaintNone>(none.paint));
  EXPECT_EQ(none.width, 0);
  // The weight of 2 is not passed through as the width, and without a colour cell the line still
  // gets a solid default paint.
  const Stroke heavy = visio_line_stroke({{"LineWeight", "2"}});
  EXPECT_EQ(heavy.width, 0.01);
  EXPECT_EQ(std::get<PaintSolid>(heavy.paint).color, "#334155");
}

TEST(VisioGeometry, RowsAndFallbacks) {
  const std::vector<GeometryRow> rows = {{"MoveTo", {{"X", 0}, {"Y", 0}}, false},
                                         {"LineTo", {{"X", 1}, {"Y", 0}}, false},
                                         {"LineTo", {{"X", 1}, {"Y", 1}}, false}};
  EXPECT_EQ(*build_geometry_path(rows, 1, 1).d, "M 0.000000 0.000000 L 1.000000 0.000000 L 1.000000 1.000000");
  // Relative rows are fractions of the shape's size: 0.5 of width 2 is 1, and 0.5 of height 4 is
  // 2.
  const std::vector<GeometryRow> relative = {{"RelMoveTo", {{"X", 0.5}, {"Y", 0.5}}, false}};
  EXPECT_EQ(*build_geometry_path(relative, 2, 4).d, "M 1.000000 2.000000");
  const std::vector<GeometryRow> arcs = {{"ArcTo", {{"X", 0.5}, {"Y", 0.5}}, false}};
  // With no usable row the path is absent rather than empty, and the flag tells the caller that
  // something was left out.
  const GeometryPath none = build_geometry_path(arcs, 2, 4);
  EXPECT_FALSE(none.d);
  EXPECT_TRUE(none.unsupported);
  // The diamond joins the midpoints of the four sides. The comparison is textual, so the short
  // form of "1" and "0.5" beside the six decimals of the full width and height matters.
  EXPECT_EQ(*fallback_outline(2, 1, "Decision"), "M 1 0 L 2.000000 0.5 L 1 1.000000 L 0 0.5 Z");
  EXPECT_EQ(*fallback_outline(1, 1, "Process"), "M 0 0 L 1.000000 0 L 1.000000 1.000000 L 0 1.000000 Z");
  EXPECT_FALSE(fallback_outline(0, 1, "Process"));
  // The value rounds to zero and must not keep its minus sign.
  EXPECT_EQ(visio_fixed6(-1e-13), "0.000000");
}

TEST(VisioWrap, Lines) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(wrap_visio_text("\n\nHello", 5, 1.0 / 6), Lines{"Hello"});
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. Leading blank lines are dropped, but one between two lines stays.
  EXPECT_EQ(wrap_visio_text("Hello\n\nWorld", 5, 1.0 / 6), (Lines{"Hello", "", "World"}));
  EXPECT_EQ(wrap_visio_text("   ", 5, 1.0 / 6), Lines{"   "});
  const Lines two = wrap_visio_text("alpha beta", 0.6, 1.0 / 6);
  EXPECT_EQ(two, (Lines{"alpha", "beta"}));
  // A word wider than the line is broken inside. The checks do not fix where the breaks fall, only
  // that no piece is empty and that the pieces join to the same word.
  const Lines broken = wrap_visio_text("abcdefghijkl", 0.3, 1.0 / 6);
  ASSERT_GT(broken.size(), 1u);
  std::string joined;
  for (const auto& line : broken) {
    EXPECT_FALSE(line.empty());
    joined += line;
  }
  EXPECT_EQ(joined, "abcdefghijkl");
}

}  // namespace
}  // namespace lq::visio
