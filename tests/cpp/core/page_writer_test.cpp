/*
 * Checks the SVG page writer on small pages built in memory, mostly by comparing exact output
 * lines. Most tests write a page with svg_of and then cut the text with body_of, defs_of or
 * line_with. Definitions are checked together with the references to them, because gradient
 * numbers depend on both being visited in one order. Some tests call the clip chain, colour, image
 * effect and node functions directly. The later tests cover numbers that are not finite,
 * ill-formed text, failing output and the limit on nesting.
 */
#include "core/writer/page_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../page_builders.hpp"
#include "core/writer/svg_defs_writer.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "core/writer/svg_node_writer.hpp"

namespace lq {
namespace {

using namespace testing_pages;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The canonical identity-transform path attributes of path("...") with its default fill.
const std::string kPathTail =
    " d=\"M0 0L10 0L10 10Z\" fill-rule=\"nonzero\" transform=\"matrix(1 0 0 1 0 0)\" fill=\"#336699\" "
    "fill-opacity=\"1\" stroke=\"none\"";

// A failed write is recorded as a test failure and yields an empty string, so the caller carries
// on. The message is read only on failure, as a successful result has no error to read.
std::string svg_of(const Page& page, std::uint64_t precision = 5, bool metadata = false) {
  Result<std::string> r = page_svg_string(page, precision, metadata);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? *r : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line feed and gives no extra empty line after a final one, so the last entry
  // for a complete page is the closing root tag.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines between the background rectangle (or the end of defs) and the closing root tag.
std::vector<std::string> body_of(const std::string& svg) {
  std::vector<std::string> all = lines_of(svg);
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The search does not stop at the first match, so the body starts after whichever of the two
    // markers comes last.
    if (all[i].find("page-background") != std::string::npos || all[i] == "  </defs>") start = i + 1;
  }
  // Leaves out the closing root tag, so the text must hold at least one line.
  return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end() - 1};
}

// The lines from "  <defs>" to "  </defs>", both included.
std::vector<std::string> defs_of(const std::string& svg) {
  std::vector<std::string> all = lines_of(svg);
  std::vector<std::string> defs;
  // Stays false when the page has no definitions, so the result is empty; the tests use that to
  // check that no defs element was written.
  bool inside = false;
  for (const std::string& line : all) {
    if (line == "  <defs>") inside = true;
    if (inside) defs.push_back(line);
    if (line == "  </defs>") break;
  }
  return defs;
}

std::string line_with(const std::string& svg, const std::string& needle) {
  for (const std::string& line : lines_of(svg)) {
    if (line.find(needle) != std::string::npos) return line;
  }
  // A readable marker rather than an empty string, so that a failed comparison says what was
  // looked for. The marker contains the needle, so callers look for some other text in the result.
  return "<no line with " + needle + ">";
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
  // in "aaa".
  for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

using Lines = std::vector<std::string>;

// Pins the complete text, and with it the absence of title, description, metadata and definitions
// when the page has none.
TEST(PageWriterFrame, EmptyPageIsFourLines) {
  EXPECT_EQ(svg_of(new_page(1, "csv", 595, 842)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"595pt\" height=\"842pt\" viewBox=\"0 0 595 842\" "
            "data-source-format=\"csv\" data-source-page=\"1\">\n"
            "  <rect x=\"0\" y=\"0\" width=\"595\" height=\"842\" fill=\"#FFFFFF\" data-role=\"page-background\"/>\n"
            "</svg>\n");
}

TEST(PageWriterFrame, RootCarriesSizeIdentityAndEmbeddedSource) {
  Page page = new_page(12, "draw\"io", 612.5, 792);
  // Tab and line feed must come out as character references, because an XML reader turns the raw
  // characters into spaces inside an attribute value.
  page.embedded_source = "a\tb\nc<d>";
  EXPECT_EQ(lines_of(svg_of(page))[1],
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"612.5pt\" height=\"792pt\" viewBox=\"0 0 612.5 792\" "
            "data-source-format=\"draw&quot;io\" data-source-page=\"12\" content=\"a&#9;b&#10;c&lt;d&gt;\">");
  // A source that is present but empty is treated like one that is absent: no content attribute is
  // written.
  page.embedded_source = "";
  EXPECT_EQ(line_with(svg_of(page), "<svg").find("content="), std::string::npos);
}

TEST(PageWriterFrame, TitleDescriptionAndMetadata) {
  Page page = new_page(3, "csv", 10, 10);
  page.title = "A <b> & c";
  page.description = "line\nbreak \"kept\"";
  page.warnings = {"say \"hi\"\nthen", "a<b & c\\", std::string("\x01", 1)};
  page.nodes.push_back(path("p"));
  const Lines lines = lines_of(svg_of(page, 5, true));
  // Stops the test before the fixed indices below could read past the end.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[2], "  <title>A &lt;b&gt; &amp; c</title>");
  // The line feed in the description stays raw in element text, so desc covers two lines and the
  // metadata lands at index 5.
  EXPECT_EQ(lines[3], "  <desc>line");
  EXPECT_EQ(lines[4], "break \"kept\"</desc>");
  EXPECT_EQ(lines[5],
            "  <metadata id=\"lnquil-metadata\">{\"page\":3,\"nodes\":1,\"warnings\":[\"say \\\"hi\\\"\\nthen\","
            "\"a&lt;b &amp; c\\\\\",\"\\u0001\"]}</metadata>");

  page.title.clear();
  page.description.clear();
  page.warnings.clear();
  // Empty title and description write no elements, so the metadata moves up to index 2. An empty
  // warning list is still written as [].
  const Lines plain = lines_of(svg_of(page, 5, true));
  EXPECT_EQ(plain[2], "  <metadata id=\"lnquil-metadata\">{\"page\":3,\"nodes\":1,\"warnings\":[]}</metadata>");
  EXPECT_EQ(svg_of(page, 5, false).find("<metadata"), std::string::npos);
}

TEST(PageWriterFrame, DefsOnlyWhenSomethingIsReferenced) {
  Page page = new_page(1, "csv", 10, 10);
  // A solid fill is written on the element itself, so this page needs no definitions. The two
  // variants below each change only the path inside the group, which makes the search look below
  // the top level.
  page.nodes.push_back(group("g", {path("solid")}));
  EXPECT_TRUE(defs_of(svg_of(page)).empty());

  Page with_gradient = page;
  std::get<PathNode>(std::get<GroupNode>(with_gradient.nodes[0].v).nodes[0].v).stroke.paint = linear(0, 0, 1, 0);
  EXPECT_FALSE(defs_of(svg_of(with_gradient)).empty());

  Page with_effect = page;
  // The lambda is called at once; it builds a path with one image effect, which replaces the
  // group's only child.
  std::get<GroupNode>(with_effect.nodes[0].v).nodes[0] = [] {
    PathNode p = path("fx");
    p.meta.image_effects.emplace_back(std::in_place_type<EffectGrayscale>);
    return p;
  }();
  EXPECT_FALSE(defs_of(svg_of(with_effect)).empty());
}

TEST(PageWriterDefs, GradientInsidePatternComesFirstAndIsNumberOne) {
  Page page = new_page(1, "csv", 100, 50);
  Pattern tile;
  tile.id = "p1";
  tile.width = 10;
  tile.height = 10;
  PathNode inner = path("tile");
  // The page's only gradient sits inside the pattern tile. Its definition has to come before the
  // pattern that refers to it, and numbering starts there with 1, ahead of the page's nodes.
  inner.fill = linear(0, 0, 10, 0);
  tile.nodes.push_back(inner);
  page.patterns.push_back(tile);
  PathNode filled = path("filled");
  filled.fill = PaintPatternRef{"p1", 0.5};
  page.nodes.push_back(filled);

  const std::string svg = svg_of(page);
  EXPECT_EQ(
      defs_of(svg),
      (Lines{
          "  <defs>",
          "    <linearGradient id=\"gradient-1\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"10\" "
          "y2=\"0\">",
          "      <stop offset=\"0\" stop-color=\"#FF0000\" stop-opacity=\"1\"/>",
          "      <stop offset=\"1\" stop-color=\"#0000FF\" stop-opacity=\"0.5\"/>",
          "    </linearGradient>",
          "    <pattern id=\"p1\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"userSpaceOnUse\" x=\"0\" "
          "y=\"0\" width=\"10\" height=\"10\" patternTransform=\"matrix(1 0 0 1 0 0)\">",
          "      <path id=\"tile\" d=\"M0 0L10 0L10 10Z\" fill-rule=\"nonzero\" transform=\"matrix(1 0 0 1 0 0)\" "
          "fill=\"url(#gradient-1)\" stroke=\"none\"/>",
          "    </pattern>",
          "  </defs>",
      }));
  // The pattern's opacity is written as fill-opacity next to the reference. In the tile above, a
  // gradient fill has no such attribute, since its stops carry their own opacity.
  EXPECT_EQ(body_of(svg),
            (Lines{"  <path id=\"filled\" d=\"M0 0L10 0L10 10Z\" fill-rule=\"nonzero\" transform=\"matrix(1 "
                   "0 0 1 0 0)\" fill=\"url(#p1)\" fill-opacity=\"0.5\" stroke=\"none\"/>"}));
}

TEST(PageWriterDefs, MasksWithAndWithoutTransfer) {
  Page page = new_page(1, "csv", 100, 50);
  Mask plain;
  plain.id = "m1";
  plain.nodes.push_back(path("a"));
  Mask alpha;
  alpha.id = "m2";
  alpha.mask_type = "alpha";
  // The 2 is clamped to 1 in the written table. Transfer values also change the structure: a
  // filter named after the mask is defined first, and the mask's content moves into a group that
  // uses it, one level deeper. The mask without values gets neither.
  alpha.transfer_values = {0, 0.5, 2};
  alpha.nodes.push_back(path("b"));
  page.masks = {plain, alpha};
  EXPECT_EQ(
      defs_of(svg_of(page)),
      (Lines{
          "  <defs>",
          "    <mask id=\"m1\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" "
          "style=\"mask-type:luminance\">",
          "      <path id=\"a\"" + kPathTail + "/>",
          "    </mask>",
          "    <filter id=\"m2-transfer\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" "
          "color-interpolation-filters=\"sRGB\">",
          "      <feComponentTransfer><feFuncA type=\"table\" tableValues=\"0 0.5 1\"/></feComponentTransfer>",
          "    </filter>",
          "    <mask id=\"m2\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" "
          "style=\"mask-type:alpha\">",
          "      <g filter=\"url(#m2-transfer)\">",
          "        <path id=\"b\"" + kPathTail + "/>",
          "      </g>",
          "    </mask>",
          "  </defs>",
      }));
}

TEST(PageWriterDefs, PatternTileIsNeverEmpty) {
  Page page = new_page(1, "csv", 100, 50);
  Pattern tile;
  tile.id = "t";
  tile.width = -20;
  tile.height = 0;
  page.patterns.push_back(tile);
  // The width is written by its magnitude, 20. The zero height is raised to 0.000000001, which
  // precision 5 rounds to 0; the second check uses precision 12 to make it visible.
  EXPECT_NE(line_with(svg_of(page, 5), "<pattern").find(" width=\"20\" height=\"0\" "), std::string::npos);
  EXPECT_NE(line_with(svg_of(page, 12), "<pattern").find(" height=\"0.000000001\" "), std::string::npos);
}

TEST(PageWriterNodes, ClipChainsWrapOutermostFirst) {
  Page page = new_page(1, "csv", 100, 50);
  ClipPath outer;
  outer.id = "c1";
  outer.d = "M0 0H5V5Z";
  ClipPath inner;
  inner.id = "c2";
  inner.d = "M1 1H4V4Z";
  inner.parent_id = "c1";
  page.clips = {outer, inner};
  PathNode node = path("x");
  // The node names only the inner clip; the outer one is found through parent_id. Each clip in the
  // chain gets its own group, the outermost written first, so the node sits two levels deeper and
  // is cut by both.
  node.clip_id = "c2";
  page.nodes.push_back(node);
  const std::string svg = svg_of(page);
  EXPECT_EQ(
      line_with(svg, "<clipPath id=\"c2\""),
      "    <clipPath id=\"c2\" clipPathUnits=\"userSpaceOnUse\"><path d=\"M1 1H4V4Z\" transform=\"matrix(1 0 0 1 0 "
      "0)\" clip-rule=\"nonzero\"/></clipPath>");
  EXPECT_EQ(body_of(svg), (Lines{
                              "  <g clip-path=\"url(#c1)\">",
                              "    <g clip-path=\"url(#c2)\">",
                              "      <path id=\"x\"" + kPathTail + "/>",
                              "    </g>",
                              "  </g>",
                          }));
}

TEST(PageWriterNodes, ClipChainResolution) {
  // The chain lists ids from the outermost clip to the one the node names, which is the order in
  // which the groups are opened.
  struct Case {
    const char* name;
    std::vector<ClipPath> clips;
    std::string start;
    std::vector<std::string_view> chain;
  };
  auto clip = [](std::string id, std::optional<std::string> parent) {
    ClipPath c;
    c.id = std::move(id);
    c.parent_id = std::move(parent);
    return c;
  };
  // In the second row "a" names "ghost", which no clip defines: "ghost" is still kept as the
  // outermost entry and the chain ends there. In the loop, "a" leads to "b", and "b" leads back to
  // "a", which has been seen, so the walk stops with each id once. Of clips sharing an id, the
  // last one decides, even if it has no parent.
  const Case cases[] = {
      {"unknown id is kept", {}, "nowhere", {"nowhere"}},
      {"parent missing from the map ends the chain", {clip("a", "ghost")}, "a", {"ghost", "a"}},
      {"loop of two gives each once", {clip("a", "b"), clip("b", "a")}, "a", {"b", "a"}},
      {"self loop", {clip("a", "a")}, "a", {"a"}},
      {"later duplicate replaces the earlier", {clip("a", "b"), clip("a", std::nullopt)}, "a", {"a"}},
      {"no clip names a parent", {clip("a", std::nullopt), clip("b", std::nullopt)}, "b", {"b"}},
      {"unknown id among parentless clips", {clip("a", std::nullopt)}, "zz", {"zz"}},
      {"unknown id among nested clips", {clip("a", "b")}, "zz", {"zz"}},
      {"chain ends at a parentless clip", {clip("a", "b"), clip("b", std::nullopt)}, "a", {"b", "a"}},
      {"later parent replaces an earlier none", {clip("a", std::nullopt), clip("a", "b")}, "a", {"b", "a"}},
  };
  for (const Case& c : cases) {
    const ClipParentMap map = build_clip_map(c.clips);
    // The chain holds string_views, which own no text, so the clips, the map and the start id must
    // all outlive the comparison.
    std::vector<std::string_view> chain;
    resolve_clip_chain(c.start, map, chain);
    EXPECT_EQ(chain, c.chain) << c.name;
  }

  std::vector<ClipPath> long_chain;
  // Clip c0 names c1, c1 names c2 and so on for 300 clips, which is longer than the walk allows.
  // It keeps the entries nearest the node: c0 to c255, 256 in all, and drops the outer ones.
  for (int i = 0; i < 300; ++i) long_chain.push_back(clip("c" + std::to_string(i), "c" + std::to_string(i + 1)));
  const ClipParentMap map = build_clip_map(long_chain);
  std::vector<std::string_view> chain;
  resolve_clip_chain("c0", map, chain);
  ASSERT_EQ(chain.size(), kMaxClipChain);
  EXPECT_EQ(chain.front(), "c255");
  EXPECT_EQ(chain.back(), "c0");
}

TEST(PageWriterNodes, WrapperGroup) {
  struct Case {
    const char* blend;
    const char* mask;
    bool isolation;
    const char* wrapper;  // nullptr: no wrapper
  };
  // The blend mode "normal" counts as no blend mode. A mask becomes an attribute, while blend mode
  // and isolation share one style, joined by a semicolon. The id "m&1" shows that escaping also
  // applies inside url().
  const Case cases[] = {
      {"", "", false, nullptr},
      {"normal", "", false, nullptr},
      {"multiply", "", true, "  <g style=\"mix-blend-mode:multiply;isolation:isolate\">"},
      {"", "", true, "  <g style=\"isolation:isolate\">"},
      {"", "m&1", false, "  <g mask=\"url(#m&amp;1)\">"},
      {"screen", "m", false, "  <g mask=\"url(#m)\" style=\"mix-blend-mode:screen\">"},
      {"normal", "m", false, "  <g mask=\"url(#m)\">"},
  };
  for (const Case& c : cases) {
    Page page = new_page(1, "csv", 10, 10);
    PathNode node = path("n");
    node.meta.blend_mode = c.blend;
    node.meta.mask_id = c.mask;
    node.meta.isolation = c.isolation;
    page.nodes.push_back(node);
    const Lines body = body_of(svg_of(page));
    if (c.wrapper == nullptr) {
      EXPECT_EQ(body, (Lines{"  <path id=\"n\"" + kPathTail + "/>"})) << c.blend;
    } else {
      // The wrapper takes the node's depth, so the node itself moves in by two more spaces.
      EXPECT_EQ(body, (Lines{c.wrapper, "    <path id=\"n\"" + kPathTail + "/>", "  </g>"})) << c.blend;
    }
  }
}

TEST(PageWriterNodes, TextRunContent) {
  // The expected start tag is kept in two parts because textLength and lengthAdjust, when present,
  // are written between baseline-shift and fill.
  const std::string head =
      "    <tspan xml:space=\"preserve\" font-family=\"sans-serif\" font-size=\"12\" font-weight=\"400\" "
      "font-style=\"normal\" baseline-shift=\"0\"";
  const std::string fill = " fill=\"#000000\" fill-opacity=\"1\">";
  struct Case {
    std::string text;
    std::vector<double> offsets;
    std::optional<double> advance;
    std::string line;
  };
  // Offsets are used only if there is one for each character and all are finite; then each
  // character gets a tspan of its own. Valid offsets win over a target advance, as the fifth row
  // shows. An advance of 0 or infinity is dropped, leaving the plain text.
  const Case cases[] = {
      {"abc",
       {0, 5, 10},
       std::nullopt,
       head + fill +
           "<tspan x=\"0\" y=\"0\">a</tspan><tspan x=\"5\" y=\"0\">b</tspan><tspan x=\"10\" y=\"0\">c</tspan></tspan>"},
      {"abc", {0, 5}, std::nullopt, head + fill + "abc</tspan>"},
      {"abc", {0, kNaN, 10}, std::nullopt, head + fill + "abc</tspan>"},
      {"abc", {}, 20.0, head + " textLength=\"20\" lengthAdjust=\"spacingAndGlyphs\"" + fill + "abc</tspan>"},
      {"abc",
       {0, 5, 10},
       20.0,
       head + fill +
           "<tspan x=\"0\" y=\"0\">a</tspan><tspan x=\"5\" y=\"0\">b</tspan><tspan x=\"10\" y=\"0\">c</tspan></tspan>"},
      {"abc", {}, 0.0, head + fill + "abc</tspan>"},
      {"abc", {}, kInf, head + fill + "abc</tspan>"},
      // Offsets count characters, not bytes; each character is escaped on its own.
      {"\xC3\xA9<",
       {1, 2},
       std::nullopt,
       head + fill + "<tspan x=\"1\" y=\"0\">\xC3\xA9</tspan><tspan x=\"2\" y=\"0\">&lt;</tspan></tspan>"},
      {"\xC3\xA9<", {1, 2, 3}, std::nullopt, head + fill + "\xC3\xA9&lt;</tspan>"},
      {"", {}, std::nullopt, head + fill + "</tspan>"},
  };
  for (const Case& c : cases) {
    Page page = new_page(1, "csv", 10, 10);
    TextRun r = run(c.text);
    // Replaces the builder's fill so that the expected colour is stated in this test.
    r.fill = PaintSolid{"#000000", 1};
    r.glyph_x_offsets = c.offsets;
    r.target_advance = c.advance;
    page.nodes.push_back(text("t", {r}));
    EXPECT_EQ(body_of(svg_of(page)),
              (Lines{"  <text id=\"t\" x=\"10\" y=\"20\" text-anchor=\"start\" transform=\"matrix(1 0 0 1 0 0)\" "
                     "opacity=\"1\" stroke=\"none\">",
                     c.line, "  </text>"}))
        << c.text;
  }
}

TEST(PageWriterNodes, LineFeedStaysInRunsAndIsReferencedInAttributes) {
  Page page = new_page(1, "csv", 10, 10);
  TextNode t = text("t", {run("one\ntwo")});
  // The same text goes into a run and into the label, to show the two rules side by side: element
  // text keeps a raw line feed, while an attribute needs a reference or the reader would see a
  // space.
  t.meta.alt_text = "one\ntwo";
  page.nodes.push_back(t);
  const std::string svg = svg_of(page);
  EXPECT_NE(svg.find(">one\ntwo</tspan>"), std::string::npos);
  EXPECT_NE(svg.find(" aria-label=\"one&#10;two\""), std::string::npos);
}

TEST(PageWriterNodes, StrokeAttributes) {
  Page page = new_page(1, "csv", 10, 10);
  PathNode unstroked = path("u");
  // Width and dashes are set without a stroke paint. Nothing but stroke="none" is written, so
  // these values must leave no trace.
  unstroked.stroke.width = 7;
  unstroked.stroke.dash_array = {1, 2};
  PathNode dashed = path("d");
  // The opacity of 2 is written as 1.
  dashed.stroke.paint = PaintSolid{"red", 2};
  dashed.stroke.width = 1.5;
  dashed.stroke.line_cap = LineCap::Square;
  dashed.stroke.line_join = LineJoin::Bevel;
  dashed.stroke.dash_array = {3, 1.25};
  dashed.stroke.dash_offset = -2;
  PathNode solid_line = dashed;
  solid_line.id = "s";
  // With no dash array left, the dash offset of -2, still set from the copy, is not written
  // either.
  solid_line.stroke.dash_array.clear();
  page.nodes = {unstroked, dashed, solid_line};
  const std::string svg = svg_of(page);
  EXPECT_EQ(line_with(svg, "id=\"u\""), "  <path id=\"u\"" + kPathTail + "/>");
  EXPECT_NE(line_with(svg, "id=\"d\"")
                .find(" stroke=\"red\" stroke-opacity=\"1\" stroke-width=\"1.5\" stroke-linecap=\"square\" "
                      "stroke-linejoin=\"bevel\" stroke-miterlimit=\"4\" stroke-dasharray=\"3 1.25\" "
                      "stroke-dashoffset=\"-2\"/>"),
            std::string::npos);
  EXPECT_EQ(line_with(svg, "id=\"s\"").find("dash"), std::string::npos);
}

// A path set is one group with the shared stroke shape, and a path element per item with
// its own outline and paints (opacities only when not 1). Edges of one paint stay separate
// elements: joined into one, their overlaps would be smoothed once instead of once each.
TEST(PageWriterNodes, PathSetWritesOneElementPerItem) {
  Page page = new_page(1, "simulation", 10, 10);
  PathSetNode set;
  set.id = "mesh-cells";
  set.meta.semantic_role = "simulation:mesh";
  set.line_cap = LineCap::Round;
  set.line_join = LineJoin::Round;
  // The last outline holds a "<" to show that outline text is escaped as well.
  const std::vector<std::string> outlines = {"M 0 0 L 1 0 L 1 1 Z", "M 1 1 L 2 2", "M 2 2 L 3 3", "M 3 3 L 4 4",
                                             "M 4 4 L 5 <5"};
  const std::uint32_t styles[] = {0, 1, 1, 2, 3};
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    set.d_text += outlines[i];
    // An item stores where its outline ends in the shared text, and its start is the end of the
    // item before it. The first outline is 19 characters long and the second 11, so their ends are
    // 19 and 30. Text must therefore be appended before its item is added.
    set.items.push_back({set.d_text.size(), styles[i]});
  }
  // A paint that is not set is written as "none", and without a stroke paint the width is left
  // out, as for the fourth item. Items 1 and 2 share a style and still give two elements.
  set.styles = {{PaintSolid{"#000080", 1}, PaintSolid{"#94a3b8", 1}, 0.75},
                {std::nullopt, PaintSolid{"#00ff90", 1}, 1.25},
                {std::nullopt, std::nullopt, 1},
                {PaintSolid{"red", 0.25}, PaintSolid{"#94a3b8", 0.5}, 0.75}};
  page.nodes.push_back(set);
  // A set with no items still writes its group, here with an empty id and the default stroke
  // shape.
  page.nodes.push_back(PathSetNode{});
  EXPECT_EQ(body_of(svg_of(page)),
            (Lines{"  <g id=\"mesh-cells\" transform=\"matrix(1 0 0 1 0 0)\" opacity=\"1\" "
                   "data-semantic-role=\"simulation:mesh\" fill-rule=\"nonzero\" stroke-linecap=\"round\" "
                   "stroke-linejoin=\"round\" stroke-miterlimit=\"4\">",
                   "    <path d=\"M 0 0 L 1 0 L 1 1 Z\" fill=\"#000080\" stroke=\"#94a3b8\" stroke-width=\"0.75\"/>",
                   "    <path d=\"M 1 1 L 2 2\" fill=\"none\" stroke=\"#00ff90\" stroke-width=\"1.25\"/>",
                   "    <path d=\"M 2 2 L 3 3\" fill=\"none\" stroke=\"#00ff90\" stroke-width=\"1.25\"/>",
                   "    <path d=\"M 3 3 L 4 4\" fill=\"none\" stroke=\"none\"/>",
                   "    <path d=\"M 4 4 L 5 &lt;5\" fill=\"red\" fill-opacity=\"0.25\" stroke=\"#94a3b8\" "
                   "stroke-opacity=\"0.5\" stroke-width=\"0.75\"/>",
                   "  </g>",
                   "  <g id=\"\" transform=\"matrix(1 0 0 1 0 0)\" opacity=\"1\" fill-rule=\"nonzero\" "
                   "stroke-linecap=\"butt\" stroke-linejoin=\"miter\" stroke-miterlimit=\"4\">",
                   "  </g>"}));
}

// A path set of corner lists is written exactly as the same outlines given as text, escapes
// included; corners and ends out of range are clamped rather than read.
TEST(PageWriterNodes, PathSetOfPointTextsWritesAsItsOutlineText) {
  // Runs once with outlines free of special characters and once with ones that need escaping,
  // since both forms have to escape alike.
  for (const PointOutlines* o : {&kPlainOutlines, &kEscapedOutlines}) {
    Page by_points = new_page(1, "simulation", 10, 10);
    by_points.nodes.push_back(point_set(*o));
    Page by_text = new_page(1, "simulation", 10, 10);
    by_text.nodes.push_back(text_set(*o));
    EXPECT_EQ(svg_of(by_points), svg_of(by_text));
  }
  Page page = new_page(1, "simulation", 10, 10);
  page.nodes.push_back(point_set(kPlainOutlines));
  EXPECT_EQ(line_with(svg_of(page), "<path"),
            "    <path d=\"M 0 0 L 10.5 0 L 10.5 7.25 Z\" fill=\"#000080\" stroke=\"#94a3b8\" stroke-width=\"0.75\"/>");
  PathSetNode broken = point_set(kPlainOutlines);
  // Corner 1 now names point 99, which does not exist, so its text is empty and two blanks meet
  // after the first "L".
  broken.points->corners[1] = 99;
  // This end is clamped to the end of the point text, so point 2 also takes in the text after it.
  // That is why "10.5 7.25" runs on into "-3 2" in the expected line.
  broken.points->ends[2] = 1000;
  // The item's end lies past the last corner and no corners are left for it, so only its closing "
  // Z" is written.
  broken.items.push_back({12345, 0, true});
  page.nodes = {broken};
  const std::vector<std::string> body = body_of(svg_of(page));
  // Six lines are the group's two tags and four paths: the three outlines of the set and the item
  // added above.
  ASSERT_EQ(body.size(), 6u);
  EXPECT_EQ(body[1],
            "    <path d=\"M 0 0 L  L 10.5 7.25-3 2 Z\" fill=\"#000080\" stroke=\"#94a3b8\" stroke-width=\"0.75\"/>");
  EXPECT_EQ(body[4], "    <path d=\" Z\" fill=\"#000080\" stroke=\"#94a3b8\" stroke-width=\"0.75\"/>");
}

// A path set written as path nodes gives the file of the group of path nodes it stands for,
// in either form of its outlines, escapes included.
TEST(PageWriterNodes, PathSetAsPathNodesWritesAsTheGroupOfPathNodes) {
  for (const PointOutlines* o : {&kPlainOutlines, &kEscapedOutlines}) {
    // Builds the same set once from corner lists and once from outline text; both must match the
    // file of the equivalent path nodes.
    for (const bool points : {true, false}) {
      const PathSetNode set = path_nodes_set(*o, points);
      Page by_set = new_page(1, "obj", 10, 10);
      by_set.nodes.push_back(set);
      Page by_nodes = new_page(1, "obj", 10, 10);
      by_nodes.nodes.push_back(path_nodes_of(set, *o));
      EXPECT_EQ(svg_of(by_set), svg_of(by_nodes));
    }
  }
}

// A set with an item path gives the file of the path nodes it stands for, in a group or in
// its own place, with each item's style and position where it asks for them; the page's
// node count counts an ungrouped set as its items, top level or inside a group.
TEST(PageWriterNodes, PathSetOfAnItemPathWritesAsItsPathNodes) {
  for (const PointOutlines* o : {&kPlainOutlines, &kEscapedOutlines}) {
    // The second id contains characters that must be escaped, so the ids made for the items are
    // checked for escaping too.
    for (const std::string id : {"face_", "f<\"&"}) {
      // The three low bits switch the three options independently, so 0 to 7 covers each
      // combination; 5, for instance, turns on the first and the third.
      for (const int flags : {0, 1, 2, 3, 4, 5, 6, 7}) {
        const PathSetNode set = item_path_set(*o, id, flags & 1, flags & 2, flags & 4);
        auto [set_nodes, path_nodes] = item_path_lists(set, *o);
        Page by_set = new_page(1, "3mf-model", 10, 10);
        Page by_nodes = new_page(1, "3mf-model", 10, 10);
        // These are copies, because both lists are needed again below, where they are moved into a
        // group.
        by_set.nodes = set_nodes;
        by_nodes.nodes = path_nodes;
        // Written with metadata, so the node count inside it has to agree as well as the elements.
        EXPECT_EQ(svg_of(by_set, 5, true), svg_of(by_nodes, 5, true)) << id << ' ' << flags;
        EXPECT_EQ(node_list_count(by_set.nodes), by_nodes.nodes.size());
        by_set.nodes = {group("outer", std::move(set_nodes))};
        by_nodes.nodes = {group("outer", std::move(path_nodes))};
        EXPECT_EQ(svg_of(by_set), svg_of(by_nodes)) << id << ' ' << flags;
      }
    }
  }
  // An ungrouped set counts as its items, so with none left it adds nothing, and only the path
  // after it is counted.
  PathSetNode empty = item_path_set(kPlainOutlines, "face_", true, true, true);
  empty.items.clear();
  Page page = new_page(1, "3mf-model", 10, 10);
  page.nodes = {empty, path("after")};
  EXPECT_EQ(node_list_count(page.nodes), 1u);
  EXPECT_NE(svg_of(page, 5, true).find("\"nodes\":1,"), std::string::npos);
}

// A glyph run: the page's glyph outlines once among the definitions, and a group of the
// path attributes with a use element per glyph: moved by x (and y when it has one), or placed
// by a matrix when scaled; an index that names no outline draws nothing. In a pattern tile
// and in a clip chain it writes the same way.
TEST(PageWriterNodes, GlyphRunWritesOneUseAGlyphOfTheOutlinesDefinedOnce) {
  Page page = new_page(1, "pdf", 100, 50);
  // The second id needs escaping both where the outline is defined and in each href that points to
  // it.
  page.glyphs = {{"g-1", "M 0 0 L 1 0 Z"}, {"g-<2>", "M 0 0 L 0 1 Z"}};
  GlyphRunNode glyphs;
  glyphs.id = "run";
  // Each glyph is x, y, scale and index. The second is at y 0 with scale 1 and gets x alone; the
  // third adds y; the fourth has scale 0.5 and gets the matrix 0.5 0 0 0.5 2 0.1. The last has
  // index 2 while the page has outlines 0 and 1, so it writes no element.
  glyphs.glyphs = {{0, 0, 1, 0}, {0.6, 0, 1, 1}, {1.2, -0.25, 1, 0}, {2, 0.1, 0.5, 1}, {3, 0, 1, 2}};
  glyphs.fill = PaintSolid{"#000000", 1};
  glyphs.transform = {20, 0, 0, -20, 10, 60};
  // No clip with this id is on the page, yet the clip group is still written around the run.
  glyphs.clip_id = "c";
  glyphs.meta.kind = "text-outline";
  glyphs.meta.alt_text = "AB";
  page.nodes.push_back(glyphs);
  Pattern tile;
  tile.id = "p";
  tile.width = 10;
  tile.height = 10;
  GlyphRunNode in_tile = glyphs;
  in_tile.id = "tile-run";
  in_tile.glyphs = {{0, 0, 1, 1}};
  // Without a clip, the run in the tile is written directly under the pattern, with no group
  // around it.
  in_tile.clip_id.reset();
  tile.nodes.push_back(in_tile);
  page.patterns.push_back(tile);
  const std::string svg = svg_of(page);
  EXPECT_EQ(
      defs_of(svg),
      (Lines{
          "  <defs>",
          "    <path id=\"g-1\" d=\"M 0 0 L 1 0 Z\"/>",
          "    <path id=\"g-&lt;2&gt;\" d=\"M 0 0 L 0 1 Z\"/>",
          "    <pattern id=\"p\" patternUnits=\"userSpaceOnUse\" patternContentUnits=\"userSpaceOnUse\" x=\"0\" "
          "y=\"0\" width=\"10\" height=\"10\" patternTransform=\"matrix(1 0 0 1 0 0)\">",
          "      <g id=\"tile-run\" fill-rule=\"nonzero\" transform=\"matrix(20 0 0 -20 10 60)\" fill=\"#000000\" "
          "fill-opacity=\"1\" stroke=\"none\" data-content-kind=\"text-outline\" aria-label=\"AB\">",
          "        <use href=\"#g-&lt;2&gt;\" x=\"0\"/>",
          "      </g>",
          "    </pattern>",
          "  </defs>",
      }));
  EXPECT_EQ(body_of(svg),
            (Lines{
                "  <g clip-path=\"url(#c)\">",
                "    <g id=\"run\" fill-rule=\"nonzero\" transform=\"matrix(20 0 0 -20 10 60)\" fill=\"#000000\" "
                "fill-opacity=\"1\" stroke=\"none\" data-content-kind=\"text-outline\" aria-label=\"AB\">",
                "      <use href=\"#g-1\" x=\"0\"/>",
                "      <use href=\"#g-&lt;2&gt;\" x=\"0.6\"/>",
                "      <use href=\"#g-1\" x=\"1.2\" y=\"-0.25\"/>",
                "      <use href=\"#g-&lt;2&gt;\" transform=\"matrix(0.5 0 0 0.5 2 0.1)\"/>",
                "    </g>",
                "  </g>",
            }));
  // A glyph run is one node however many glyphs it holds, unlike an ungrouped path set.
  EXPECT_EQ(node_list_count(page.nodes), 1u);
  // Its paints take gradients in the order of a path's: fill, then stroke.
  Page painted = new_page(1, "pdf", 10, 10);
  painted.glyphs = page.glyphs;
  GlyphRunNode shaded = glyphs;
  // The clip is dropped here, so this page holds just the run and its two gradients.
  shaded.clip_id.reset();
  shaded.fill = linear(0, 0, 1, 0);
  shaded.stroke.paint = radial();
  painted.nodes = {shaded};
  const std::string shaded_svg = svg_of(painted);
  EXPECT_NE(line_with(shaded_svg, "id=\"run\"").find("fill=\"url(#gradient-1)\" stroke=\"url(#gradient-2)\""),
            std::string::npos);
  EXPECT_NE(line_with(shaded_svg, "id=\"gradient-2\"").find("<radialGradient"), std::string::npos);
}

TEST(PageWriterNodes, GradientReferencesFollowDefinitionOrder) {
  Page page = new_page(1, "csv", 10, 10);
  // Numbers follow the walk through the page: the path's fill takes 1 and its stroke 2. The text's
  // stroke takes 3 before its runs take 4 and 5, because the start tag of the text is written
  // ahead of them. If the definitions were collected in another order, the references would point
  // to the wrong gradients.
  PathNode both = path("both");
  both.fill = linear(0, 0, 1, 0);
  both.stroke.paint = radial();
  TextRun r1 = run("x");
  r1.fill = radial();
  TextRun r2 = run("y");
  r2.fill = linear(0, 0, 0, 1);
  TextNode t = text("t", {r1, r2});
  t.stroke.paint = linear(1, 1, 2, 2);
  page.nodes = {group("g", {both}), t};
  const std::string svg = svg_of(page);
  EXPECT_NE(line_with(svg, "id=\"both\"").find("fill=\"url(#gradient-1)\" stroke=\"url(#gradient-2)\""),
            std::string::npos);
  EXPECT_NE(line_with(svg, "<text").find("stroke=\"url(#gradient-3)\""), std::string::npos);
  EXPECT_NE(line_with(svg, ">x</tspan>").find("fill=\"url(#gradient-4)\""), std::string::npos);
  EXPECT_NE(line_with(svg, ">y</tspan>").find("fill=\"url(#gradient-5)\""), std::string::npos);
  // The definitions, in the same order: linear, radial, linear (text stroke), radial, linear.
  EXPECT_NE(line_with(svg, "id=\"gradient-1\"").find("<linearGradient"), std::string::npos);
  EXPECT_NE(line_with(svg, "id=\"gradient-2\"").find("<radialGradient"), std::string::npos);
  EXPECT_NE(line_with(svg, "id=\"gradient-3\"").find("x1=\"1\" y1=\"1\""), std::string::npos);
  EXPECT_NE(line_with(svg, "id=\"gradient-4\"").find("<radialGradient"), std::string::npos);
  EXPECT_NE(line_with(svg, "id=\"gradient-5\"").find("y2=\"1\""), std::string::npos);
  // Each use gets its own definition, even though radial() is called twice with the same result.
  EXPECT_EQ(count_of(svg, "Gradient id="), 5u);
}

TEST(PageWriterEffects, GlowOnlyFilter) {
  Page page = new_page(1, "csv", 612, 792);
  PathNode n = path("n");
  // The filter region is the page grown on each side by three times the radius plus 1, here 13.
  // That gives a width of 612 + 26 = 638 and a height of 792 + 26 = 818. The blur deviation is
  // half the radius.
  n.meta.glow = Glow{"#FFD700", 0.75, 4};
  page.nodes.push_back(n);
  const std::string svg = svg_of(page);
  EXPECT_EQ(defs_of(svg),
            (Lines{
                "  <defs>",
                "    <filter id=\"glow-n\" filterUnits=\"userSpaceOnUse\" primitiveUnits=\"userSpaceOnUse\" x=\"-13\" "
                "y=\"-13\" width=\"638\" height=\"818\" color-interpolation-filters=\"sRGB\">",
                "      <feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"2\" result=\"glow-blur\"/>",
                "      <feFlood flood-color=\"#FFD700\" flood-opacity=\"0.75\" result=\"glow-color\"/>",
                "      <feComposite in=\"glow-color\" in2=\"glow-blur\" operator=\"in\" result=\"glow\"/>",
                "      <feMerge><feMergeNode in=\"glow\"/><feMergeNode in=\"SourceGraphic\"/></feMerge>",
                "    </filter>",
                "  </defs>",
            }));
  EXPECT_EQ(body_of(svg), (Lines{"  <path id=\"n\"" + kPathTail + " filter=\"url(#glow-n)\"/>"}));
}

TEST(PageWriterEffects, ShadowWithGrayscale) {
  Page page = new_page(1, "csv", 612, 792);
  PathNode n = path("s");
  // The fields are colour, opacity, blur, distance and direction. The margin is 3 * 10 + 5 + 1 =
  // 36, and the blur deviation is 5. Direction 90 points down the page, so the offset is dx 0 and
  // dy 5.
  n.meta.outer_shadow = OuterShadow{"#000000", 0.5, 10, 5, 90};
  // The image effect runs first, and its result replaces the source graphic, both as input to the
  // shadow's blur and in the final merge. Using the original graphic in the merge would bring the
  // colours back.
  n.meta.image_effects.emplace_back(std::in_place_type<EffectGrayscale>);
  page.nodes.push_back(n);
  const std::string svg = svg_of(page);
  EXPECT_EQ(
      defs_of(svg),
      (Lines{
          "  <defs>",
          "    <filter id=\"drawingml-effects-s\" filterUnits=\"userSpaceOnUse\" primitiveUnits=\"userSpaceOnUse\" "
          "x=\"-36\" y=\"-36\" width=\"684\" height=\"864\" color-interpolation-filters=\"sRGB\">",
          "      <feColorMatrix in=\"SourceGraphic\" type=\"matrix\" values=\"0.2126 0.7152 0.0722 0 0 0.2126 "
          "0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 0 0 0 1 0\" result=\"image-effect-1\"/>",
          "      <feGaussianBlur in=\"image-effect-1\" stdDeviation=\"5\" result=\"shadow-blur\"/>",
          "      <feOffset in=\"shadow-blur\" dx=\"0\" dy=\"5\" result=\"shadow-offset\"/>",
          "      <feFlood flood-color=\"#000000\" flood-opacity=\"0.5\" result=\"shadow-color\"/>",
          "      <feComposite in=\"shadow-color\" in2=\"shadow-offset\" operator=\"in\" result=\"shadow\"/>",
          "      <feMerge><feMergeNode in=\"shadow\"/><feMergeNode in=\"image-effect-1\"/></feMerge>",
          "    </filter>",
          "  </defs>",
      }));
  EXPECT_NE(line_with(svg, "<path").find(" filter=\"url(#drawingml-effects-s)\""), std::string::npos);
}

TEST(PageWriterEffects, ShadowValuesAreClamped) {
  Page page = new_page(1, "csv", 100, 100);
  PathNode n = path("c");
  // Opacity 3 becomes 1, blur 1000 becomes 512 and distance -3 becomes 0. The deviation is then
  // 256, and the region is 100 + 2 * 1537 = 3174 wide.
  n.meta.outer_shadow = OuterShadow{"#000000", 3, 1000, -3, 0};
  page.nodes.push_back(n);
  const std::string svg = svg_of(page);
  // m = 3 * 512 + 0 + 1.
  EXPECT_NE(line_with(svg, "<filter").find(" x=\"-1537\" y=\"-1537\" width=\"3174\" height=\"3174\" "),
            std::string::npos);
  EXPECT_NE(line_with(svg, "<feGaussianBlur").find(" stdDeviation=\"256\" "), std::string::npos);
  EXPECT_NE(line_with(svg, "<feOffset").find(" dx=\"0\" dy=\"0\" "), std::string::npos);
  EXPECT_NE(line_with(svg, "<feFlood").find(" flood-opacity=\"1\" "), std::string::npos);
}

TEST(PageWriterEffects, OneFilterPerIdInDocumentOrder) {
  Page page = new_page(1, "csv", 10, 10);
  PathNode a = path("dup");
  a.meta.glow = Glow{"red", 1, 1};
  PathNode b = a;
  // The copy keeps the id but asks for a much larger glow, whose margin would be 151. This makes
  // it visible which of the two nodes defined the shared filter.
  b.meta.glow->radius = 50;
  GroupNode g = group("g", {b, path("plain")});
  g.meta.outer_shadow = OuterShadow{"black", 1, 1, 1, 0};
  page.nodes = {a, g};
  const std::string svg = svg_of(page);
  // Three nodes have effects but only two distinct filter ids result, while both nodes named "dup"
  // refer to the same filter.
  EXPECT_EQ(count_of(svg, "<filter "), 2u);
  EXPECT_EQ(count_of(svg, "filter=\"url(#glow-dup)\""), 2u);
  EXPECT_LT(svg.find("<filter id=\"glow-dup\""), svg.find("<filter id=\"outer-shadow-g\""));
  // The first node with the id decides: radius 1 gives the margin 4.
  EXPECT_NE(line_with(svg, "<filter id=\"glow-dup\"").find(" x=\"-4\" "), std::string::npos);
}

TEST(PageWriterEffects, HexColours) {
  // Each pair of hex digits is divided by 255, so "80" gives 128 / 255. Upper and lower case are
  // accepted, and so is a doubled hash.
  EXPECT_EQ(parse_hex_rgb("#00ff80"), (std::array<double, 3>{0, 1, 128 / 255.0}));
  EXPECT_EQ(parse_hex_rgb("##FF0000"), (std::array<double, 3>{1, 0, 0}));
  // Rejected are a colour name, the wrong number of digits, a character that is not hex and blanks
  // between the pairs.
  for (const char* bad : {"red", "", "#", "#00ff8", "#00ff8g", "#0000000", "00 ff 80"}) {
    EXPECT_FALSE(parse_hex_rgb(bad).has_value()) << bad;
  }
}

TEST(PageWriterEffects, DuotoneFallsBackToBlackAndWhite) {
  std::string text;
  StringTarget target(text);
  OutBuffer out(target, 64);
  // The return value names the last result, which is what a following filter step takes as its
  // input. Each duotone writes two elements, one making the picture grey and one mapping grey to
  // colours.
  const std::string last =
      write_image_effect_filter(out, {EffectDuotone{"red", "#80FF00"}, EffectDuotone{"#FF0000", "bad"}}, 5);
  // Text may still wait in the buffer, so it has to be flushed before it is read.
  ASSERT_TRUE(out.flush().ok());
  EXPECT_EQ(last, "image-effect-2");
  const Lines lines = lines_of(text);
  ASSERT_EQ(lines.size(), 4u);
  // The slope is the light colour minus the dark one and the intercept is the dark one. "red" does
  // not parse, so black stands in for it, and the light red channel of 0x80 gives 128 / 255 =
  // 0.5019608.
  EXPECT_EQ(lines[1],
            "      <feComponentTransfer in=\"image-effect-1-gray\" result=\"image-effect-1\"><feFuncR type=\"linear\" "
            "slope=\"0.5019608\" intercept=\"0\"/><feFuncG type=\"linear\" slope=\"1\" intercept=\"0\"/><feFuncB "
            "type=\"linear\" slope=\"0\" intercept=\"0\"/></feComponentTransfer>");
  // The second effect starts from the result of the first, not from the source graphic.
  EXPECT_EQ(lines[2].substr(0, 40), "      <feColorMatrix in=\"image-effect-1\"");
  // The light colour falls back to white here. Red is 1 in both colours, giving slope 0 and
  // intercept 1, while green runs from 0 to 1.
  EXPECT_NE(lines[3].find("<feFuncR type=\"linear\" slope=\"0\" intercept=\"1\"/><feFuncG type=\"linear\" slope=\"1\" "
                          "intercept=\"0\"/>"),
            std::string::npos);
}

TEST(PageWriterSafety, NonFiniteValuesNeverShow) {
  Page page = new_page(1, "csv", kNaN, kInf);
  PathNode p = path("p");
  // The small negative value rounds to zero at this precision and must lose its sign, just like
  // the -0.0 beside it.
  p.transform = {kNaN, -0.0, kInf, -kInf, -1e-9, 1};
  p.fill = PaintSolid{"red", kNaN};
  p.stroke.paint = PaintSolid{"blue", -kInf};
  p.stroke.width = kInf;
  p.stroke.miter_limit = kNaN;
  p.stroke.dash_array = {kNaN, -0.0};
  p.stroke.dash_offset = -kInf;
  p.meta.outer_shadow = OuterShadow{"black", kNaN, kNaN, kNaN, kNaN};
  p.meta.glow = Glow{"red", kNaN, kNaN};
  p.meta.image_effects = {EffectLuminance{kNaN, kNaN}, EffectColorChange{"a", "b", kNaN}};
  PaintRadialGradient g;
  g.fx = kNaN;
  g.radius = kInf;
  g.transform = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  g.stops = {{kNaN, "c", kNaN}};
  TextRun r = run("ab");
  r.fill = g;
  r.font_size = kNaN;
  r.baseline_shift = -0.0;
  r.glyph_x_offsets = {kInf, 1};
  r.target_advance = kNaN;
  TextNode t = text("t", {r}, kNaN, -kInf);
  t.opacity = kNaN;
  ImageNode img;
  img.x = kNaN;
  img.width = -0.0;
  img.opacity = kNaN;
  Pattern tile;
  tile.id = "tile";
  tile.x = kNaN;
  tile.width = kNaN;
  tile.transform = {kInf, 0, 0, kNaN, 0, 0};
  Mask mask;
  mask.id = "m";
  mask.transfer_values = {kNaN, -kInf, kInf};
  page.patterns.push_back(tile);
  page.masks.push_back(mask);
  page.nodes = {p, t, img};
  const std::string svg = svg_of(page);
  // Any spelling of NaN or infinity as a word of its own ("luminance" is fine).
  EXPECT_FALSE(std::regex_search(svg, std::regex("(^|[^a-z])-?(nan|inf)", std::regex::icase))) << svg;
  // Looks for a negative zero: "-0" at the end or followed by something other than a digit or a
  // point. A value such as -0.25 does not match.
  EXPECT_FALSE(std::regex_search(svg, std::regex("-0([^.0-9]|$)"))) << svg;
  // A NaN glow radius and shadow blur act as none: the margin is 1, not NaN.
  EXPECT_NE(line_with(svg, "<filter id=\"drawingml-effects-p\"").find(" x=\"-1\" y=\"-1\" "), std::string::npos);
  // NaN and minus infinity become 0, and infinity becomes 1, the nearest end of the range.
  EXPECT_NE(line_with(svg, "tableValues").find("tableValues=\"0 0 1\""), std::string::npos);
}

TEST(PageWriterSafety, IllFormedTextBecomesReplacementCharacters) {
  Page page = new_page(1, "bad\xFF", 10, 10);
  // C3 opens a two-byte sequence but "(" cannot continue it, so C3 is replaced and "(" is kept.
  // The control character and U+FFFE are well formed but not allowed in XML 1.0, and they are left
  // out instead of replaced.
  page.title = std::string("t\xC3\x28\x01\xEF\xBF\xBE", 7);
  // These three bytes would encode a surrogate, which UTF-8 forbids. Each byte is replaced
  // separately, hence three replacement characters.
  PathNode p = path("id\xED\xA0\x80");
  p.meta.alt_text = "\xF8";
  page.nodes.push_back(p);
  const std::string svg = svg_of(page);
  EXPECT_NE(svg.find("data-source-format=\"bad\xEF\xBF\xBD\""), std::string::npos);
  EXPECT_NE(svg.find("<title>t\xEF\xBF\xBD(</title>"), std::string::npos);
  EXPECT_NE(svg.find("id=\"id\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos);
  EXPECT_NE(svg.find("aria-label=\"\xEF\xBF\xBD\""), std::string::npos);
}

// Refuses each write with the same I/O error, so a test can follow that error through the buffer
// and the page writer.
class FailingTarget final : public ByteTarget {
 public:
  Status write_all(const char*, std::size_t) override {
    return ConvertError::io("No space left on device (os error 28)", 28);
  }
};

TEST(PageWriterLimits, WriteFailureIsReturned) {
  Page page = new_page(1, "csv", 10, 10);
  for (int i = 0; i < 50; ++i) page.nodes.push_back(group("g", {path("p" + std::to_string(i))}));
  FailingTarget target;
  // A buffer this small cannot hold the fifty groups, so the target is reached while the page is
  // still being written.
  OutBuffer out(target, 16);
  const Status status = write_page_svg(out, page, 5, true);
  ASSERT_FALSE(status.ok());
  // Both the kind and the system error number must arrive as the target gave them, so a caller can
  // tell what went wrong.
  EXPECT_EQ(status.error().kind, ErrorKind::Io);
  EXPECT_EQ(status.error().os_errno, 28);
}

TEST(PageWriterLimits, NestingAtTheLimitIsWritten) {
  Page page = new_page(1, "csv", 10, 10);
  page.nodes.push_back(nested_groups(kMaxNodeNesting));
  const std::string svg = svg_of(page);
  // Counts the opening tags to show that no level was left out. The leaf is then at depth 4097, so
  // its line starts with 8194 spaces.
  EXPECT_EQ(count_of(svg, "<g id=\"g\""), kMaxNodeNesting);
  // The leaf is inside 4096 groups written from depth 1.
  const std::string leaf_line =
      "\n" + std::string(2 * (kMaxNodeNesting + 1), ' ') + "<path id=\"leaf\"" + kPathTail + "/>\n";
  EXPECT_NE(svg.find(leaf_line), std::string::npos);
}

TEST(PageWriterLimits, DeeperNestingIsRefusedBeforeWriting) {
  // Written with a valid target, so the nesting is the only reason to fail. The zero byte count
  // shows that the depth is checked before any output, which leaves no partial page behind.
  auto refused = [](const Page& page) {
    std::string text;
    StringTarget target(text);
    OutBuffer out(target, 65536);
    const Status status = write_page_svg(out, page, 5, true);
    EXPECT_FALSE(status.ok());
    if (!status.ok()) {
      EXPECT_EQ(status.error().kind, ErrorKind::LimitExceeded);
      EXPECT_EQ(status.error().message, "page node nesting exceeds 4096 levels");
    }
    EXPECT_EQ(out.written(), 0u);
  };
  Page in_nodes = new_page(1, "csv", 10, 10);
  in_nodes.nodes.push_back(nested_groups(kMaxNodeNesting + 1));
  refused(in_nodes);

  Page in_mask = new_page(1, "csv", 10, 10);
  // Masks and patterns hold node trees of their own, so the check has to cover them as well as the
  // page's nodes.
  in_mask.masks.push_back(Mask{"m", "alpha", {nested_groups(kMaxNodeNesting + 1)}, {}});
  refused(in_mask);

  Page in_pattern = new_page(1, "csv", 10, 10);
  Pattern tile;
  tile.nodes.push_back(nested_groups(kMaxNodeNesting + 1));
  in_pattern.patterns.push_back(std::move(tile));
  refused(in_pattern);
}

TEST(PageWriterLimits, NodeWriterAloneEnforcesTheLimit) {
  const ClipParentMap clips;
  std::uint64_t refs = 0;
  std::string text;
  StringTarget target(text);
  OutBuffer out(target, 65536);
  // Called without the page writer's check in front, so the node writer has to count the levels
  // itself. Exactly the limit is accepted, and one level more gives the same message.
  EXPECT_TRUE(write_svg_node(out, nested_groups(kMaxNodeNesting), 0, refs, 5, clips).ok());
  const Status status = write_svg_node(out, nested_groups(kMaxNodeNesting + 1), 0, refs, 5, clips);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, kNodeNestingMessage);
}

// Deep enough that a recursive walk, writer or destructor would exhaust the stack.
constexpr std::size_t kVeryDeep = 150000;

TEST(PageWriterLimits, VeryDeepTreesAreWalkedAndRefusedWithoutRecursion) {
  PathNode leaf = path("leaf");
  // The gradient and the glow sit on the leaf, so both searches must go through all 150000 levels
  // before they can answer yes.
  leaf.stroke.paint = linear(0, 0, 1, 1);
  leaf.meta.glow = Glow{};
  Page page = new_page(1, "csv", 10, 10);
  page.nodes.push_back(nested_groups(kVeryDeep, leaf));
  EXPECT_TRUE(node_uses_gradient(page.nodes[0]));
  EXPECT_TRUE(node_has_effects(page.nodes[0]));
  // The depth is far over the limit of 4096, so the page is refused, and even the depth check must
  // get by without recursion.
  const Result<std::string> svg = page_svg_string(page, 5, true);
  ASSERT_FALSE(svg.ok());
  EXPECT_EQ(svg.error().message, kNodeNestingMessage);

  // Without gradient or effect there is nothing to stop the searches early, so they visit the
  // whole tree and answer no.
  const Node plain = nested_groups(kVeryDeep);
  EXPECT_FALSE(node_uses_gradient(plain));
  EXPECT_FALSE(node_has_effects(plain));
  // Both trees are dropped at the end of the test, which must not recurse either.
}

}  // namespace
}  // namespace lq
