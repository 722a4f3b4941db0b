// The draw.io shape library's kind table and outlines, perimeters, routing, markers, the
// HTML label reader and the stencil reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drawio/internal.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {
namespace {

std::string kind_of(std::string_view name) { return std::string(resolve_shape_kind(name).value_or("<none>")); }

// A family prefix is stripped before the look-up, and a prefix with nothing after it counts as the
// empty name, a rectangle. Aliases then map to the kind's own spelling, as doorleft does to
// doorLeft.
TEST(DrawioShapeKinds, NamesPrefixesAndAliases) {
  EXPECT_EQ(kind_of(""), "rectangle");
  EXPECT_EQ(kind_of("mxgraph.basic."), "rectangle");
  EXPECT_EQ(kind_of("mxgraph.flowchart."), "rectangle");
  EXPECT_EQ(kind_of("mxgraph.flowchart.predefined_process"), "process");
  EXPECT_EQ(kind_of("predefined_process"), "process");
  EXPECT_EQ(kind_of("mxgraph.floorplan.doorleft"), "doorLeft");
  EXPECT_EQ(kind_of("mxgraph.arrows.arrow"), "singleArrow");
  EXPECT_EQ(kind_of("mxgraph.arrows2.arrow"), "singleArrow");
  // A prefix does not make an unknown name acceptable: the rest must still be in the table.
  EXPECT_EQ(kind_of("mxgraph.flowchart.entity"), "<none>");
  // The table itself is exact about letter case and trailing spaces.
  EXPECT_EQ(kind_of("Rectangle"), "<none>");
  EXPECT_EQ(kind_of("rectangle "), "<none>");
  EXPECT_EQ(kind_of("mxgraph.aws4.group"), "rectangle");
  EXPECT_EQ(kind_of("sequential_data"), "step");
  EXPECT_EQ(kind_of("on-page_reference"), "ellipse");
  EXPECT_EQ(kind_of("datastorage"), "dataStorage");
  // A name can resolve to a kind that paint_named_shape does not draw; shadedCube is such a kind,
  // as the polygon test shows.
  EXPECT_EQ(kind_of("mxgraph.infographic.shadedcube"), "shadedCube");
}

TEST(DrawioShapeKinds, StyleKeyWinsOverBareNames) {
  // An unknown shape value falls back to rectangle, not to the bare ellipse token, and the
  // original name is kept in unresolved_shape so that the caller can tell.
  const CellShapeKind a = cell_shape_kind(parse_drawio_style("ellipse;shape=mxgraph.foo.bar"));
  EXPECT_EQ(a.kind, "rectangle");
  EXPECT_EQ(*a.unresolved_shape, "mxgraph.foo.bar");
  // resolve_shape_kind refuses names in another case, so the name must be folded before it gets
  // there.
  const CellShapeKind b = cell_shape_kind(parse_drawio_style("shape=Cylinder3"));
  EXPECT_EQ(b.kind, "cylinder");
  EXPECT_FALSE(b.unresolved_shape);
  // The first bare token that names a kind wins, here Rhombus in any letter case, ahead of the
  // later ellipse.
  const CellShapeKind c = cell_shape_kind(parse_drawio_style("whiteSpace=wrap;Rhombus;ellipse"));
  EXPECT_EQ(c.kind, "rhombus");
  const CellShapeKind d = cell_shape_kind(parse_drawio_style("nothing;atall"));
  EXPECT_EQ(d.kind, "rectangle");
  // Unknown bare tokens are not reported; unresolved_shape belongs to the shape key.
  EXPECT_FALSE(d.unresolved_shape);
}

std::string outline(std::string_view kind, ShapeRect r, std::string_view style = "") {
  const auto result = paint_named_shape(kind, r, parse_drawio_style(style));
  return result ? result->outline : "<none>";
}

TEST(DrawioNamedShapes, PolygonOutlines) {
  const ShapeRect r{0, 0, 200, 100};
  EXPECT_EQ(outline("rectangle", r), "M 0 0 H 200 V 100 H 0 Z");
  // The corner radius is 15, which is 15 percent of the shorter side of 100.
  EXPECT_EQ(outline("rectangle", r, "rounded=1"),
            "M 15 0 H 185 A 15 15 0 0 1 200 15 V 85 A 15 15 0 0 1 185 100 H 15 A 15 15 0 0 1 0 85 V 15 A 15 15 0 0 1 "
            "15 0 Z");
  // The word yes does not switch rounding on.
  EXPECT_EQ(outline("rectangle", r, "rounded=yes"), "M 0 0 H 200 V 100 H 0 Z");
  EXPECT_EQ(outline("text", r, "rounded=true"), "M 0 0 H 200 V 100 H 0 Z");
  // The inset is held at half the width: 0.7 * 200 would be 140, but both upper corners meet at
  // 100.
  EXPECT_EQ(outline("trapezoid", r, "size=0.7"), "M 0 100 L 100 0 L 100 0 L 200 100 Z");
  EXPECT_EQ(outline("parallelogram", r, "size=1"), "M 0 100 L 200 0 L 200 0 L 0 100 Z");
  // An unreadable size falls back to the default, an inset of 0.2 * 200 = 40.
  EXPECT_EQ(outline("step", r, "size=abc"), "M 0 0 L 160 0 L 200 50 L 160 100 L 0 100 L 40 50 Z");
  // The bar thickness is taken from the longer side, 0.5 * 200 = 100, and centred: x runs from 50
  // to 150, and y covers the whole height of 100.
  EXPECT_EQ(outline("cross", r, "size=0.5"),
            "M 50 0 L 150 0 L 150 0 L 200 0 L 200 100 L 150 100 L 150 100 L 50 100 L 50 100 L 0 100 L 0 0 L 50 0 Z");
  // A negative dx is held at 0, which puts the apex on the left edge; the dx of 300 below is held
  // at the width of 200.
  EXPECT_EQ(outline("obtuseTriangle", r, "dx=-1"), "M 0 100 L 0 0 L 200 100 Z");
  EXPECT_EQ(outline("corner", r, "dx=300"), "M 0 0 L 200 0 L 200 20 L 200 20 L 200 100 L 0 100 Z");
  // An empty rectangle still gives a complete path, with its corners on one point.
  EXPECT_EQ(outline("rhombus", {0, 0, 0, 0}), "M 0 0 L 0 0 L 0 0 L 0 0 Z");
  const auto line = paint_named_shape("line", r, {});
  ASSERT_TRUE(line);
  // A line encloses no area, so its stroke is a detail and the outline stays empty.
  EXPECT_EQ(line->outline, "");
  EXPECT_EQ(line->details, std::vector<std::string>{"M 0 50 L 200 50"});
  for (const char* none : {"Rectangle", "rectangles", "", "shadedCube"}) EXPECT_EQ(outline(none, r), "<none>");
}

TEST(DrawioNamedShapes, CurvedOutlines) {
  // The inner ring is inset by a fifth of the shorter side, 6 / 5 = 1.2, which gives radii of 5 -
  // 1.2 = 3.8 and 3 - 1.2 = 1.8. The end state follows the same rule with 100 / 5 = 20.
  EXPECT_EQ(paint_named_shape("doubleEllipse", {0, 0, 10, 6}, {})->details[0],
            "M 1.2 3 A 3.8 1.8 0 1 0 8.8 3 A 3.8 1.8 0 1 0 1.2 3 Z");
  EXPECT_EQ(paint_named_shape("endState", {0, 0, 100, 200}, {})->details[0],
            "M 20 100 A 30 80 0 1 0 80 100 A 30 80 0 1 0 20 100 Z");
  const ShapeRect r{0, 0, 200, 100};
  // Angles are fractions of a turn, clockwise from the top. The default pie runs from 0.25 at the
  // right, through the bottom, to 0.75 at the left.
  EXPECT_EQ(outline("pie", r), "M 100 50 L 200 50 A 100 50 0 0 1 100 100 A 100 50 0 0 1 0 50 Z");
  EXPECT_EQ(paint_named_shape("basicArc", r, parse_drawio_style("startAngle=0.5"))->details[0],
            "M 100 100 A 100 50 0 0 1 0 50");
  // The start is past the default end of 0.75, so the arc wraps through the top and covers 0.85 of
  // a turn, hence the large-arc flag. Its start is x = 100 + 100 * sin(324 degrees) = 41.221 and y
  // = 50 - 50 * cos(324 degrees) = 9.549.
  EXPECT_EQ(paint_named_shape("basicArc", r, parse_drawio_style("startAngle=0.9"))->details[0].substr(0, 30),
            "M 41.221 9.549 A 100 50 0 1 1 ");
  // In a box this wide the circle has radius 50 and its top already touches the tip at (100, 0),
  // so the first line has no length.
  EXPECT_EQ(outline("drop", r),
            "M 100 0 L 100 0 A 50 50 0 0 1 150 50 A 50 50 0 0 1 100 100 A 50 50 0 0 1 50 50 A 50 50 0 0 1 100 0 Z");
  EXPECT_EQ(outline("or", r), "M 0 0 Q 200 0 200 50 Q 200 100 0 100 Z");
  EXPECT_EQ(outline("cloud", r).substr(0, 23), "M 50 25 C 10 25 0 50 32");
}

TEST(DrawioPerimeters, OutlinesByKindAndStyle) {
  // The point passed in is where the edge is heading; the answer is where the line from the
  // rectangle's centre to that point crosses the outline.
  const auto at = [](std::string_view kind, ShapeRect r, Point p, std::string_view style = "") {
    DrawioCell cell;
    cell.style = parse_drawio_style(style);
    return perimeter_point(&cell, r, kind, p);
  };
  EXPECT_NEAR(at("ellipse", {-10, -10, 20, 20}, {20, 0}).x, 10, 1e-9);
  // On the diagonal both coordinates are 10 / sqrt(2).
  EXPECT_NEAR(at("ellipse", {-10, -10, 20, 20}, {20, 20}).x, 7.0710678, 1e-6);
  // From the centre (10, 10) the diagonal meets the rhombus where both offsets add up to 10, so
  // each is 5.
  const Point rh = at("rhombus", {0, 0, 20, 20}, {20, 20});
  EXPECT_NEAR(rh.x, 15, 1e-9);
  // The line rises 5 over 20, so at the right side, 10 from the centre, it has risen 2.5.
  const Point box = at("rectangle", {0, 0, 20, 20}, {30, 15});
  EXPECT_NEAR(box.x, 20, 1e-9);
  EXPECT_NEAR(box.y, 12.5, 1e-9);
  EXPECT_NEAR(at("rectangle", {-10, -10, 20, 20}, {20, 0}, "perimeter=ellipsePerimeter").x, 10, 1e-9);
  // The perimeter style overrides the kind: on the ellipse itself x would be about 18.9.
  EXPECT_NEAR(at("ellipse", {0, 0, 20, 20}, {30, 20}, "perimeter=rectanglePerimeter").x, 20, 1e-9);
  // The triangle points right, with its apex at (2, 1). The line from (1, 1) towards (3, 1.5)
  // meets the lower edge after a third of its length.
  const Point tri = at("triangle", {0, 0, 2, 2}, {3, 1.5});
  EXPECT_NEAR(tri.x, 1.6667, 1e-4);
  EXPECT_NEAR(tri.y, 1.1667, 1e-4);
  // Turned south, the apex lies at the bottom centre, (1, 2).
  const Point apex = at("triangle", {0, 0, 2, 2}, {1, 5}, "direction=south");
  EXPECT_NEAR(apex.x, 1, 1e-9);
  EXPECT_NEAR(apex.y, 2, 1e-9);
  const Point top = at("rectangle", {0, 0, 20, 40}, {10, -100}, "perimeter=lifelinePerimeter");
  EXPECT_EQ(top.x, 10);
  EXPECT_EQ(top.y, 0);
  // A target on the centre gives no direction, so the centre's x comes back; the rectangle without
  // width below must likewise give a finite answer.
  EXPECT_EQ(at("rectangle", {0, 0, 20, 20}, {10, 10}).x, 10);
  EXPECT_EQ(at("rectangle", {0, 0, 0, 20}, {50, 10}).x, 0);
}

TEST(DrawioRouting, SimplifyAndConstraints) {
  EXPECT_EQ(simplify_route({{0, 0}, {1, 0}, {2, 0}}).size(), 2u);
  // These points lie on one line, but the route turns back at x = 5. Dropping the middle point
  // would lose that stretch, so it stays.
  EXPECT_EQ(simplify_route({{0, 0}, {5, 0}, {1, 0}}).size(), 3u);
  // The second point is within the tolerance of the first and is merged into it.
  EXPECT_EQ(dedupe_route_points({{0, 0}, {0.005, 0.005}, {1, 1}}).size(), 2u);
  const std::optional<ShapeRect> r = ShapeRect{0, 0, 100, 50};
  const auto east = connection_constraint(parse_drawio_style("exitX=1;exitY=0.5"), r, "exit");
  ASSERT_TRUE(east);
  EXPECT_EQ(east->side, TerminalSide::East);
  // A point in the middle of the shape belongs to no side.
  const auto centre = connection_constraint(parse_drawio_style("exitX=0.5;exitY=0.5"), r, "exit");
  EXPECT_EQ(centre->side, TerminalSide::None);
  // Fractions outside 0 to 1 are not clamped: 2 * 100 = 200.
  EXPECT_EQ(connection_constraint(parse_drawio_style("exitX=2;exitY=0"), r, "exit")->point.x, 200);
  // Both coordinates must be present for a constraint to exist.
  EXPECT_FALSE(connection_constraint(parse_drawio_style("exitX=1"), r, "exit"));
}

TEST(DrawioRouting, OrthogonalAndStraightRoutes) {
  // The list keeps document order, so the two vertices are cells 2 and 3 and the edges are cells
  // 4, 5 and 6. The routing calls below pass each edge together with that same index.
  auto model = parse_drawio_model(
      "<mxGraphModel><root><mxCell id='0'/><mxCell id='1' parent='0'/>"
      "<mxCell id='a' vertex='1' parent='1'><mxGeometry x='0' y='0' width='100' height='50'/></mxCell>"
      "<mxCell id='b' vertex='1' parent='1'><mxGeometry x='200' y='100' width='100' height='50'/></mxCell>"
      "<mxCell id='o' edge='1' style='edgeStyle=orthogonalEdgeStyle' source='a' target='b'><mxGeometry/></mxCell>"
      "<mxCell id='t' edge='1' style='entityRelationEdgeStyle' source='a' target='b'><mxGeometry/></mxCell>"
      "<mxCell id='n' edge='1' style='' target='b'><mxGeometry/></mxCell>"
      "</root></mxGraphModel>",
      1000);
  ASSERT_TRUE(model.ok());
  const DrawioPageContext context = build_page_context(model->cells);
  const auto o = route_drawio_edge(model->cells[4], 4, context);
  // The route leaves the middle of the right side of a, turns halfway at x = 150 and enters the
  // middle of the left side of b.
  EXPECT_EQ(polyline_path(o), "M 100 25 L 150 25 L 150 125 L 200 125");
  const auto t = route_drawio_edge(model->cells[5], 5, context);
  ASSERT_EQ(t.size(), 2u);  // a bare entityRelationEdgeStyle token routes straight
  // This edge has a target but neither a source nor a source point, so there is no route to draw.
  EXPECT_TRUE(route_drawio_edge(model->cells[6], 6, context).empty());
}

TEST(DrawioMarkers, GeometryAndInsets) {
  // The arguments are the tip, the direction, the marker size and the stroke width. The marker is
  // 6 + 1 = 7 long and 3.5 wide to each side, and its notch lies at three quarters, 100 - 5.25 =
  // 94.75.
  const auto classic = edge_marker("classic", {100, 50}, {1, 0}, 6, 1);
  ASSERT_TRUE(classic);
  EXPECT_EQ(classic->items[0].d, "M 100 50 L 93 53.5 L 94.75 50 L 93 46.5 Z");
  // The inset is how far the line is shortened, here to the notch; a block takes its full length
  // of 7 and an open marker nothing.
  EXPECT_EQ(classic->inset, 5.25);
  // The thin form has the same length but reaches only a third of it to each side, 7 / 3 = 2.333.
  EXPECT_EQ(edge_marker("classicThin", {100, 50}, {1, 0}, 6, 1)->items[0].d,
            "M 100 50 L 93 52.333 L 94.75 50 L 93 47.667 Z");
  EXPECT_EQ(edge_marker("block", {0, 0}, {1, 0}, 6, 1)->inset, 7);
  EXPECT_NEAR(edge_marker("diamond", {0, 0}, {1, 0}, 6, 1)->inset, 1.118 * 7, 1e-9);
  EXPECT_EQ(edge_marker("open", {0, 0}, {1, 0}, 6, 1)->inset, 0);
  const auto zero = edge_marker("ERzeroToMany", {0, 0}, {1, 0}, 6, 1);
  EXPECT_EQ(zero->inset, 15);
  EXPECT_EQ(zero->items[0].fill, MarkerFill::White);
  EXPECT_FALSE(edge_marker("Classic", {0, 0}, {1, 0}, 6, 1));
  // Without any size, or without a direction as below, no marker is built.
  EXPECT_FALSE(edge_marker("classic", {0, 0}, {1, 0}, 0, 0));
  EXPECT_FALSE(edge_marker("classic", {0, 0}, {0, 0}, 6, 1));
}

// Ends each run with a bar, so the number of runs and any stray line break show in the text. A
// single bar means one empty run.
std::string joined(const std::vector<TextRun>& runs) {
  std::string out;
  for (const TextRun& run : runs) out += run.text + "|";
  return out;
}

TEST(DrawioHtmlLabels, TagsEntitiesAndStyles) {
  const TextRun base = label_base_style({});
  EXPECT_EQ(joined(parse_html_label("a<br>b", base)), "a\nb|");
  // A block boundary becomes one line break between the blocks, with none after the last.
  EXPECT_EQ(joined(parse_html_label("<div>x</div><div>y</div>", base)), "x\ny|");
  const auto bold = parse_html_label("<b>bold</b> plain", base);
  ASSERT_EQ(bold.size(), 2u);
  EXPECT_TRUE(bold[0].bold);
  EXPECT_FALSE(bold[1].bold);
  TextRun bold_base = base;
  bold_base.bold = true;
  // Closing the tag returns to the base style, which is bold here, rather than switching bold off.
  EXPECT_TRUE(parse_html_label("<b>x</b>y", bold_base).back().bold);
  const auto span = parse_html_label("<span style=\"font-weight: bold\"><b>a</b>b</span>", base);
  // The closing tag goes back to the base's weight, not to that of the enclosing span, so b is not
  // bold.
  EXPECT_FALSE(span.back().bold);
  const auto font = parse_html_label("<font color=\"#ff0000\" size=\"3\">x</font>y", base);
  EXPECT_EQ(std::get<PaintSolid>(font[0].fill).color, "#FF0000");
  EXPECT_EQ(font[0].font_size, 13.5);
  EXPECT_EQ(font[1].font_size, 12);
  const auto css =
      parse_html_label("<span style='font-size: 14px; font-weight: 700; font-style: italic'>x</span>", base);
  EXPECT_TRUE(css[0].bold && css[0].italic);
  EXPECT_EQ(css[0].font_size, 14);
  // The result is 12, not the 16 that a conversion from points to pixels would give.
  EXPECT_EQ(parse_html_label("<span style='font-size: 12pt'>x</span>", base)[0].font_size, 12);
  // Known names and valid code points are decoded. A surrogate, an unknown name, a lone ampersand
  // and a name that runs into other letters stay as written.
  EXPECT_EQ(joined(parse_html_label("&lt;b&gt;&AMP;&#x41;&#65;&#xD800;&foo;& x&amplt;", base)),
            "<b>&AA&#xD800;&foo;& x&amplt;|");
  EXPECT_EQ(joined(parse_html_label("&abcdefghijklmn;", base)), "&abcdefghijklmn;|");
  EXPECT_EQ(joined(parse_html_label("", base)), "|");
  EXPECT_EQ(joined(parse_html_label("<p>a", base)), "a|");
  // A line break at the very start is kept, unlike the break of a block, which needs text before
  // it.
  EXPECT_EQ(joined(parse_html_label("<br>a", base)), "\na|");
  // Tags the reader does not know are dropped; a heading is a block on a line of its own.
  EXPECT_EQ(joined(parse_html_label("<u>a</u><q>b</q>", base)), "ab|");
  EXPECT_EQ(joined(parse_html_label("<u>a</u><h1>b</h1>c", base)), "a\nb\nc|");
  EXPECT_EQ(joined(parse_html_label("a<hr>b<hr>", base)), "a\nb|");
  // The rule adds no second break because the text is already at the start of a line, while the
  // explicit break after the closed block does leave an empty line.
  EXPECT_EQ(joined(parse_html_label("a<br><hr>b<div>c</div><br>d", base)), "a\nb\nc\n\nd|");
  EXPECT_EQ(joined(parse_html_label("&laquo;x&raquo; &Nosuch;", base)), "\u00abx\u00bb &Nosuch;|");
}

TEST(DrawioStencils, KeysModesAndLimits) {
  const std::string library =
      "<shapes name='My Lib'><shape name='Big Box' w='0' h='10'><foreground><rect x='0' y='0' w='1' h='1'/>"
      "<fill/></foreground></shape><shape name='Other'/><shape name='Third'/></shapes>";
  // A key is the library name, a dot and the shape name, in lower case; the space in the shape
  // name becomes an underscore, while the one in the library name stays.
  const auto wanted = parse_stencil_library(library, {"my lib.big_box"}, 1000, false);
  ASSERT_TRUE(wanted.ok());
  ASSERT_EQ(wanted->size(), 1u);
  EXPECT_EQ((*wanted)[0].name, "my lib.big_box");
  // A width of 0 is replaced by 1, so scaling by it cannot divide by zero.
  EXPECT_EQ((*wanted)[0].w, 1);
  EXPECT_EQ((*wanted)[0].operations.size(), 2u);
  // An empty set of keys does not filter, and the last argument stops the reader after the first
  // shape.
  const auto first = parse_stencil_library(library, {}, 1000, true);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->size(), 1u);
  const auto limited = parse_stencil_library(library, {}, 3, false);
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error().message, "stencil XML exceeds 3 events");
  std::string many = "<shape name='m'>";
  for (int i = 0; i < 200001; ++i) many += "<close/>";
  many += "</shape>";
  // The event limit is set far above the 200001 elements so that the limit on drawing operations
  // is the one reached. A shape without a library around it is keyed by its own name.
  const auto over = parse_stencil_library(many, {"m"}, 10000000, false);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "stencil shape exceeds 200000 drawing operations");
}

TEST(DrawioStencils, PaintingScalesAndKeepsState) {
  const auto shapes = parse_stencil_library(
      "<shape name='s' w='10' h='10' aspect='fixed'><foreground><strokewidth width='2'/><fillcolor color='stroke'/>"
      "<rect x='0' y='0' w='10' h='10'/><fillstroke/><dashed dashed='true'/><path><move x='0' y='0'/></path>"
      "<rect x='0' y='0' w='5' h='5'/><fill/></foreground></shape>",
      {"s"}, 1000, false);
  ASSERT_TRUE(shapes.ok());
  StencilPaintContext context;
  context.fill_color = "#FFFFFF";
  context.stroke_color = "#112233";
  // The fixed aspect takes the smaller scale, min(40 / 10, 20 / 10) = 2. The drawing is 20 wide
  // and is centred by (40 - 20) / 2 = 10.
  const auto nodes = paint_stencil((*shapes)[0], "p", {0, 0, 40, 20}, context);
  ASSERT_EQ(nodes.size(), 2u);
  const auto& first = std::get<PathNode>(nodes[0].v);
  EXPECT_EQ(first.id, "p-0");
  EXPECT_EQ(first.d, "M 10 0 H 30 V 20 H 10 Z");  // centred at the height's scale
  // The colour word stroke stands for the context's stroke colour, not for a literal colour.
  EXPECT_EQ(std::get<PaintSolid>(first.fill).color, "#112233");
  // The stroke width scales with the shape, 2 * 2 = 4.
  EXPECT_EQ(first.stroke.width, 4);
  // Dashing is set after this part was painted and must not reach back to it.
  EXPECT_TRUE(first.stroke.dash_array.empty());
  // The rectangle replaces the path begun just before it, so the lone move leaves no trace.
  EXPECT_EQ(std::get<PathNode>(nodes[1].v).d, "M 10 0 H 20 V 10 H 10 Z");
}

}  // namespace
}  // namespace lq::drawio

namespace lq::drawio {
namespace {

TEST(DrawioOutlineTables, ScaledIntoTheRectangle) {
  const std::string man = user_silhouette_path({0, 0, 100, 100});
  EXPECT_EQ(man.substr(0, 42), "M 50 67.21 C 38.91 67.21 31 56.48 31 39.62");
  // The silhouette ends with the full rectangle as a subpath of its own.
  EXPECT_TRUE(man.ends_with("M 0 0 L 100 0 L 100 100 L 0 100 Z"));
  const std::string map = map_background_path({10, 20, 100, 200});
  EXPECT_EQ(map.substr(0, 28), "M 10 20 L 21.71 20 L 21.36 2");
  EXPECT_TRUE(map.ends_with("M 32.95 220 L 36.48 215.84 L 39.81 220 Z"));
  std::size_t moves = 0, closes = 0;
  // Each comparison adds 0 or 1, and the comma makes both counts run on each character. Equal
  // counts show that the map's subpaths are closed.
  for (char c : map) moves += c == 'M', closes += c == 'Z';
  EXPECT_EQ(moves, 36u);
  EXPECT_EQ(closes, 36u);
  EXPECT_EQ(polygon_path({{0, 0}, {10, 0}, {10, 5.5}}), "M 0 0 L 10 0 L 10 5.5 Z");
}

TEST(DrawioPartBuilders, NumberedPartsWithTheCellsPaint) {
  ShapePaintContext context;
  context.id_prefix = "drawio-a1";
  context.source_id = "a1";
  context.stroke_color = "#112233";
  context.opacity = 0.8;
  std::vector<Node> nodes;
  // The part's opacity multiplies the context's, 0.8 * 0.5 = 0.4. Without a stroke argument the
  // part has no stroke, even though the context has a stroke colour.
  push_solid_part(context, nodes, "M 0 0", std::string("#FF0000"), false, 0.5, std::nullopt);
  push_solid_part(context, nodes, "M 1 1", std::nullopt, false, 1, std::string("#00FF00"));
  push_gradient_part(context, nodes, "M 2 2", {0, 0, 10, 10}, "#fff", "none", true);
  ASSERT_EQ(nodes.size(), 3u);
  const auto& first = std::get<PathNode>(nodes[0].v);
  EXPECT_EQ(first.id, "drawio-a1-part-1");
  EXPECT_DOUBLE_EQ(std::get<PaintSolid>(first.fill).opacity, 0.4);
  EXPECT_TRUE(std::holds_alternative<PaintNone>(first.stroke.paint));
  const auto& second = std::get<PathNode>(nodes[1].v);
  EXPECT_EQ(second.id, "drawio-a1-part-2");
  EXPECT_EQ(std::get<PaintSolid>(second.stroke.paint).color, "#00FF00");
  const auto& third = std::get<PathNode>(nodes[2].v);
  // When one of the two gradient colours is none the part gets no fill at all, but the final flag
  // still strokes it in the context's colour.
  EXPECT_TRUE(std::holds_alternative<PaintNone>(third.fill));
  EXPECT_EQ(std::get<PaintSolid>(third.stroke.paint).color, "#112233");
  EXPECT_EQ(third.meta.kind, "drawio-shaded");
}

}  // namespace
}  // namespace lq::drawio
