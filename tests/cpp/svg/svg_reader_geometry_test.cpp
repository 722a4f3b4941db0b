#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "svg/reader/svg_geometry.hpp"

namespace lq {
namespace {

SvgGeometry read(const std::string& text) {
  auto result = read_svg_geometry(text);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return result.ok() ? std::move(result).value() : SvgGeometry{};
}

// The one entity of the geometry, which must be of kind T (a copy: the geometry is a
// temporary in most calls).
template <class T>
T only(const SvgGeometry& g) {
  if (g.entities.size() != 1 || !std::holds_alternative<T>(g.entities[0])) {
    ADD_FAILURE() << "expected exactly one entity of the asked kind, got " << g.entities.size() << " entities";
    return T{};
  }
  return std::get<T>(g.entities[0]);
}

TEST(SvgReaderGeometry, PageSize) {
  struct Case {
    const char* svg;
    double width, height;
  };
  const std::vector<Case> cases = {
      // Sizes in user units, which are CSS pixels; the viewBox wins in either order.
      {"<svg width='100mm' height='50mm'/>", 100 * (96.0 / 25.4), 50 * (96.0 / 25.4)},
      {"<svg width='210pt' height='297px'/>", 210 * (96.0 / 72.0), 297},
      {"<svg width='1in' height='2.54cm'/>", 96, 2.54 * (96.0 / 2.54)},
      {"<svg width='6pc' height=' 7 PX '/>", 96, 7},
      {"<svg width='10pxpt'/>", 800, 600},
      {"<svg width='10ptpx'/>", 800, 600},
      {"<svg width='100' viewBox='0 0 400 300'/>", 400, 300},
      {"<svg viewBox='0 0 400 300' width='100'/>", 400, 300},
      {"<svg viewbox='0,0,,400,300'/>", 400, 300},
      // Any white space separates the numbers of a list, as rsvg-convert reads them.
      {"<svg viewBox='0 0\n400 300'/>", 400, 300},
      {"<svg viewBox='0\t0\r\n400&#10;300'/>", 400, 300},
      {"<svg viewBox='0 0 -1 300' width='-5' HEIGHT='7'/>", 800, 7},
      // The outermost viewport is the page; a nested one is drawn inside it.
      {"<svg width='50'><svg width='70'/></svg>", 50, 600},
      {"<svg width='100' height='100' viewBox='5 5 100 50'/>", 100, 100},
      {"", 800, 600},
      {"not xml at all <", 800, 600},
  };
  for (const Case& c : cases) {
    const SvgGeometry g = read(c.svg);
    EXPECT_EQ(g.width, c.width) << c.svg;
    EXPECT_EQ(g.height, c.height) << c.svg;
  }
}

TEST(SvgReaderGeometry, LayersAndGroupTransforms) {
  const SvgGeometry g = read(
      "<svg><line/><g id='layer-walls'><line/><g><line/></g><g id='layer-'><line/></g>"
      "<g id='layer-layer-doors'><line/></g></g><g id='doors'/><line/></svg>");
  std::vector<std::string> layers;
  for (const SvgEntity& e : g.entities) layers.push_back(std::get<SvgLine>(e).layer);
  EXPECT_EQ(layers, (std::vector<std::string>{"0", "walls", "walls", "walls", "doors", "0"}));

  const SvgRect rect =
      only<SvgRect>(read("<g transform='translate(10,0)'><rect x='0' y='0' width='5' height='5'/></g>"));
  EXPECT_EQ(rect.x, 10);
  EXPECT_EQ(rect.y, 0);
  EXPECT_EQ(rect.width, 5);
  EXPECT_EQ(rect.height, 5);

  const SvgPolyline rotated = only<SvgPolyline>(read("<g transform='rotate(45)'><rect width='5' height='5'/></g>"));
  EXPECT_EQ(rotated.points.size(), 5u);
  EXPECT_TRUE(rotated.closed);
  EXPECT_EQ(rotated.points.front(), rotated.points.back());

  const SvgLine unscaled = only<SvgLine>(read("<svg><g transform='scale(2)'/><line x2='1'/></svg>"));
  EXPECT_EQ(unscaled.x2, 1);
  // Nested transforms compose parent first: scale(2) then translate(1) on the point 1.
  const SvgLine nested =
      only<SvgLine>(read("<g transform='scale(2)'><g transform='translate(1)'><line x1='1'/></g></g>"));
  EXPECT_EQ(nested.x1, 4);
  // An end tag with nothing saved leaves the state as it is.
  EXPECT_EQ(only<SvgLine>(read("<a></a><line x1='3'/>")).x1, 3);
}

TEST(SvgReaderGeometry, Circles) {
  const SvgPolyline stretched = only<SvgPolyline>(read("<g transform='scale(2,1)'><circle r='1'/></g>"));
  ASSERT_EQ(stretched.points.size(), 33u);
  EXPECT_EQ(stretched.points.front(), std::make_pair(2.0, 0.0));
  EXPECT_NEAR(stretched.points[8].second, 1, 1e-12);
  EXPECT_EQ(stretched.points.back().first, 2.0);
  EXPECT_NEAR(stretched.points.back().second, 0, 1e-12);

  const SvgCircle circle = only<SvgCircle>(read("<g transform='scale(2)'><circle cx='1' cy='2' r='3'/></g>"));
  EXPECT_EQ(circle.cx, 2);
  EXPECT_EQ(circle.cy, 4);
  EXPECT_EQ(circle.r, 6);
  EXPECT_EQ(only<SvgCircle>(read("<circle r='2' transform='scale(-1)'/>")).r, 2);
}

TEST(SvgReaderGeometry, ShapesThatAddNothing) {
  for (const char* svg :
       {"<rect width='0' height='5'/>", "<circle r='-1'/>", "<path/>", "<path d=''/>", "<ellipse rx='0' ry='5'/>",
        "<use href='#a'/>", "<polygon points='5'/>", "<polyline/>", "<text x='1'>   </text>", "<text/>"}) {
    EXPECT_TRUE(read(svg).entities.empty()) << svg;
  }
}

TEST(SvgReaderGeometry, Text) {
  const SvgText hello = only<SvgText>(read("<text x='5' y='6'>  Hello  </text>"));
  EXPECT_EQ(hello.text, "Hello");
  EXPECT_EQ(hello.x, 5);
  EXPECT_EQ(hello.y, 6);
  EXPECT_EQ(hello.font_size, 12);
  EXPECT_EQ(hello.fill, 0u);  // the initial fill, black

  // White space between spans and beside references is collapsed, not dropped.
  EXPECT_EQ(only<SvgText>(read("<text><tspan>A</tspan> <tspan>B</tspan></text>")).text, "A B");
  // References and CDATA are character data too; unknown entities give nothing.
  EXPECT_EQ(only<SvgText>(read("<text>AT&amp;T &#65;<![CDATA[<c>]]>&bogus;</text>")).text, "AT&T A<c>");
  EXPECT_TRUE(read("<text>&bogus;</text>").entities.empty());
  const SvgText styled = only<SvgText>(
      read("<text font-size='20pt' fill='red' style='font-size:7px;stroke:blue' transform='translate(1,2)'>t</text>"));
  EXPECT_EQ(styled.font_size, 7);
  EXPECT_EQ(styled.fill, 0xFF0000u);
  EXPECT_EQ(styled.x, 1);
  EXPECT_EQ(styled.y, 2);
  EXPECT_EQ(only<SvgText>(read("<text font-size='abc'>t</text>")).font_size, 12);

  // A shape inside a text comes first: texts are added at their end tag.
  const SvgGeometry g = read("<text>T<line/></text>");
  ASSERT_EQ(g.entities.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SvgLine>(g.entities[0]));
  EXPECT_TRUE(std::holds_alternative<SvgText>(g.entities[1]));
  // A second text start discards the open record; its end tag closes the new one.
  const SvgGeometry nested = read("<text>outer<text>inner</text>tail</text>");
  ASSERT_EQ(nested.entities.size(), 1u);
  EXPECT_EQ(std::get<SvgText>(nested.entities[0]).text, "inner");
}

TEST(SvgReaderGeometry, StrokesFillsAndStyles) {
  EXPECT_EQ(only<SvgLine>(read("<line stroke-width='abc'/>")).stroke_width, 1);
  EXPECT_EQ(only<SvgLine>(read("<line style='stroke-width:3px'/>")).stroke_width, 3);
  EXPECT_EQ(only<SvgLine>(read("<line stroke-width='2ptpx' stroke='#F00'/>")).stroke, 0xFF0000u);
  EXPECT_FALSE(only<SvgLine>(read("<line stroke='red' style='stroke:none'/>")).stroke.has_value());
  // The element's own style wins over its presentation attribute, whatever their order.
  EXPECT_EQ(only<SvgRect>(read("<rect style='fill:red' fill='blue' width='1' height='1'/>")).fill, 0xFF0000u);
  EXPECT_FALSE(only<SvgRect>(read("<rect fill='blue' style='fill:none' width='1' height='1'/>")).fill.has_value());
  // A later unreadable value is passed over, as a declaration CSS cannot read.
  EXPECT_EQ(only<SvgRect>(read("<rect fill='blue' FILL='bogus' width='1' height='1'/>")).fill, 0x0000FFu);
  const SvgPolyline path = only<SvgPolyline>(read("<PATH d='M0 0 L1 1' stroke='lime' fill='rgb(0,0,255)'/>"));
  EXPECT_EQ(path.stroke, 0x00FF00u);
  EXPECT_EQ(path.fill, 0x0000FFu);
  // Prefixed names match nothing.
  EXPECT_TRUE(read("<svg:rect width='1' height='1'/>").entities.empty());
}

TEST(SvgReaderGeometry, FillAndStrokeAreInherited) {
  struct Case {
    std::string svg;
    std::optional<SvgColor> fill, stroke;
  };
  const std::vector<Case> cases = {
      {"<rect width='1' height='1'/>", 0x000000u, std::nullopt},
      {"<g fill='red'><rect width='1' height='1'/></g>", 0xFF0000u, std::nullopt},
      {"<svg fill='none' stroke='currentColor'><g><rect width='1' height='1'/></g></svg>", std::nullopt, 0x000000u},
      {"<g style='fill:#00f;stroke:lime'><g fill='inherit'><rect width='1' height='1'/></g></g>", 0x0000FFu, 0x00FF00u},
      {"<g fill='red'><rect fill='url(#g)' width='1' height='1'/></g>", std::nullopt, std::nullopt},
      {"<g fill='red'><rect fill='transparent' width='1' height='1'/></g>", std::nullopt, std::nullopt},
      // An element's paint ends with it, whatever was inside.
      {"<g fill='red'><g fill='blue'/></g><rect width='1' height='1'/>", 0x000000u, std::nullopt},
      {"<a fill='red'><rect width='1' height='1'/></a><rect fill='lime' width='1' height='1'/>", 0x00FF00u,
       std::nullopt},
      // Style sheet rules of one simple selector, wherever the sheet stands; the element's own
      // attributes come after them, an id before a class before a type.
      {"<style>.st0{fill:#FF0000;}.st1{fill:none;stroke:#00f}</style><rect class='x st1' width='1' height='1'/>",
       std::nullopt, 0x0000FFu},
      {"<rect class='st0' width='1' height='1'/><style><![CDATA[ .st0 { fill : #F00 } ]]></style>", 0xFF0000u,
       std::nullopt},
      {"<style>#r{fill:red} .c{fill:lime} rect{fill:blue}</style><rect id='r' class='c' width='1' height='1'/>",
       0xFF0000u, std::nullopt},
      {"<style>rect.c, .d {fill:lime} rect{fill:blue}</style><rect class='c' width='1' height='1'/>", 0x00FF00u,
       std::nullopt},
      // A style sheet rule wins over a presentation attribute (the cascade), the element's
      // own style over the rule.
      {"<style>.c{fill:lime}</style><rect class='c' fill='red' width='1' height='1'/>", 0x00FF00u, std::nullopt},
      {"<style>.c{fill:lime}</style><rect class='c' style='fill:red' width='1' height='1'/>", 0xFF0000u, std::nullopt},
      {"<style>.g{fill:red}</style><g class='g'><rect width='1' height='1'/></g>", 0xFF0000u, std::nullopt},
      // The region that flowed text fills is not drawn.
      {"<rect fill='lime' width='1' height='1'/><flowRoot><flowRegion><rect width='9' height='9'/></flowRegion>"
       "</flowRoot>",
       0x00FF00u, std::nullopt},
      {"<style>@media print{.c{fill:red}} g .c{fill:red} /* .c{fill:red} */</style><rect class='c' width='1' "
       "height='1'/>",
       0x000000u, std::nullopt},
      // A copy drawn through `use` inherits from the `use`.
      {"<defs><rect id='r' width='1' height='1'/></defs><g fill='red'><use href='#r' fill='blue'/></g>", 0x0000FFu,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const SvgGeometry g = read(c.svg);
    ASSERT_FALSE(g.entities.empty()) << c.svg;
    const SvgRect& rect = std::get<SvgRect>(g.entities.back());
    EXPECT_EQ(rect.fill, c.fill) << c.svg;
    EXPECT_EQ(rect.stroke, c.stroke) << c.svg;
  }
  EXPECT_EQ(only<SvgText>(read("<g fill='#123456'><text>t</text></g>")).fill, 0x123456u);
  EXPECT_EQ(only<SvgLine>(read("<g stroke='red'><line/></g>")).stroke, 0xFF0000u);
}

// A span placed by x or y starts a run of its own; one shifted by dy only continues the
// run it stands in, lowered; a span's size and fill end with it, a shift does not.
TEST(SvgReaderGeometry, PlacedSpansAreRunsOfTheirOwn) {
  const SvgGeometry g = read(
      "<text x='1' y='2' font-size='9'>Head <tspan x='10' y='20'>Line one</tspan><tspan x='10' y='40' "
      "fill='red' font-size='14'>Line two</tspan><tspan dy='5'>down</tspan><tspan>, joined</tspan></text>");
  ASSERT_EQ(g.entities.size(), 3u);
  const auto text = [&](std::size_t i) -> const SvgText& { return std::get<SvgText>(g.entities[i]); };
  EXPECT_EQ(text(0).text, "Head");
  EXPECT_EQ(std::make_pair(text(0).x, text(0).y), std::make_pair(1.0, 2.0));
  EXPECT_EQ(text(1).text, "Line one");
  EXPECT_EQ(std::make_pair(text(1).x, text(1).y), std::make_pair(10.0, 20.0));
  EXPECT_EQ(text(1).font_size, 9);
  EXPECT_EQ(text(2).text, "Line twodown, joined");
  EXPECT_EQ(std::make_pair(text(2).x, text(2).y), std::make_pair(10.0, 40.0));
  EXPECT_EQ(text(2).fill, 0xFF0000u);
  EXPECT_EQ(text(2).font_size, 14);
  ASSERT_EQ(text(2).spans.size(), 2u);
  const SvgTextSpan& down = text(2).spans[1];
  EXPECT_EQ(down.start, 8u);
  EXPECT_EQ(down.fill, 0u);
  EXPECT_EQ(down.font_size, 9);
  EXPECT_EQ(down.rise, -5);
}

// Text positions in font units and percentages: em is the font size, ex half of it; a
// size in % or em is one of the text's.
TEST(SvgReaderGeometry, TextPositionsInFontUnits) {
  struct Case {
    std::string_view svg;
    double x, y, rise;
  };
  const Case cases[] = {
      {"<text x='1em' y='2ex' font-size='10'>a</text>", 10, 10, 0},
      {"<text x='10%' y='50%'>a</text>", 80, 300, 0},
      {"<text x='1in' y='3pt'>a</text>", 96, 4, 0},
      {"<text x='5 6' y='7,8'>a</text>", 5, 7, 0},
      {"<text x='4' y='20' font-size='10'>a<tspan dy='1em'>b</tspan></text>", 4, 20, -10},
      {"<text x='4' y='20' font-size='10'>a<tspan font-size='50%' dy='-2ex'>b</tspan></text>", 4, 20, 5},
      {"<text x='4' y='20' font-size='10'><tspan dy='0.5em'>b</tspan></text>", 4, 25, 0},
      {"<text x='4' y='20' font-size='10'>a<tspan x='2em' dy='1ex'>b</tspan></text>", 20, 25, 0},
  };
  for (const Case& c : cases) {
    const SvgGeometry g = read(std::string(c.svg));
    ASSERT_FALSE(g.entities.empty()) << c.svg;
    const SvgText& text = std::get<SvgText>(g.entities.back());
    EXPECT_EQ(std::make_pair(text.x, text.y), std::make_pair(c.x, c.y)) << c.svg;
    EXPECT_EQ(text.spans.empty() ? 0.0 : text.spans.back().rise, c.rise) << c.svg;
  }
}

TEST(SvgReaderGeometry, PathsAndPointLists) {
  const SvgGeometry g = read("<path transform='translate(1)' d='M0 0 L1 0 Z M5 5 L6 6'/>");
  ASSERT_EQ(g.entities.size(), 2u);
  const auto& closed = std::get<SvgPolyline>(g.entities[0]);
  EXPECT_TRUE(closed.closed);
  EXPECT_EQ(closed.points, (std::vector<std::pair<double, double>>{{1, 0}, {2, 0}, {1, 0}}));
  EXPECT_FALSE(std::get<SvgPolyline>(g.entities[1]).closed);

  const SvgPolyline polygon = only<SvgPolyline>(read("<polygon points='0,0 10,0 10,10'/>"));
  EXPECT_EQ(polygon.points.size(), 3u);
  EXPECT_TRUE(polygon.closed);
  EXPECT_EQ(only<SvgPolyline>(read("<polyline points='0,0 10'/>")).points.size(), 1u);
  EXPECT_FALSE(only<SvgPolyline>(read("<polyline points='0,0 1 1'/>")).closed);
}

// Definitions are resources: their content is drawn only where a `use` places it. An
// element whose display is none is not drawn at all.
TEST(SvgReaderGeometry, DefinitionsAreDrawnOnlyThroughUse) {
  const SvgGeometry hidden = read(
      "<svg><defs><rect width='1' height='1'/></defs><clipPath><rect width='1' height='1'/></clipPath>"
      "<mask><g><rect width='1' height='1'/></g></mask><pattern><text>p</text></pattern>"
      "<marker><circle r='1'/></marker><symbol><rect width='1' height='1'/></symbol>"
      "<rect display='none' width='1' height='1'/></svg>");
  EXPECT_EQ(hidden.entities.size(), 0u);

  const SvgGeometry used = read(
      "<svg xmlns:xlink='http://www.w3.org/1999/xlink'><defs><rect id='r' x='1' y='2' width='3' height='4'/>"
      "<g id='pair'><use href='#r'/><use href='#r' x='10'/></g></defs>"
      "<symbol id='s'><circle cx='1' cy='1' r='1'/></symbol>"
      "<use xlink:href='#pair' transform='translate(100 0)' y='5'/><use href='#s' x='50'/>"
      "<use href='#missing'/><use href='other.svg#r'/></svg>");
  ASSERT_EQ(used.entities.size(), 3u);
  const SvgRect first = std::get<SvgRect>(used.entities[0]);
  EXPECT_EQ(first.x, 101);
  EXPECT_EQ(first.y, 7);
  EXPECT_EQ(std::get<SvgRect>(used.entities[1]).x, 111);
  EXPECT_EQ(std::get<SvgCircle>(used.entities[2]).cx, 51);

  // A `use` that reaches itself stops there, and a fan-out of instances stays inside the
  // event budget.
  EXPECT_EQ(read("<svg><g id='a'><rect width='1' height='1'/><use href='#a'/></g></svg>").entities.size(), 2u);
  std::string bomb = "<svg><defs><rect id='l0' width='1' height='1'/>";
  for (int i = 1; i <= 30; ++i) {
    bomb += "<g id='l" + std::to_string(i) + "'><use href='#l" + std::to_string(i - 1) + "'/><use href='#l" +
            std::to_string(i - 1) + "'/></g>";
  }
  bomb += "</defs><use href='#l30'/></svg>";
  SvgReadLimits limits;
  limits.max_events = 100000;
  const auto blown = read_svg_geometry(bomb, limits);
  ASSERT_FALSE(blown.ok());
  EXPECT_EQ(blown.error().message, "SVG exceeds 100000 XML events");
}

TEST(SvgReaderGeometry, MalformedInputKeepsWhatWasRead) {
  const SvgGeometry g = read("<svg width='10'><line/><rect width='1' height='1'/><circle r='1' cx='");
  EXPECT_EQ(g.entities.size(), 2u);
  EXPECT_EQ(g.width, 10);
  EXPECT_EQ(read("<svg><g><line/></svg><line/>").entities.size(), 1u);
}

TEST(SvgReaderGeometry, Budgets) {
  std::string deep;
  for (int i = 0; i < 128; ++i) deep += "<g>";
  EXPECT_TRUE(read_svg_geometry(deep + "<line/>").ok() == false);
  EXPECT_TRUE(read_svg_geometry(deep).ok());
  auto too_deep = read_svg_geometry(deep + "<g>");
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(too_deep.error().message, "SVG nesting depth exceeds 128");

  // Three events (two tags and the end of input) fit a budget of 3, not of 2.
  SvgReadLimits limits;
  limits.max_events = 3;
  EXPECT_TRUE(read_svg_geometry("<svg></svg>", limits).ok());
  limits.max_events = 2;
  auto events = read_svg_geometry("<svg></svg>", limits);
  ASSERT_FALSE(events.ok());
  EXPECT_EQ(events.error().message, "SVG exceeds 2 XML events");
  limits.max_events = 0;
  EXPECT_FALSE(read_svg_geometry("", limits).ok());

  SvgReadLimits points;
  points.max_points = 17;
  EXPECT_TRUE(read_svg_geometry("<path d='M0 0 A 5 5 0 0 1 10 0'/>", points).ok());
  auto arcs = read_svg_geometry("<path d='M0 0 A 5 5 0 0 1 10 0 A 5 5 0 0 1 20 0'/>", points);
  ASSERT_FALSE(arcs.ok());
  EXPECT_EQ(arcs.error().message, "SVG geometry exceeds 17 points");
  points.max_points = 32;
  EXPECT_FALSE(read_svg_geometry("<g transform='scale(2,1)'><circle r='1'/></g>", points).ok());
}

}  // namespace
}  // namespace lq
