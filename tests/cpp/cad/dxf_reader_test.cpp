// The DXF pair reader, the tables and sections over texts held in memory, and the binary
// expansion's byte-level rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "../capture_sink.hpp"
#include "cad/dxf/dxf_reader.hpp"
#include "cad/dxf/dxf_render.hpp"

namespace lq {
namespace {

// Collects pairs until the reader yields an empty optional at the end of the text. An error is
// recorded as a test failure and also ends the loop, which returns the pairs read so far.
std::vector<DxfGroupPair> pairs_of(std::string_view text) {
  DxfPairReader reader(text);
  std::vector<DxfGroupPair> out;
  for (;;) {
    auto next = read_dxf_group_pair(reader);
    EXPECT_TRUE(next.ok());
    if (!next.ok() || !*next) return out;
    out.push_back(**next);
  }
}

TEST(DxfPairs, CodeAndValueLines) {
  // Two blank lines follow +10: the first is its value, the second stands where a code is due and
  // is skipped, so -1 still pairs with v. Value lines lose leading spaces but keep trailing ones.
  const auto p = pairs_of("  10\n  Layer  \n10  \r\nx\r\n+10\n\n\n-1\nv");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].code, 10);
  EXPECT_EQ(p[0].value, "Layer  ");
  EXPECT_EQ(p[1].value, "x");
  EXPECT_EQ(p[2].code, 10);
  EXPECT_EQ(p[2].value, "");  // a blank value line is an empty value
  EXPECT_EQ(p[3].code, -1);
  EXPECT_EQ(p[3].value, "v");
  // The text ends after code 2, and the missing value line counts as empty instead of dropping the
  // pair.
  const auto last = pairs_of("0\nSECTION\n2");
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].value, "");
}

TEST(DxfPairs, InvalidCodeNamesTextAndLine) {
  DxfPairReader reader("0\nA\n\n 1e1 \nB\n");
  ASSERT_TRUE(read_dxf_group_pair(reader).ok());
  auto bad = read_dxf_group_pair(reader);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::InvalidInput);
  EXPECT_EQ(bad.error().message, "DXF invalid group code '1e1' at line 4");
  DxfPairReader overflow("99999999999\nx\n");
  EXPECT_EQ(read_dxf_group_pair(overflow).error().message, "DXF invalid group code '99999999999' at line 1");
}

TEST(DxfPairs, Windows1252Fallback) {
  EXPECT_EQ(decode_dxf_line("a\x80z"), "a\u20ACz");
  // Windows-1252 assigns no character to 0x81 and 0x8D, so they become the control characters of
  // the same number, while 0x9F maps to U+0178.
  EXPECT_EQ(decode_dxf_line("\x81\x8d\x9f\xe9"), "\u0081\u008D\u0178\u00E9");
  EXPECT_EQ(decode_dxf_line("caf\xc3\xa9"), "caf\u00E9");  // valid UTF-8 is kept as it is
}

TEST(DxfPairs, ValueLineAtTheLimitFailsWithTheNextCode) {
  std::string text(kDxfMaxLines - 1, '\n');
  text += "0\nEOF\n1\n";
  DxfPairReader reader(text);
  auto pair = read_dxf_group_pair(reader);
  ASSERT_TRUE(pair.ok());
  ASSERT_TRUE(*pair);
  EXPECT_EQ((*pair)->value, "EOF");
  auto next = read_dxf_group_pair(reader);
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error().message, "DXF exceeds safety limit of 5000000 lines");
}

// A failed read is recorded and replaced by an empty drawing, so the caller gets a valid object
// either way.
DxfDrawing drawing_of(std::string_view text) {
  DxfPairReader reader(text);
  auto d = read_dxf_sections(reader);
  EXPECT_TRUE(d.ok());
  return d.ok() ? std::move(*d) : DxfDrawing{};
}

TEST(DxfTables, LayerEntries) {
  const DxfDrawing d = drawing_of(
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
      "0\nLAYER\n2\nOff\n62\n-3\n370\n25\n"
      "0\nLAYER\n2\nBad\n62\n5  \n370\n-3\n70\n5\n"
      "0\nLAYER\n2\nTrue\n62\n5\n420\n16744448\n70\n4\n"
      "0\nLAYER\n2\nRev\n420\n16744448\n62\n5\n6\ndashed\n"
      "0\nLAYER\n62\n1\n"
      "0\nENDTAB\n0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\ndashed\n49\n1\n0\nLTYPE\n2\nDASHED\n49\n0.5\n49\nx\n49\n-0.25\n"
      "0\nENDTAB\n0\nTABLE\n0\nLAYER\n2\nSkipped\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n");
  const DxfLayer& off = d.layers.at("Off");
  // Colour -3 carries two facts: the minus sign switches the layer off, and the magnitude 3 is
  // green. Lineweight 25 is in hundredths of a millimetre.
  EXPECT_TRUE(off.off);
  EXPECT_EQ(off.color, "#00FF00");
  EXPECT_EQ(off.lineweight_mm, 0.25);
  const DxfLayer& bad = d.layers.at("Bad");
  EXPECT_EQ(bad.color, "#000000");  // trailing spaces: the number does not parse
  EXPECT_FALSE(bad.lineweight_mm);
  // Flags 5 = 4 + 1 include the frozen bit 1; the flags 4 of layer True do not.
  EXPECT_TRUE(bad.frozen);
  // 16744448 is 0xFF8000. Here 420 follows 62 and wins; in layer Rev 62 comes last and wins, so
  // the later group decides.
  EXPECT_EQ(d.layers.at("True").color, "#FF8000");
  EXPECT_FALSE(d.layers.at("True").frozen);
  EXPECT_EQ(d.layers.at("Rev").color, "#0000FF");
  EXPECT_EQ(d.layers.at("Rev").linetype, "DASHED");
  EXPECT_EQ(d.layers.at("0").color, "#FF0000");  // an entry without a name replaces layer 0
  // The entry sits in a TABLE that has no name, so it is not taken as a layer.
  EXPECT_EQ(d.layers.count("Skipped"), 0u);
  // Linetype names are stored in upper case, so dashed and DASHED share one key and the second
  // replaces the first. Its unreadable dash x is left out.
  ASSERT_EQ(d.linetypes.size(), 1u);
  EXPECT_EQ(d.linetypes.at("DASHED").dashes, (std::vector<double>{0.5, -0.25}));
}

TEST(DxfSections, HeaderAndRecovery) {
  const DxfDrawing d = drawing_of(
      "9\nX\n0\nENDSEC\n0\nSECTION\n0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n1\n20\n2\n9\n$EXTMAX\n10\n5\n"
      "9\n$"
      "INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n0\nEOF\n0\nSECTION\n2\nENTITIES\n0\nLINE\n");
  // Stray pairs and a SECTION without a name come before HEADER; reading recovers at the next
  // SECTION.
  ASSERT_TRUE(d.extmin);
  EXPECT_EQ(d.extmin->x, 1);
  EXPECT_EQ(d.extmin->y, 2);
  // Only the x of this corner is given, and a half-given corner stays unset instead of getting a
  // zero y.
  EXPECT_FALSE(d.extmax);
  EXPECT_EQ(d.insunits, 4);
  EXPECT_TRUE(d.entities.empty());  // nothing after the EOF inside OBJECTS is read
}

TEST(DxfSections, BlocksAndEntities) {
  const DxfDrawing d = drawing_of(
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n10\n1\n0\nline\n0\nLINE\n0\nENDBLK\n0\nBLOCK\n2\nA\n0\nCIRCLE\n0\nENDBLK"
      "\n"
      "0\nBLOCK\n0\nLINE\n0\nENDBLK\n0\nBLOCK\n2\nDoor\n0\nENDBLK\n0\nBLOCK\n2\nDOOR\n0\nENDBLK\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n0\nline\n0\nINSERT\n10\n1\n0\nTEXT\n10\n1\n20\n2\n11\n5\n72\n1\n"
      "0\nLWPOLYLINE\n10\n0\n20\n0\n42\n1\n10\n1\n20\n0\n10\n2\n20\n2\n0\nSPLINE\n20\n1\n10\n1\n20\n2\n20\n3\n"
      "0\nLEADER\n10\n1\n20\n1\n20\n2\n0\nARC\n");
  // A, Door and DOOR make three: block names keep their case, unlike linetype names, and the block
  // without a name is not stored.
  ASSERT_EQ(d.blocks.size(), 3u);
  ASSERT_EQ(d.blocks.at("A").entities.size(), 1u);  // the second A replaced the first
  EXPECT_TRUE(std::holds_alternative<DxfCircle>(d.blocks.at("A").entities[0].v));
  // The lower-case line is accepted as an entity and takes index 0, which puts TEXT at index 1.
  ASSERT_EQ(d.entities.size(), 6u);  // the INSERT without a block name vanished
  const auto& text = std::get<DxfText>(d.entities[1].v);
  // With justification 72 = 1 the second alignment point replaces the first. Its y is missing and
  // reads as 0; it does not fall back to the 2 of the first point.
  EXPECT_EQ(text.x, 5);
  EXPECT_EQ(text.y, 0);
  const auto& poly = std::get<DxfPolyline>(d.entities[2].v);
  ASSERT_EQ(poly.vertices.size(), 3u);
  // Each group 10 opens a vertex and 42 belongs to the one open at that time, here the first.
  EXPECT_EQ(poly.vertices[0].bulge, 1);
  EXPECT_EQ(poly.vertices[1].bulge, 0);
  const auto& spline = std::get<DxfSpline>(d.entities[3].v);
  // A 20 counts only when a fresh 10 precedes it: the leading 1 and the trailing 3 are dropped,
  // leaving (1, 2).
  ASSERT_EQ(spline.control_points.size(), 1u);
  EXPECT_EQ(spline.control_points[0].y, 2);
  // A repeated 20, which a spline drops, adds a second point to a leader.
  EXPECT_EQ(std::get<DxfLeader>(d.entities[4].v).points.size(), 2u);
  const auto& arc = std::get<DxfArc>(d.entities[5].v);
  EXPECT_EQ(arc.end_angle, 360);
}

TEST(DxfSections, EntityValueRules) {
  const DxfDrawing d = drawing_of(
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n5\n10\nx\n62\n1\n420\n255\n370\n-1\n6\nDashed\n"
      "0\nCIRCLE\n40\n2\n40\nx\n0\nMTEXT\n3\nHello \n1\nWorld\n40\n\n50\n30\n0\nHATCH\n70\n3\n"
      "0\nELLIPSE\n0\nPOINT\n6\nDASHED\n370\n50\n10\n1\n");
  ASSERT_EQ(d.entities.size(), 6u);
  const auto& line = std::get<DxfLine>(d.entities[0].v);
  // The second group 10 does not parse and resets the coordinate to 0; the earlier 5 is not kept.
  EXPECT_EQ(line.x1, 0);
  EXPECT_EQ(line.color, "#0000FF");
  EXPECT_FALSE(line.lineweight_mm);
  EXPECT_EQ(line.linetype, "DASHED");
  EXPECT_EQ(std::get<DxfCircle>(d.entities[1].v).radius, 0);
  const auto& mtext = std::get<DxfMText>(d.entities[2].v);
  EXPECT_EQ(mtext.text, "Hello World");
  // The height's value line is blank, and the height becomes 2.5 rather than 0 as a circle's
  // unreadable radius does.
  EXPECT_EQ(mtext.height, 2.5);
  EXPECT_EQ(mtext.rotation, 30);
  // Flag 3 counts as solid, so the rule is not equality with 1.
  EXPECT_TRUE(std::get<DxfHatch>(d.entities[3].v).solid);
  const auto& ellipse = std::get<DxfEllipse>(d.entities[4].v);
  EXPECT_EQ(ellipse.major_x, 1);
  EXPECT_NEAR(ellipse.end_param, 6.283185307179586, 1e-15);
  const auto& point = std::get<DxfPointEntity>(d.entities[5].v);
  EXPECT_EQ(point.x, 1);
  // The record carries both 6 and 370, but neither is kept for a point.
  EXPECT_FALSE(point.linetype);
  EXPECT_FALSE(point.lineweight_mm);
}

TEST(DxfText, Cleaning) {
  EXPECT_EQ(dxf::clean_dxf_text("{\\fArial|b1;Hello}"), "Hello");
  EXPECT_EQ(dxf::clean_dxf_text("A\\PB"), "A\nB");
  EXPECT_EQ(dxf::clean_dxf_text("50%%d"), "50\u00B0");
  EXPECT_EQ(dxf::clean_dxf_text("%%c10"), "\u00D810");
  // A stacked fraction is removed with its content up to the semicolon.
  EXPECT_EQ(dxf::clean_dxf_text("\\S1/2;"), "");
  // Codes are case-sensitive: P breaks the line, but N is no known code and stays with its
  // backslash.
  EXPECT_EQ(dxf::clean_dxf_text("a\\Nb"), "a\\Nb");
  EXPECT_EQ(dxf::clean_dxf_text("100%"), "100%");
  EXPECT_EQ(dxf::clean_dxf_text("50%%"), "50%");
  EXPECT_EQ(dxf::clean_dxf_text("%%x"), "%%x");
  // The escaped tilde becomes the second space, the doubled backslash one backslash, and escaped
  // braces survive as plain ones. The H code has no closing semicolon and swallows the rest of the
  // text.
  EXPECT_EQ(dxf::clean_dxf_text("\\Lunder\\l \\~\\\\\\{x\\}\\Hsize"), "under  \\{x}");
  EXPECT_EQ(dxf::clean_dxf_text("end\\"), "end\\");
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DxfBinary, HeadChecks) {
  const std::string sentinel(kBinaryDxfSentinel);
  EXPECT_EQ(expand_binary_dxf(bytes_of(sentinel.substr(0, 21))).error().message,
            "binary DXF sentinel is missing or truncated");
  EXPECT_EQ(expand_binary_dxf(bytes_of(sentinel)).error().message, "binary DXF does not begin with group code 0");
  // Two NUL bytes at the start mean two-byte group codes; in the narrow case below, a single NUL
  // followed by text means one-byte codes. The explicit lengths keep the embedded NULs.
  const auto wide = expand_binary_dxf(bytes_of(sentinel + std::string("\0\0EOF\0", 6)));
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(*wide, "0\nEOF\n");
  const auto narrow = expand_binary_dxf(bytes_of(sentinel + std::string("\0SECTION\0\x0a", 10) +
                                                 std::string("\0\0\0\0\0\0\xf0\xbf", 8) + std::string("\0eof\0", 5)));
  ASSERT_TRUE(narrow.ok());
  // The eight bytes after code 10 are the double -1, low byte first. A lower-case eof ends the
  // data too and keeps its case.
  EXPECT_EQ(*narrow, "0\nSECTION\n10\n-1\n0\neof\n");
}

TEST(DxfBinary, DoublesAreShortestWithoutExponent) {
  const std::string sentinel(kBinaryDxfSentinel);
  const auto text = [&](double v) {
    std::string raw(8, '\0');
    std::memcpy(raw.data(), &v, 8);
    const auto r =
        expand_binary_dxf(bytes_of(sentinel + std::string("\0SECTION\0\x0a", 10) + raw + std::string("\0EOF\0", 5)));
    EXPECT_TRUE(r.ok());
    // Cuts the fixed frame away: "0\nSECTION\n" is 10 characters and "\n0\nEOF\n" is 7, which
    // leaves the code and the number.
    return r.ok() ? r->substr(10, r->size() - 10 - 7) : std::string();
  };
  EXPECT_EQ(text(1.0), "10\n1");
  EXPECT_EQ(text(-0.0), "10\n-0");
  EXPECT_EQ(text(0.1), "10\n0.1");
  EXPECT_EQ(text(1e21), "10\n1000000000000000000000");
}

TEST(DxfBinary, InputCapNamesTheSmallerLimit) {
  char name[] = "/tmp/lq_dxf_binary_XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  // 22 sentinel bytes, 5 for the EOF pair and 74 of filler make 101: one over the first cap and
  // exactly the second, so the cap is inclusive. The filler after EOF does no harm.
  const std::string data = std::string(kBinaryDxfSentinel) + std::string("\0EOF\0", 5) + std::string(74, 'x');
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
  for (const auto& [cap, ok] : {std::pair<std::uint64_t, bool>{100, false}, {101, true}}) {
    // The conversion takes the file by move, so each cap opens it anew.
    auto file = InputFile::open(name);
    ASSERT_TRUE(file.ok());
    testing::CapturingSink sink;
    auto r = convert_binary_dxf(std::move(*file), cap, sink);
    EXPECT_EQ(r.ok(), ok);
    if (!r.ok()) {
      EXPECT_EQ(r.error().message, "binary DXF input exceeds the configured 100-byte limit");
    }
  }
  ::unlink(name);
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

TEST(DxfIntegers, StrictSyntaxAndWidths) {
  EXPECT_EQ(parse_dxf_integer("+62", true, INT16_MIN, INT16_MAX), 62);
  EXPECT_EQ(parse_dxf_integer("-1", true, INT16_MIN, INT16_MAX), -1);
  // Leading zeros do not count towards overflow; the value decides, not the number of digits.
  EXPECT_EQ(parse_dxf_integer("00000000000000000000062", true, INT16_MIN, INT16_MAX), 62);
  EXPECT_FALSE(parse_dxf_integer("-1", false, 0, UINT16_MAX));
  EXPECT_FALSE(parse_dxf_integer("+", true, INT16_MIN, INT16_MAX));
  EXPECT_FALSE(parse_dxf_integer("1.5", true, INT16_MIN, INT16_MAX));
  EXPECT_FALSE(parse_dxf_integer("62 ", true, INT16_MIN, INT16_MAX));
  EXPECT_FALSE(parse_dxf_integer("32768", true, INT16_MIN, INT16_MAX));
  // The number has 19 digits like the signed 64-bit maximum 9223372036854775807 but is larger, so
  // it is refused rather than wrapped.
  EXPECT_FALSE(parse_dxf_integer("9999999999999999999", true, INT64_MIN, INT64_MAX));
  EXPECT_EQ(parse_dxf_integer("4294967295", false, 0, UINT32_MAX), 4294967295);
}

}  // namespace
}  // namespace lq
