// Glyph outlines of embedded font programs: whole strings over a hand-built CFF font set and
// over font programs of Debian font packages when they are installed
// (scripts/debian-packages-test.txt).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../cff_fixture.hpp"
#include "base/byte_cursor.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

using font_test::shared;
using font_test::square_font;

// ---------------------------------------------------------------------------------------
// Whole strings

PdfFont font_with(Bytes program) {
  PdfFont font;
  font.font_program = shared(std::move(program));
  font.default_width = 1000;
  return font;
}

TEST(PdfGlyphOutlines, BareCffStrings) {
  PdfFont font = font_with(square_font().build());
  font.widths[65] = 500;
  struct Case {
    const char* what;
    std::string bytes;
    std::map<std::uint8_t, std::string> names;
    std::map<std::string, std::string> to_unicode;
    std::string path;
    std::optional<std::string> failure;
  };
  const std::string a0 = "M 0.01 0 L 0.11 0 L 0.11 0.1 L 0.01 0.1 Z";
  const std::string a_half = "M 0.51 0 L 0.61 0 L 0.61 0.1 L 0.51 0.1 Z";
  const Case cases[] = {
      {"font encoding, pen moves by the width", "AA", {}, {}, a0 + " " + a_half, std::nullopt},
      {"glyph name from the PDF encoding", "x", {{'x', "B"}}, {}, a0, std::nullopt},
      {"name missing, text found through the glyph list", "x", {{'x', "nothere"}}, {{"x", "A"}}, a0, std::nullopt},
      {"seac draws base and moved accent",
       "x",
       {{'x', "Aacute"}},
       {},
       a0 + " M 0.02 0.03 L 0.025 0.035 Z",
       std::nullopt},
      {"spaces without glyphs are skipped", "  ", {}, {}, "", std::nullopt},
      {"visible code without glyph", "C", {}, {}, "", std::string("CFF character code has no glyph")},
  };
  for (const Case& c : cases) {
    PdfFont f = font;
    f.glyph_names = c.names;
    f.to_unicode = c.to_unicode;
    if (!f.to_unicode.empty()) f.codespace_lengths = {1};
    PdfGlyphOutline r = outline_pdf_text(f, c.bytes, 10, 0, 0);
    EXPECT_EQ(r.failure, c.failure) << c.what;
    EXPECT_EQ(r.path_data, c.path) << c.what;
  }
  // Character and word spacing in text space, divided by the font size.
  PdfGlyphOutline spaced = outline_pdf_text(font, " A", 10, 1, 2);
  EXPECT_EQ(spaced.path_data, "M 1.31 0 L 1.41 0 L 1.41 0.1 L 1.31 0.1 Z");  // 1 + 0.1 + 0.2
  // Identity-encoded, not CID-keyed: the CID is the glyph id.
  PdfFont identity = font;
  identity.identity_encoding = true;
  identity.composite = true;
  EXPECT_EQ(outline_pdf_text(identity, std::string("\0\x09", 2), 10, 0, 0).failure,
            "CFF glyph index is outside CharStrings");
  EXPECT_EQ(outline_pdf_text(identity, std::string("\0\x01", 2), 10, 0, 0).path_data, a0);
}

TEST(PdfGlyphOutlines, ProgramKinds) {
  EXPECT_EQ(outline_pdf_text(font_with(Bytes{'n', 'o', 'n', 'e'}), "A", 10, 0, 0).failure,
            "embedded font program is neither OpenType, Type1, nor CFF");
  // A CFF header with empty INDEXes: a set without fonts.
  Bytes empty = {1, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(outline_pdf_text(font_with(empty), "A", 10, 0, 0).failure, "CFF font set is empty");
}

std::optional<Bytes> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char* kNimbusOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

TEST(PdfGlyphOutlines, TrueTypeStrings) {
  std::optional<Bytes> program = read_file(kDejaVu);
  if (!program) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  PdfFont font = font_with(*program);
  font.widths[65] = 684;
  PdfGlyphOutline a = outline_pdf_text(font, "A", 12, 0, 0);
  ASSERT_FALSE(a.failure) << *a.failure;
  EXPECT_EQ(a.path_data.substr(0, 2), "M ");
  EXPECT_NE(a.path_data.find(" Z"), std::string::npos);
  // The second glyph is the first one moved by 0.684 em.
  PdfGlyphOutline aa = outline_pdf_text(font, "AA", 12, 0, 0);
  ASSERT_FALSE(aa.failure);
  EXPECT_EQ(aa.path_data.substr(0, a.path_data.size()), a.path_data);
  EXPECT_GT(aa.path_data.size(), 2 * a.path_data.size());
  // Spaces draw nothing and do not fail.
  PdfGlyphOutline spaces = outline_pdf_text(font, "   ", 12, 0, 0);
  EXPECT_FALSE(spaces.failure);
  EXPECT_EQ(spaces.path_data, "");
  // Identity-H with a CIDToGIDMap too short for the CID: glyph 0 is drawn.
  PdfFont identity = font;
  identity.identity_encoding = true;
  identity.composite = true;
  identity.cid_to_gid = Bytes{0, 36};
  PdfGlyphOutline mapped = outline_pdf_text(identity, std::string("\0\0", 2), 12, 0, 0);
  PdfGlyphOutline beyond = outline_pdf_text(identity, std::string("\0\x05", 2), 12, 0, 0);
  identity.cid_to_gid.reset();
  PdfGlyphOutline gid0 = outline_pdf_text(identity, std::string("\0\0", 2), 12, 0, 0);
  ASSERT_FALSE(beyond.failure);
  EXPECT_EQ(beyond.path_data, gid0.path_data);
  EXPECT_EQ(mapped.path_data, a.path_data);  // glyph 36 is A in this font
}

TEST(PdfGlyphOutlines, Type1Strings) {
  std::optional<Bytes> program = read_file(kNimbusType1);
  if (!program) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  PdfFont font = font_with(*program);
  PdfGlyphOutline a = outline_pdf_text(font, "A", 12, 0, 0);
  ASSERT_FALSE(a.failure) << *a.failure;
  EXPECT_EQ(a.path_data.substr(0, 2), "M ");
  EXPECT_TRUE(font.program_cache);
  // A glyph name from the PDF encoding.
  PdfFont named = font;
  named.glyph_names[1] = "A";
  EXPECT_EQ(outline_pdf_text(named, "\x01", 12, 0, 0).path_data, a.path_data);
  named.glyph_names[1] = "nosuchglyph";
  EXPECT_EQ(outline_pdf_text(named, "\x01", 12, 0, 0).failure, "Type1 glyph name is absent from CharStrings");
  // The program's own names are kept with the parsed program, which copies of the record
  // share: a copy whose encoding names a code otherwise draws that name's glyph, and the
  // record itself still draws its own.
  PdfFont renamed = font;
  renamed.glyph_names['A'] = "B";
  const std::string b = outline_pdf_text(font, "B", 12, 0, 0).path_data;
  ASSERT_NE(b, a.path_data);
  EXPECT_EQ(outline_pdf_text(renamed, "A", 12, 0, 0).path_data, b);
  EXPECT_EQ(outline_pdf_text(font, "A", 12, 0, 0).path_data, a.path_data);
  // No name at all: the decoded text is tried as a name.
  PdfFont by_text = font;
  by_text.identity_encoding = true;
  by_text.to_unicode = {{std::string("\0\x07", 2), "A"}, {std::string("\x01\x07", 2), ""}};
  by_text.codespace_lengths = {2};
  EXPECT_EQ(outline_pdf_text(by_text, std::string("\0\x07", 2), 12, 0, 0).path_data, a.path_data);
  EXPECT_EQ(outline_pdf_text(by_text, std::string("\x01\x07", 2), 12, 0, 0).failure,
            "Type1 character code has no glyph name");
}

// The 'CFF ' table of an OpenType font, found through its table directory.
std::optional<Bytes> cff_table(const Bytes& font) {
  const std::uint16_t tables = load_u16be(font, 4);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::uint64_t rec = 12 + 16ull * i;
    if (load_u32be(font, rec) != 0x43464620) continue;
    auto bytes = bytes_at(font, load_u32be(font, rec + 8), load_u32be(font, rec + 12));
    if (bytes) return Bytes(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

TEST(PdfGlyphOutlines, CffFromOpenTypeProgram) {
  std::optional<Bytes> otf = read_file(kNimbusOpenType);
  if (!otf) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  // The OpenType font itself outlines through FreeType.
  PdfFont open_type = font_with(*otf);
  PdfGlyphOutline whole = outline_pdf_text(open_type, "A", 12, 0, 0);
  ASSERT_FALSE(whole.failure) << *whole.failure;
  std::optional<Bytes> cff = cff_table(*otf);
  ASSERT_TRUE(cff);
  PdfFont font = font_with(*cff);
  font.glyph_names[1] = "nosuchglyph";
  font.to_unicode = {{"\x01", "\xC3\xA9"}};  // é
  font.codespace_lengths = {1};
  PdfGlyphOutline by_unicode = outline_pdf_text(font, "\x01", 12, 0, 0);
  ASSERT_FALSE(by_unicode.failure) << *by_unicode.failure;
  font.glyph_names[1] = "eacute";
  font.to_unicode.clear();
  EXPECT_EQ(outline_pdf_text(font, "\x01", 12, 0, 0).path_data, by_unicode.path_data);
  EXPECT_FALSE(by_unicode.path_data.empty());
}

}  // namespace
}  // namespace lq::pdf
