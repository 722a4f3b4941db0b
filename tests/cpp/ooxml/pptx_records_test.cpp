// The presentation reader's records and passes that Python does not see directly: list-level
// names, line breaking, placeholder maps and master text styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Names count from 1 and the result from 0. Level 0 is refused, as subtracting 1 would wrap an
// unsigned value. The 20-digit number is too large for 64 bits and must be refused, not cut down
// to some valid level.
TEST(ListLevelName, LevelsAndRefusals) {
  EXPECT_EQ(parse_list_level_name("lvl1pPr"), 0u);
  EXPECT_EQ(parse_list_level_name("lvl9pPr"), 8u);
  EXPECT_EQ(parse_list_level_name("lvl10pPr"), 9u);
  // A plus sign before the number is accepted, but a minus sign or a plus without digits is not.
  EXPECT_EQ(parse_list_level_name("lvl+3pPr"), 2u);
  for (const char* bad :
       {"lvl0pPr", "lvlpPr", "lvl-1pPr", "lvl1pPrx", "lvl1ppr", "lvl+pPr", "lvl99999999999999999999pPr"}) {
    EXPECT_FALSE(parse_list_level_name(bad)) << bad;
  }
}

TextRun run(std::string text, double size = 10) {
  TextRun r;
  r.text = std::move(text);
  r.font_size = size;
  return r;
}

// Joins the runs of each line, so that tests can compare the breaks without regard to how the text
// is divided into runs.
std::vector<std::string> line_texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    std::string s;
    for (const auto& r : l.runs) s += r.text;
    out.push_back(s);
  }
  return out;
}

TEST(BreakTextLines, WrapsAtSpacesAndCutsLongWords) {
  // A run naming no family measures at the standard sans-serif face: "aaaa" is
  // 4 * 0.556 * 10 = 22.24 wide, ten letters 55.6.
  EXPECT_EQ(line_texts(break_text_lines({run("aaaa   aaaa")}, 30)), (std::vector<std::string>{"aaaa", "aaaa"}));
  const auto joined = break_text_lines({run("aaaa aaaa")}, 60);
  ASSERT_EQ(joined.size(), 1u);
  // One run goes in and one comes out: pieces of the same style are joined again after the words
  // were measured.
  EXPECT_EQ(joined[0].runs.size(), 1u);
  // A word without spaces is cut where the width ends: ten letters take 55.6 and an eleventh would
  // make 61.16, so 40 letters fill four lines.
  EXPECT_EQ(line_texts(break_text_lines({run(std::string(40, 'a'))}, 60)),
            (std::vector<std::string>(4, std::string(10, 'a'))));
  // Each newline ends a line, so two in a row leave an empty one between them. Spaces at the end
  // of the text are dropped.
  EXPECT_EQ(line_texts(break_text_lines({run("a\n\nb  ")}, 100)), (std::vector<std::string>{"a", "", "b"}));
  // Even without runs there is one line, so a caller may look at the first without a check.
  EXPECT_EQ(break_text_lines({}, 10).size(), 1u);
  TextRun bold = run(" b");
  bold.bold = true;
  const auto styled = break_text_lines({run("a"), bold}, 100);
  // The change to bold keeps the runs apart, and the space that opens the second run must survive,
  // or the words would join.
  ASSERT_EQ(styled[0].runs.size(), 2u);
  EXPECT_EQ(styled[0].runs[1].text, " b");
}

// The master is read first and its map is passed to the layout's read, which starts from those
// entries. One placeholder is stored under its type and under its index, so a slide can find it by
// either.
TEST(PlaceholderMap, TypedEntriesKeepTheFirstGeometry) {
  const std::string master =
      "<p:sldMaster><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"dt\" idx=\"10\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm>"
      "<a:off x=\"12700\" y=\"25400\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm></p:spPr></p:sp>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm rot=\"60000\">"
      "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"254000\" cy=\"127000\"/></a:xfrm><a:prstGeom/></p:spPr>"
      "<p:txBody><a:bodyPr anchor=\"b\"/></p:txBody></p:sp></p:sldMaster>";
  auto m = read_placeholder_map(bytes(master), {}, 1000);
  ASSERT_TRUE(m.ok());
  // Positions are converted from EMU to points: 12700 / 12700 = 1. The entry under the index comes
  // from the same shape, with 25400 giving 2.
  EXPECT_EQ(m->at("type:dt").x, 1);
  EXPECT_EQ(m->at("idx:10").y, 2);
  // A prstGeom element without a name counts as a rectangle.
  EXPECT_EQ(m->at("type:title").prst, "rect");
  EXPECT_EQ(m->at("type:title").anchor, "b");
  // Rotation is converted to degrees, and 60000 units make one.
  EXPECT_EQ(m->at("type:title").rot, 1);
  const std::string layout =
      "<p:sldLayout><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"dt\" idx=\"11\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm>"
      "<a:off x=\"127000\" y=\"127000\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm></p:spPr></p:sp>"
      "<p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr anchor=\"t\"/>"
      "</p:txBody></p:sp></p:sldLayout>";
  auto l = read_placeholder_map(bytes(layout), *m, 1000);
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->at("type:dt").x, 1);       // the master's, copied first
  EXPECT_EQ(l->at("idx:11").x, 10);       // the layout's own
  EXPECT_EQ(l->at("type:title").cx, 20);  // inherited whole, anchor included
  EXPECT_EQ(l->at("type:title").anchor, "b");
  // Five events end within the first shape. The result is an error and not a map with the entries
  // read so far.
  auto over = read_placeholder_map(bytes(layout), *m, 5);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "PPTX placeholder geometry event limit exceeded");

  SlideShape shape;
  // No entry has this index, so the lookup falls back to the type and finds the title.
  shape.placeholder_key = "idx:99";
  shape.placeholder_type = "title";
  shape.has_transform = true;
  // Only the missing side is taken from the placeholder. The width of 0 becomes 254000 / 12700 =
  // 20, while the height of 5 is the slide's own and stays.
  shape.width = 0;
  shape.height = 5;
  inherit_placeholder_geometry(shape, *l);
  EXPECT_EQ(shape.width, 20);
  EXPECT_EQ(shape.height, 5);
  EXPECT_EQ(shape.preset_geometry, "rect");
  SlideShape body;
  body.placeholder_key = "idx:42";
  body.placeholder_type = "body";
  inherit_placeholder_geometry(body, *l);
  // Neither the index nor the type is in the map, so the shape is left as it was.
  EXPECT_EQ(body.width, 0);
}

// The styles are read from txStyles into lists whose index is the level less one. Sizes are
// hundredths of a point, so 4400 is 44, and margins are EMU, so 127000 is 10 points.
TEST(MasterTextStyles, ListsLevelsAndLookups) {
  const std::string master =
      "<p:sldMaster><p:cSld><p:spTree><p:sp><p:txBody><a:lstStyle><a:lvl1pPr><a:defRPr sz=\"1000\"/></a:lvl1pPr>"
      "</a:lstStyle></p:txBody></p:sp></p:spTree></p:cSld><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"just\">"
      "<a:defRPr sz=\"4400\" b=\"1\"><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/><a:cs "
      "typeface=\"+mn-cs\"/>"
      "</a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl3pPr marL=\"127000\" algn=\"r\"><a:buChar char=\"-\"/>"
      "<a:defRPr sz=\"x\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:defRPr></a:lvl3pPr>"
      "<a:lvl4pPr algn=\"ctr\"/></p:bodyStyle></p:txStyles></p:sldMaster>";
  auto styles = read_master_text_styles(bytes(master), dml::default_theme(), 1000);
  ASSERT_TRUE(styles.ok());
  ASSERT_EQ(styles->title.size(), 1u);
  // The Latin theme reference names the theme's minor font; the East Asian and complex-script
  // ones after it do not replace it.
  EXPECT_EQ(styles->title[0].typeface, "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif");
  EXPECT_EQ(styles->title[0].size, 44);
  EXPECT_TRUE(styles->title[0].bold);
  // Justified text has no alignment of its own here and is set to the left.
  EXPECT_EQ(styles->title[0].alignment, ParaAlignment::Left);
  // The source names only levels 3 and 4, so the two before them are filled with defaults to keep
  // each level at its index.
  ASSERT_EQ(styles->body.size(), 4u);  // the empty lvl4pPr is a level too
  EXPECT_EQ(styles->body[3].alignment, ParaAlignment::Centre);
  EXPECT_EQ(styles->body[2].marL, 10);
  EXPECT_EQ(styles->body[2].alignment, ParaAlignment::Right);
  // A size that is not a number is read as 0, and the rest of the level is kept.
  EXPECT_EQ(styles->body[2].size, 0);
  EXPECT_EQ(styles->body[2].bullet, "-");
  EXPECT_TRUE(styles->other.empty());  // a master shape's list style is that placeholder's own
  // A placeholder known only by its index takes the body styles. Index 2 is the third level, with
  // its margin of 10.
  EXPECT_EQ(placeholder_text_defaults(*styles, "idx:5", 2).marL, 10);
  // A level beyond the end of the list gives defaults, not the last level present.
  EXPECT_EQ(placeholder_text_defaults(*styles, "idx:5", 7).marL, 0);
  EXPECT_EQ(placeholder_text_defaults(*styles, "type:subTitle", 0).size, 0);
  // The centred title uses the title styles, and its single level answers for deeper ones too. The
  // subtitle above does not get the title's 44.
  EXPECT_EQ(placeholder_text_defaults(*styles, "type:ctrTitle", 3).size, 44);
  EXPECT_EQ(placeholder_text_defaults(MasterTextStyles{}, "type:title", 0).size, 0);
  // A level number far beyond any list is not stored (nor does it grow a list to its size).
  auto huge = read_master_text_styles(
      bytes("<p:txStyles><p:bodyStyle><a:lvl4294967296pPr><a:defRPr sz=\"100\"/></a:lvl4294967296pPr>"
            "</p:bodyStyle></p:txStyles>"),
      dml::default_theme(), 100);
  ASSERT_TRUE(huge.ok());
  EXPECT_TRUE(huge->body.empty());
  auto over = read_master_text_styles(bytes(master), dml::default_theme(), 3);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "PPTX master text-style event limit exceeded");
}

}  // namespace
}  // namespace lq::pptx

#include "../capture_sink.hpp"
#include "../zip_fixture.hpp"
#include "ooxml/pptx/pptx_entries.hpp"

namespace lq {
namespace {

using testing::CapturingSink;

// Runs the whole path from package bytes to pages in the sink. The presentation part names its
// slide by relationship id, and the target is resolved relative to the ppt folder, so the three
// parts depend on each other's names.
TEST(PptxPackageEntry, InMemoryPackagesConvertAndCompoundFilesAreRefused) {
  test::ZipFixture z;
  z.add("ppt/presentation.xml",
        "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst><p:sldId r:id=\"rId1\"/></p:sldIdLst>"
        "<p:sldSz cx=\"1270000\" cy=\"635000\"/></p:presentation>");
  z.add("ppt/_rels/presentation.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/slide\" Target=\"slides/s.xml\"/></Relationships>");
  z.add("ppt/slides/s.xml",
        "<p:sld><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr name=\"A\"/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/></a:xfrm><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
        "</p:spPr></p:sp></p:spTree></p:cSld></p:sld>",
        true);
  CapturingSink sink;
  ConvertOptions options;
  auto result = convert_pptx_package(z.build({}), options, sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(sink.pages.size(), 1u);
  // The slide size is converted to points: 1270000 / 12700 = 100 and 635000 / 12700 = 50.
  EXPECT_EQ(sink.pages[0].width, 100);
  EXPECT_EQ(sink.pages[0].height, 50);
  EXPECT_EQ(sink.pages[0].source_format, "pptx");
  ASSERT_EQ(sink.pages[0].nodes.size(), 1u);
  // The shape names no geometry and is drawn as a rectangle, 127000 / 12700 = 10 points on each
  // side.
  EXPECT_EQ(std::get<PathNode>(sink.pages[0].nodes[0].v).d, "M 0 0 H 10 V 10 H 0 Z");

  // Only the signature is real and the rest is zeros up to 512 bytes, so the refusal must come
  // from the first bytes. The error kind sets such a file apart from a damaged package.
  std::vector<std::uint8_t> compound(std::begin(kCompoundFileSignature), std::end(kCompoundFileSignature));
  compound.resize(512);
  auto refused = convert_pptx_package(compound, options, sink);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(refused.error().message, std::string(kCompoundFileMessage));
}

}  // namespace
}  // namespace lq
