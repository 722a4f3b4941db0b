// Glyph outlines of embedded font programs: the path writers, the cmap subtable lookup, the
// bounded CFF reader over hand-built font sets, and whole strings over font programs of
// Debian font packages when they are installed (scripts/debian-packages-test.txt).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "pdf/fonts/glyph_program.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

using Kind = GlyphPathElement::Kind;

// ---------------------------------------------------------------------------------------
// Path writers

TEST(PdfGlyphPath, PenCommands) {
  struct Case {
    const char* what;
    std::string start;
    double divisor, shift;
    void (*draw)(GlyphPathPen&);
    const char* expected;
  };
  const Case cases[] = {
      {"first command has no leading space", "", 1, 0, [](GlyphPathPen& p) { p.move_to(1, 2); }, "M 1 2"},
      {"close after a command", "", 1, 0,
       [](GlyphPathPen& p) {
         p.move_to(0, 0);
         p.close();
       },
       "M 0 0 Z"},
      {"divisor and shift on x only", "", 1000, 0.5, [](GlyphPathPen& p) { p.line_to(250, -100); }, "L 0.75 -0.1"},
      {"continues earlier glyphs after one space", "M 0 0 Z", 1, 0, [](GlyphPathPen& p) { p.move_to(3, 4); },
       "M 0 0 Z M 3 4"},
      {"quadratic and cubic", "", 10, 0,
       [](GlyphPathPen& p) {
         p.quad_to(1, 2, 3, 4);
         p.cubic_to(5, 6, 7, 8, 9, 10);
       },
       "Q 0.1 0.2 0.3 0.4 C 0.5 0.6 0.7 0.8 0.9 1"},
      {"vanishing below the fifth decimal", "", 1e7, 0, [](GlyphPathPen& p) { p.line_to(1, -1); }, "L 0 -0"},
  };
  for (const Case& c : cases) {
    std::string out = c.start;
    GlyphPathPen pen(out, c.divisor, c.shift);
    c.draw(pen);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(PdfGlyphPath, AppendThroughMatrix) {
  struct Case {
    const char* what;
    std::vector<GlyphPathElement> elements;
    Matrix m;
    double shift;
    const char* expected;
  };
  const Case cases[] = {
      {"identity with shift 2", {{Kind::MoveTo, 0, 0, 0, 0, 1, 1}}, {1, 0, 0, 1, 0, 0}, 2, "M 3 1"},
      {"swapping matrix", {{Kind::MoveTo, 0, 0, 0, 0, 1, 2}}, {0, 1, 1, 0, 0, 0}, 0, "M 2 1"},
      {"shift after the translation",
       {{Kind::LineTo, 0, 0, 0, 0, 1000, 500}},
       {0.001, 0, 0, 0.001, 1, 2},
       0.5,
       "L 2.5 2.5"},
      {"curve maps its three points",
       {{Kind::CurveTo, 1, 2, 3, 4, 5, 6}, {Kind::ClosePath}},
       {2, 0, 0, 2, 0, 0},
       0,
       "C 2 4 6 8 10 12 Z"},
      {"no elements", {}, {1, 0, 0, 1, 0, 0}, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_glyph_path(out, c.elements, c.m, c.shift);
    EXPECT_EQ(out, c.expected) << c.what;
  }
  std::string out = "M 0 0";
  append_outline_path(out, std::vector<GlyphPathElement>{{Kind::ClosePath}}, kIdentityMatrix, 0);
  EXPECT_EQ(out, "M 0 0 Z");
}

// ---------------------------------------------------------------------------------------
// cmap subtables

void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xffff);
}

Bytes format0(std::uint8_t code, std::uint8_t glyph) {
  Bytes t;
  put16(t, 0);
  put16(t, 262);
  put16(t, 0);
  Bytes glyphs(256, 0);
  glyphs[code] = glyph;
  t.insert(t.end(), glyphs.begin(), glyphs.end());
  return t;
}

// One segment [start, end] with idDelta, plus the closing 0xFFFF segment.
Bytes format4(std::uint16_t start, std::uint16_t end, std::uint16_t delta) {
  Bytes t;
  put16(t, 4);
  put16(t, 32);
  put16(t, 0);
  put16(t, 4);  // segCountX2
  put16(t, 4);
  put16(t, 1);
  put16(t, 0);
  put16(t, end);
  put16(t, 0xffff);
  put16(t, 0);  // reserved
  put16(t, start);
  put16(t, 0xffff);
  put16(t, delta);
  put16(t, 1);
  put16(t, 0);
  put16(t, 0);
  return t;
}

Bytes format12(std::uint32_t start, std::uint32_t end, std::uint32_t glyph) {
  Bytes t;
  put16(t, 12);
  put16(t, 0);
  put32(t, 28);
  put32(t, 0);
  put32(t, 1);
  put32(t, start);
  put32(t, end);
  put32(t, glyph);
  return t;
}

Bytes cmap_of(const std::vector<Bytes>& subtables) {
  Bytes t;
  put16(t, 0);
  put16(t, static_cast<std::uint32_t>(subtables.size()));
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (std::size_t i = 0; i < subtables.size(); ++i) {
    put16(t, 3);
    put16(t, 1);
    put32(t, offset);
    offset += static_cast<std::uint32_t>(subtables[i].size());
  }
  for (const Bytes& s : subtables) t.insert(t.end(), s.begin(), s.end());
  return t;
}

TEST(PdfGlyphCmap, SubtablesInTableOrder) {
  Bytes unknown;
  put16(unknown, 14);
  put16(unknown, 0);
  const Bytes cmap = cmap_of({unknown, format4(0x41, 0x43, 10), format12(0x41, 0x1F600, 500), format0(0x20, 3)});
  struct Case {
    std::uint32_t value;
    std::optional<std::uint32_t> glyph;
  };
  const Case cases[] = {
      {0x41, 0x4B},  // first subtable that maps it (format 4 before format 12)
      {0x43, 0x4D},  // end of the segment
      {0x44, 503},   // format 12 only
      {0x1F600, 500 + 0x1F600 - 0x41},
      {0x20, 3},  // format 0 after the others
      {0x1F601, std::nullopt},
      {0x10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cmap_lookup_any(cmap, c.value), c.glyph) << c.value;
}

TEST(PdfGlyphCmap, ZeroGlyphsAndTruncatedTablesFindNothing) {
  // A subtable that maps the value to glyph 0 does not answer; the next one does.
  EXPECT_EQ(cmap_lookup_any(cmap_of({format0(0x41, 0), format0(0x41, 7)}), 0x41), 7u);
  Bytes cmap = cmap_of({format12(0, 0xffff, 1)});
  for (std::size_t cut : {4u, 12u, 20u, 39u}) {
    Bytes part(cmap.begin(), cmap.begin() + static_cast<long>(std::min(cut, cmap.size())));
    EXPECT_EQ(cmap_lookup_any(part, 5), std::nullopt) << cut;
  }
  // An offset beyond the table and a record count past its end.
  Bytes bad;
  put16(bad, 0);
  put16(bad, 50);
  put16(bad, 3);
  put16(bad, 1);
  put32(bad, 0xffffff00u);
  EXPECT_EQ(cmap_lookup_any(bad, 1), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Hand-built CFF font sets

Bytes cff_index(const std::vector<Bytes>& items) {
  Bytes b;
  put16(b, static_cast<std::uint32_t>(items.size()));
  if (items.empty()) return b;
  b.push_back(2);
  std::uint32_t off = 1;
  put16(b, off);
  for (const Bytes& i : items) {
    off += static_cast<std::uint32_t>(i.size());
    put16(b, off);
  }
  for (const Bytes& i : items) b.insert(b.end(), i.begin(), i.end());
  return b;
}

// DICT integer in the five-byte form, so that offsets can be patched in after layout.
void dict_int(Bytes& b, std::int32_t v) {
  b.push_back(29);
  put32(b, static_cast<std::uint32_t>(v));
}

Bytes charstring(std::initializer_list<int> numbers_and_ops) {
  // Values >= 1000 are operators (value - 1000); others small numbers.
  Bytes b;
  for (int v : numbers_and_ops) {
    if (v >= 1000) {
      b.push_back(static_cast<std::uint8_t>(v - 1000));
    } else {
      b.push_back(28);
      put16(b, static_cast<std::uint32_t>(static_cast<std::uint16_t>(v)));
    }
  }
  return b;
}
constexpr int kRmoveto = 1021, kRlineto = 1005, kEndchar = 1014, kCallsubr = 1010, kReturn = 1011;

struct CffFixture {
  std::vector<Bytes> glyphs;        // charstrings, glyph 0 first
  std::vector<std::uint16_t> sids;  // charset SIDs for glyphs 1..
  std::vector<Bytes> local_subrs;
  Bytes build() const {
    const Bytes header = {1, 0, 4, 2};
    const Bytes names = cff_index({Bytes{'T'}});
    const Bytes strings = cff_index({});
    const Bytes globals = cff_index({});
    // Top DICT: charset (15), CharStrings (17), Private (18): all five-byte integers.
    const std::size_t top_size = 5 + 1 + 5 + 1 + 5 + 5 + 1;
    const std::size_t top_index_size = 2 + 1 + 4 + top_size;
    const std::size_t base = header.size() + names.size() + top_index_size + strings.size() + globals.size();
    Bytes charset = {0};
    for (std::uint16_t s : sids) put16(charset, s);
    const Bytes char_strings = cff_index(glyphs);
    Bytes priv;
    const Bytes subrs = cff_index(local_subrs);
    const std::size_t charset_at = base, char_strings_at = charset_at + charset.size(),
                      private_at = char_strings_at + char_strings.size();
    dict_int(priv, static_cast<std::int32_t>(6));  // the Subrs INDEX follows the 6-byte Private DICT
    priv.push_back(19);
    Bytes top;
    dict_int(top, static_cast<std::int32_t>(charset_at));
    top.push_back(15);
    dict_int(top, static_cast<std::int32_t>(char_strings_at));
    top.push_back(17);
    dict_int(top, static_cast<std::int32_t>(priv.size()));
    dict_int(top, static_cast<std::int32_t>(private_at));
    top.push_back(18);
    Bytes out = header;
    out.insert(out.end(), names.begin(), names.end());
    const Bytes tops = cff_index({top});
    out.insert(out.end(), tops.begin(), tops.end());
    for (const Bytes* part :
         std::initializer_list<const Bytes*>{&strings, &globals, &charset, &char_strings, &priv, &subrs}) {
      out.insert(out.end(), part->begin(), part->end());
    }
    return out;
  }
};

// Standard string ids of the glyph names used below.
constexpr std::uint16_t kSidA = 34, kSidB = 35, kSidAcute = 125, kSidAacute = 171;

CffFixture square_font() {
  CffFixture f;
  f.glyphs.push_back(charstring({kEndchar}));
  // A: a unit square of 100 from (10, 0).
  f.glyphs.push_back(charstring({10, 0, kRmoveto, 100, 0, 0, 100, -100, 0, kRlineto, kEndchar}));
  // B: the same through a local subroutine (bias 107: index -107 is subroutine 0).
  f.glyphs.push_back(charstring({-107, kCallsubr, kEndchar}));
  // acute: a line.
  f.glyphs.push_back(charstring({0, 0, kRmoveto, 5, 5, kRlineto, kEndchar}));
  // Aacute: seac of A (65) and acute (194) moved by (20, 30).
  f.glyphs.push_back(charstring({20, 30, 65, 194, kEndchar}));
  f.sids = {kSidA, kSidB, kSidAcute, kSidAacute};
  f.local_subrs.push_back(charstring({10, 0, kRmoveto, 100, 0, 0, 100, -100, 0, kRlineto, kReturn}));
  return f;
}

std::shared_ptr<const Bytes> shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

TEST(PdfCffReader, ParsesHandBuiltSet) {
  std::optional<CffFontSet> set = parse_cff_font_set(shared(square_font().build()));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->fonts.size(), 1u);
  const CffFont& font = set->fonts[0];
  EXPECT_EQ(font.name, "T");
  EXPECT_EQ(font.char_strings.items.size(), 5u);
  EXPECT_EQ(font.priv.local_subrs.items.size(), 1u);
  EXPECT_EQ(cff_glyph_by_name(*set, font, "B"), 2u);
  EXPECT_EQ(cff_glyph_by_name(*set, font, "C"), std::nullopt);
  // Standard Encoding: code 65 is A, code 194 acute.
  EXPECT_EQ(font.encoding[65], 1);
  EXPECT_EQ(font.encoding[194], 3);
  EXPECT_EQ(font.encoding[67], 0);
}

TEST(PdfCffReader, CharstringsWithSubroutinesAndSeac) {
  std::optional<CffFontSet> set = parse_cff_font_set(shared(square_font().build()));
  ASSERT_TRUE(set);
  const CffFont& font = set->fonts[0];
  auto path_of = [&](std::uint32_t glyph, std::optional<CffSeac>& seac) {
    std::vector<GlyphPathElement> e;
    EXPECT_TRUE(interpret_cff_charstring(*set, font, glyph, e, seac));
    std::string out;
    append_glyph_path(out, e, kIdentityMatrix, 0);
    return out;
  };
  std::optional<CffSeac> seac;
  const std::string square = "M 10 0 L 110 0 L 110 100 L 10 100 Z";
  EXPECT_EQ(path_of(1, seac), square);
  EXPECT_EQ(path_of(2, seac), square);
  EXPECT_FALSE(seac);
  path_of(4, seac);
  ASSERT_TRUE(seac);
  EXPECT_EQ(seac->adx, 20);
  EXPECT_EQ(seac->ady, 30);
  EXPECT_EQ(seac->base, 65);
  EXPECT_EQ(seac->accent, 194);
}

TEST(PdfCffReader, BrokenInputsAreRefused) {
  const Bytes good = square_font().build();
  // Every truncation either parses (a shorter set) or is refused; none reads outside.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
    std::optional<CffFontSet> set = parse_cff_font_set(shared(part));
    if (!set || set->fonts.empty()) continue;
    for (std::uint32_t g = 0; g < set->fonts[0].char_strings.items.size(); ++g) {
      std::vector<GlyphPathElement> e;
      std::optional<CffSeac> seac;
      (void)interpret_cff_charstring(*set, set->fonts[0], g, e, seac);
    }
  }
  struct Case {
    const char* what;
    Bytes glyph;
  };
  const Case cases[] = {
      {"subroutine out of range", charstring({5, kCallsubr, kEndchar})},
      {"subroutine calling itself", charstring({-107 + 1, kCallsubr})},
      {"moveto without operands", charstring({kRmoveto})},
      {"return outside a subroutine", charstring({kReturn})},
  };
  for (const Case& c : cases) {
    CffFixture f = square_font();
    f.glyphs[1] = c.glyph;
    f.local_subrs.push_back(charstring({-107 + 1, kCallsubr, kReturn}));
    std::optional<CffFontSet> set = parse_cff_font_set(shared(f.build()));
    ASSERT_TRUE(set) << c.what;
    std::vector<GlyphPathElement> e;
    std::optional<CffSeac> seac;
    EXPECT_FALSE(interpret_cff_charstring(*set, set->fonts[0], 1, e, seac)) << c.what;
  }
  EXPECT_FALSE(parse_cff_font_set(shared(Bytes{2, 0, 4, 2})));
}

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
