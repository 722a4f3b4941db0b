// PDF fonts: encodings with their Differences, the fallback text of simple fonts, ToUnicode
// CMaps with their cap, and the loader over small documents written here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// Checks how PDF font dictionaries turn into the records that text extraction reads: code to glyph
// name, code to text, widths, style, embedded programs and Type3 glyphs. The first half calls the
// pure parsers with hand-made objects and CMap text. The second half writes small documents, loads
// fonts from them and compares fields together with the warnings left on the page. The closing
// tests follow record sharing, first through the cache of one page and then through the document,
// which drops records after a run of pages that did not use them.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Takes integers so that a byte such as 0xd8, or a zero, can be written plainly; a string literal
// would stop at the first NUL.
std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back(static_cast<char>(v));
  return s;
}

// Despite its name it accepts objects of any kind, which the Differences rows need for their
// codes.
PdfObject names_array(std::vector<PdfObject> items) { return PdfObject::array(std::move(items)); }

// ---------------------------------------------------------------------------------------
// Glyph names

TEST(PdfGlyphNames, EncodingValues) {
  EXPECT_TRUE(build_glyph_names(PdfObject::null()).empty());
  // Identity-H names no table of glyphs, and the result is the same base table that an integer
  // gives below: code 39 is quoteright. Only a null encoding leaves the map empty.
  GlyphNameMap identity = build_glyph_names(PdfObject::name("Identity-H"));
  EXPECT_EQ(identity.at(39), "quoteright");
  EXPECT_EQ(identity.count(0), 0u);
  EXPECT_EQ(build_glyph_names(PdfObject::name("WinAnsiEncoding")).at(128), "Euro");
  EXPECT_EQ(build_glyph_names(PdfObject::integer(3)).at(39), "quoteright");

  // The base table can also be named inside a dictionary, with no Differences present.
  PdfObject dict = PdfObject::dictionary();
  dict.set("BaseEncoding", PdfObject::name("MacRomanEncoding"));
  EXPECT_EQ(build_glyph_names(dict).at(240), "apple");
}

TEST(PdfGlyphNames, Differences) {
  auto n = [](const char* s) { return PdfObject::name(s); };
  auto i = [](std::int64_t v) { return PdfObject::integer(v); };
  struct Row {
    std::vector<PdfObject> differences;
    std::vector<std::pair<int, std::string>> expect;
  };
  // A number sets the code and every name after it takes the next one: 128 Euro, then 129 bullet.
  // Codes outside 0 to 255 are brought into range, -3 and 70000 to 0 but 300 to 255. Counting
  // stops at 255, so of seven names from 250 on, f and g both land there and g stays. A real
  // number does not set the code, so "second" gets 1. Codes that are not listed keep their base
  // name, as 96 does.
  const std::vector<Row> rows = {
      {{i(39), n("quotesingle"), i(128), n("Euro"), n("bullet")},
       {{39, "quotesingle"}, {128, "Euro"}, {129, "bullet"}, {96, "quoteleft"}}},
      {{i(250), n("a"), n("b"), n("c"), n("d"), n("e"), n("f"), n("g")}, {{250, "a"}, {254, "e"}, {255, "g"}}},
      {{i(-3), n("x")}, {{0, "x"}}},
      {{i(70000), n("x")}, {{0, "x"}}},
      {{i(300), n("x")}, {{255, "x"}}},
      {{n("first"), PdfObject::real(66.0), n("second")}, {{0, "first"}, {1, "second"}}},
      {{i(65), n("caf\xff")}, {{65, "caf\xef\xbf\xbd"}}},
  };
  for (const Row& r : rows) {
    PdfObject dict = PdfObject::dictionary();
    dict.set("Differences", names_array(r.differences));
    GlyphNameMap map = build_glyph_names(dict);
    for (const auto& [code, name] : r.expect) {
      // at() throws when a key is missing; this check names the code in question before that can
      // happen.
      ASSERT_TRUE(map.count(static_cast<std::uint8_t>(code))) << code;
      EXPECT_EQ(map.at(static_cast<std::uint8_t>(code)), name) << code;
    }
  }
}

// Text is derived in two steps, code to glyph name and glyph name to Unicode, so a change in
// either table shows here. The keys are one-byte strings, not numbers.
TEST(PdfGlyphNames, FallbackDecodingOfSimpleFonts) {
  PdfObject font = PdfObject::dictionary();
  font.set("BaseFont", PdfObject::name("Helvetica"));
  ToUnicodeMap standard = fallback_simple_font_text(font);
  EXPECT_EQ(standard.at("A"), "A");
  // In the standard encoding the typewriter apostrophe code is the curly quote, U+2019, so the
  // text differs from the byte.
  EXPECT_EQ(standard.at("'"), "\xe2\x80\x99");  // quoteright
  EXPECT_EQ(standard.count(std::string(1, '\0')), 0u);

  font.set("Encoding", PdfObject::name("WinAnsiEncoding"));
  EXPECT_EQ(fallback_simple_font_text(font).at("\x80"), "\xe2\x82\xac");

  PdfObject symbol = PdfObject::dictionary();
  symbol.set("BaseFont", PdfObject::name("Symbol"));
  // Symbol brings its own encoding, chosen by BaseFont alone: the byte for "a" stands for Greek
  // alpha, U+03B1.
  EXPECT_EQ(fallback_simple_font_text(symbol).at("a"), "\xce\xb1");  // alpha

  PdfObject type3 = PdfObject::dictionary();
  PdfObject enc = PdfObject::dictionary();
  // Code 1 gets the name g1, which has no known text, and therefore no entry. Code 2 gets B and
  // does, so one unknown name does not disturb its neighbour.
  enc.set("Differences", names_array({PdfObject::integer(1), PdfObject::name("g1"), PdfObject::name("B")}));
  type3.set("Encoding", enc);
  ToUnicodeMap t = fallback_simple_font_text(type3);
  EXPECT_EQ(t.count("\x01"), 0u);
  EXPECT_EQ(t.at("\x02"), "B");
}

// ---------------------------------------------------------------------------------------
// CMap tokens and destinations

TEST(PdfCmapTokens, Hex) {
  struct Row {
    const char* text;
    std::optional<std::string> bytes;
  };
  // No digits at all is a valid, empty string, whereas an odd count, a space or a letter beyond F
  // gives no value. White space is refused at this level; the CMap reader accepts it inside a hex
  // token nevertheless.
  const Row rows[] = {
      {"0041", std::string("\x00\x41", 2)},
      {"aBcD", "\xab\xcd"},
      {"", ""},
      {"041", std::nullopt},
      {"00 41", std::nullopt},
      {"0G", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_cmap_hex(r.text), r.bytes) << r.text;
}

TEST(PdfCmapTokens, Destinations) {
  struct Row {
    std::string bytes;
    std::optional<std::string> text;
  };
  // Rows of even length are read as big-endian UTF-16 and rows of odd length as UTF-8. D83D DE00
  // is a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone half becomes U+FFFD,
  // while a single byte that is not UTF-8 yields no text at all.
  const std::vector<Row> rows = {
      {std::string("\x00\x41", 2), "A"},
      {b({0xd8, 0x3d, 0xde, 0x00}), "\xf0\x9f\x98\x80"},
      {"A", "A"},
      {"\xc3\xa9\x41",
       "\xc3\xa9"
       "A"},
      {"\xff", std::nullopt},
      {b({0xd8, 0x00}), "\xef\xbf\xbd"},
      {std::string("\xd8\x00\x00\x42", 4),
       "\xef\xbf\xbd"
       "B"},  // the unit after is read again
      {b({0xdc, 0x00}), "\xef\xbf\xbd"},
      {"", ""},
      {std::string("\x00\x41\x00\x42", 4), "AB"},
  };
  for (const Row& r : rows) EXPECT_EQ(decode_cmap_destination(r.bytes), r.text);
}

// ---------------------------------------------------------------------------------------
// ToUnicode CMaps

ToUnicodeMap cmap(const std::string& text, std::size_t cap = kMaxFontMapEntries) {
  // Hands back the map alone, so the tests that care whether the cap was reached call the parser
  // directly.
  return parse_to_unicode_cmap(span_of(text), cap).map;
}

TEST(PdfToUnicode, Blocks) {
  struct Row {
    const char* what;
    std::string cmap;
    ToUnicodeMap expect;
  };
  // Ranges count the destination up as a whole: after 00FF comes 0100, so <11> maps to U+0100. In
  // the array form each token uses up one code even if it is bad: <0061> goes to 5, the odd-length
  // one leaves 6 empty, <0063> goes to 7, and <0064> is past the end. Ranges that are reversed, of
  // unequal length or longer than four bytes add nothing.
  const std::vector<Row> rows = {
      {"bfchar forms",
       "/CIDInit /ProcSet findresource begin\n4 beginbfchar\n<01> <0041>\n<02> <D83DDE00>\n<03> <41>\n<04> "
       "<D800>\nendbfchar\nendcmap\n",
       {{b({1}), "A"}, {b({2}), "\xf0\x9f\x98\x80"}, {b({3}), "A"}, {b({4}), "\xef\xbf\xbd"}}},
      // A CMap is read as PostScript tokens: line ends mean nothing.
      {"two pairs on a line map both",
       "1 beginbfchar\n<01> <0041> <02> <0042>\nendbfchar\n",
       {{b({1}), "A"}, {b({2}), "B"}}},
      {"carriage returns alone end lines", "1 beginbfchar\r<01> <0041>\rendbfchar\r", {{b({1}), "A"}}},
      {"all on one line",
       "/CMapName /X def 2 beginbfchar <01> <0041> <02> <0662> endbfchar endcmap",
       {{b({1}), "A"}, {b({2}), "\xd9\xa2"}}},
      {"crlf lines", "1 beginbfchar\r\n<01> <0041>\r\nendbfchar\r\n", {{b({1}), "A"}}},
      {"outside a block nothing is read", "<01> <0041>\n", {}},
      {"keyword lines keep their data",
       "1 beginbfchar <05> <0041>\n<01> <0042> endbfchar\n<02> <0043>\n",
       {{b({5}), "A"}, {b({1}), "B"}}},
      {"indented lines are trimmed", "  beginbfchar  \n\t<01> <0041>\t\n endbfchar\n", {{b({1}), "A"}}},
      // White space within a hex string is part of it; odd digits and a lone code add nothing.
      {"bad tokens add nothing",
       "beginbfchar\n<0 1> <0041>\n<02> <041>\n<03> <FF>\n<04>\nendbfchar\n",
       {{b({1}), "A"}}},
      {"a dictionary mark is no code", "beginbfchar\n<<01> <<0041>>\nendbfchar\n", {}},
      {"a comment runs to the line end", "beginbfchar % <02> <0042>\n<01> <0041>\nendbfchar\n", {{b({1}), "A"}}},
      {"a glyph name destination",
       "beginbfchar <01> /fi <02> /space endbfchar",
       {{b({1}), "\xef\xac\x81"}, {b({2}), " "}}},
      {"later entries replace", "beginbfchar\n<01> <0041>\n<01> <0042>\nendbfchar\n", {{b({1}), "B"}}},
      {"empty source codes are never stored",
       "beginbfchar\n<> <0041>\nendbfchar\nbeginbfrange\n<> <> <0041>\n"
       "endbfrange\n",
       {}},
      {"range",
       "beginbfrange\n<0000> <0002> <0041>\nendbfrange\n",
       {{b({0, 0}), "A"}, {b({0, 1}), "B"}, {b({0, 2}), "C"}}},
      {"range with carry",
       "beginbfrange\n<10> <11> <00FF>\nendbfrange\n",
       {{b({0x10}), "\xc3\xbf"}, {b({0x11}), "\xc4\x80"}}},
      {"range lengths differ", "beginbfrange\n<00> <0100> <0041>\nendbfrange\n", {}},
      {"range reversed", "beginbfrange\n<05> <01> <0041>\nendbfrange\n", {}},
      {"range longer than four bytes", "beginbfrange\n<0000000000> <0000000001> <0041>\nendbfrange\n", {}},
      {"array form", "beginbfrange\n<0005> <0007> [<0061> <0062>]\nendbfrange\n", {{b({0, 5}), "a"}, {b({0, 6}), "b"}}},
      {"array form skips a bad token only",
       "beginbfrange\n<0005> <0007> [<0061> <06 2> <0063> <0064>]\nendbfrange\n",
       {{b({0, 5}), "a"}, {b({0, 7}), "c"}}},
      {"three-token range with a spaced destination",
       "beginbfrange\n<01> <02> <00 41>\nendbfrange\n",
       {{b({1}), "A"}, {b({2}), "B"}}},
      {"three-token range with a bad destination", "beginbfrange\n<01> <02> <041>\nendbfrange\n", {}},
      {"ranges on one line",
       "2 beginbfrange <01> <02> <0041> <05> <05> [<0062>] endbfrange",
       {{b({1}), "A"}, {b({2}), "B"}, {b({5}), "b"}}},
  };
  for (const Row& r : rows) EXPECT_EQ(cmap(r.cmap), r.expect) << r.what;
}

TEST(PdfToUnicode, RangeSizes) {
  // Both ends count: 0x7E - 0x20 + 1 = 95. By the same sum <000000> to <010000> holds 65537 codes
  // and is accepted, while a range of 131073 is dropped as a whole and not shortened.
  EXPECT_EQ(cmap("beginbfrange\n<20> <7E> <0020>\nendbfrange\n").size(), 95u);
  EXPECT_EQ(cmap("beginbfrange\n<20> <7E> <0020>\nendbfrange\n").at(" "), " ");
  EXPECT_EQ(cmap("beginbfrange\n<000000> <010000> <0041>\nendbfrange\n").size(), 65537u);
  EXPECT_TRUE(cmap("beginbfrange\n<000000> <020000> <0041>\nendbfrange\n").empty());
  // Two-byte destinations wrap within their length.
  ToUnicodeMap wrap = cmap("beginbfrange\n<01> <02> <FFFF>\nendbfrange\n");
  // FFFF + 1 wraps to 0000 and does not grow to a third byte. The text is U+0000, a single NUL,
  // hence the explicit length.
  EXPECT_EQ(wrap.at(b({2})), std::string("\0", 1));
}

TEST(PdfToUnicode, EntryCapStopsReading) {
  // A crafted map repeating a full range: the total is capped, and the cap is reported.
  std::string text = "beginbfrange\n";
  // Eight ranges of 65536 codes each reuse the same keys.
  for (int i = 0; i < 8; ++i) text += "<0000> <FFFF> <0041>\n";
  text += "endbfrange\n";
  CmapReadResult capped = parse_to_unicode_cmap(span_of(text), 100000);
  EXPECT_TRUE(capped.capped);
  // The map holds fewer entries than the cap of 100000 and is still reported as capped. What
  // counts is entries read, repeats included: the second range would bring the total to 131072.
  EXPECT_EQ(capped.map.size(), 65536u);
  // The third entry is the one past the cap of 2; the first two remain usable.
  CmapReadResult small = parse_to_unicode_cmap(span_of(std::string("beginbfchar\n<01> <41>\n<02> <42>\n<03> <43>\n"
                                                                   "endbfchar\n")),
                                               2);
  EXPECT_TRUE(small.capped);
  EXPECT_EQ(small.map.size(), 2u);
  // Reaching the cap exactly is not an overrun; the flag is set when a further entry has to be
  // refused.
  CmapReadResult fits =
      parse_to_unicode_cmap(span_of(std::string("beginbfchar\n<01> <41>\n<02> <42>\nendbfchar\n")), 2);
  EXPECT_FALSE(fits.capped);
  EXPECT_EQ(fits.map.size(), 2u);
}

TEST(PdfToUnicode, InvalidUtf8BytesAreReplacedNotFatal) {
  // The stray byte stands directly before the opening bracket, and the pair behind it has to be
  // read all the same.
  EXPECT_EQ(cmap("beginbfchar\n\xff<01> <0041>\nendbfchar\n"), (ToUnicodeMap{{b({1}), "A"}}));
}

TEST(PdfToUnicode, SimpleFontMapKeepsOneByteCodes) {
  // Zero-led sources stand for their last byte, a one-byte source wins over them, and a
  // code that needs two bytes is dropped; <0000> is code 0.
  const ToUnicodeMap map = simple_font_text_map(
      cmap("beginbfchar\n<0000> <0030>\n<0041> <0059>\n<41> <005A>\n<00000042> <0042>\n<4142> <0058>\n"
           "<0143> <0043>\nendbfchar\n"));
  // <0143> is dropped like <4142>, since its leading byte is not zero. <00000042> shows that
  // several leading zeros are allowed. The result has three entries from six lines because <0041>
  // loses its place to <41>.
  EXPECT_EQ(map, (ToUnicodeMap{{b({0}), "0"}, {b({0x41}), "Z"}, {b({0x42}), "B"}}));
}

// ---------------------------------------------------------------------------------------
// The loader over documents

// Objects: 1 catalog, 2 pages, 3 page whose Font resources name object 4 as /F1 (and /F2
// when asked); the test's objects follow from 4 on.
struct FontDoc {
  // Stays null when loading failed, so object() and font() may be called only after a successful
  // load.
  std::unique_ptr<PdfDocument> document;
  // Shared by all calls of font() on this fixture: warnings gather here from load to load.
  Page page = new_page(1, "pdf", 200, 100);

  // The given objects are appended after three fixed ones, so the first gets number 4, the second
  // 5 and so on. References inside the test strings rely on this count, and adding an object in
  // the middle shifts those behind it.
  explicit FontDoc(const std::vector<std::string>& objects, std::uint64_t stream_limit = 1 << 20) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"};
    bodies.insert(bodies.end(), objects.begin(), objects.end());
    std::string pdf = pdf_test::build_pdf(bodies);
    auto loaded = PdfDocument::load(std::make_shared<const Bytes>(pdf.begin(), pdf.end()), stream_limit);
    // A constructor cannot use the fatal assertions, which return from the function, so the
    // failure is recorded and the move is guarded separately.
    EXPECT_TRUE(loaded.ok());
    if (loaded.ok()) document = std::move(*loaded);
  }
  PdfObject object(std::uint32_t n) const { return document->object(PdfObjectId{n, 0}); }
  // Loads with the limit of this call, which is separate from the limit the document was opened
  // with, and without a page cache.
  std::shared_ptr<PdfFont> font(std::uint32_t n = 4, std::uint64_t limit = 1 << 20, std::string name = "F1") {
    return load_pdf_font(*document, name, object(n), limit, page);
  }
};

// The document is destroyed on return and the font is not, so tests that use this read fields of a
// record that has outlived its source.
std::shared_ptr<PdfFont> simple_font(const std::string& dict) {
  FontDoc doc({dict});
  return doc.font();
}

TEST(PdfFontLoad, FamilyAndStyle) {
  struct Row {
    const char* base_font;  // the BaseFont entry as written, or "" for none
    const char* family;
    bool bold;
    bool italic;
  };
  // All text up to the first plus sign is cut, whatever its length, so Foo+Bar+Baz leaves Bar+Baz.
  // A hyphen or comma before a style becomes a space. Bd and Black count as bold, Oblique as
  // italic. A byte that is not UTF-8 turns into U+FFFD. A BaseFont written as a string is treated
  // like a missing one and gets the default family list.
  const Row rows[] = {
      // The family drops the style words; the style part of the name still makes it bold.
      {"/ABCDEF+Arial-BoldMT", "Arial", true, false},
      {"/Arial-BoldMT", "Arial", true, false},
      {"/Arial-ItalicMT", "Arial", false, true},
      {"/ABCDEF+HelveticaNeueLTStd-BdCn", "HelveticaNeueLTStd BdCn", true, false},
      {"/Calibri-Bold", "Calibri Bold", true, false},
      {"/Foo+Bar+Baz", "Bar+Baz", false, false},
      {"/TimesNewRoman,BoldItalic", "TimesNewRoman BoldItalic", true, true},
      {"/Helvetica-Oblique", "Helvetica Oblique", false, true},
      {"/Segoe-Black", "Segoe Black", true, false},
      {"/Caf#E9", "Caf\xef\xbf\xbd", false, false},
      {"(Helvetica)", "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif", false, false},
      {"", "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif", false, false},
  };
  for (const Row& r : rows) {
    std::string dict = "<< /Type /Font /Subtype /Type1 ";
    if (*r.base_font) dict += std::string("/BaseFont ") + r.base_font;
    auto f = simple_font(dict + " >>");
    EXPECT_EQ(f->family, r.family) << r.base_font;
    EXPECT_EQ(f->bold, r.bold) << r.base_font;
    EXPECT_EQ(f->italic, r.italic) << r.base_font;
    EXPECT_FALSE(f->composite);
  }
}

TEST(PdfFontLoad, EmbeddedProgramAndCustomFlag) {
  // These two become objects 6 and 7 of each document: one readable program and one whose data are
  // no deflate stream.
  const std::string program = pdf_test::stream_object("PROGRAM");
  const std::string undecodable = pdf_test::stream_object("xx", "/Filter /FlateDecode");
  struct Row {
    const char* what;
    std::string base;
    std::string descriptor_keys;  // entries of the descriptor (object 5); objects 6 and 7 follow
    std::optional<std::string> program;
    bool custom;
  };
  // The keys are tried in turn until one can be decoded, so both an integer and a broken stream
  // under FontFile lead on to FontFile2. The custom flag depends on less: a stream that fails to
  // decode still sets it, but a well-known family or a missing BaseFont keeps it off even though
  // the program is loaded.
  const std::vector<Row> rows = {
      {"FontFile2 of a custom name", "/XYZSans", "/FontFile2 6 0 R", "PROGRAM", true},
      {"well-known family", "/ABCDEF+Helvetica-Bold", "/FontFile2 6 0 R", "PROGRAM", false},
      {"no BaseFont", "", "/FontFile2 6 0 R", "PROGRAM", false},
      {"undecodable FontFile3 still marks custom", "/XYZSans", "/FontFile3 7 0 R", std::nullopt, true},
      {"FontFile not a stream, FontFile2 used", "/XYZSans", "/FontFile 5 /FontFile2 6 0 R", "PROGRAM", true},
      {"FontFile first", "/XYZSans", "/FontFile 6 0 R /FontFile2 7 0 R", "PROGRAM", true},
      {"failed FontFile falls to FontFile2", "/XYZSans", "/FontFile 7 0 R /FontFile2 6 0 R", "PROGRAM", true},
      {"no program", "/XYZSans", "", std::nullopt, false},
  };
  for (const Row& r : rows) {
    std::string font = "<< /Type /Font /Subtype /TrueType /FontDescriptor 5 0 R ";
    if (!r.base.empty()) font += "/BaseFont " + r.base;
    FontDoc doc({font + " >>", "<< /Type /FontDescriptor " + r.descriptor_keys + " >>", program, undecodable});
    auto f = doc.font();
    if (r.program) {
      // Fatal, because the next statement dereferences the program.
      ASSERT_TRUE(f->font_program) << r.what;
      EXPECT_EQ(std::string(f->font_program->begin(), f->font_program->end()), *r.program) << r.what;
    } else {
      EXPECT_FALSE(f->font_program) << r.what;
    }
    EXPECT_EQ(f->custom_font, r.custom) << r.what;
  }
}

TEST(PdfFontLoad, StreamsOverTheLimitCountAsAbsent) {
  // 4000 bytes lie between the two limits used below, 1000 and 10000. The CMap is padded with
  // spaces to pass the lower one too, so both streams change sides together.
  const std::string big(4000, 'x');
  FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /XYZSans /FontDescriptor 5 0 R /ToUnicode 7 0 R >>",
               "<< /FontFile 6 0 R >>", pdf_test::stream_object(big),
               pdf_test::stream_object("beginbfchar\n<41> <0042>\nendbfchar\n" + std::string(4000, ' '))});
  auto small = doc.font(4, 1000);
  EXPECT_FALSE(small->font_program);
  EXPECT_TRUE(small->custom_font);
  // The map sends <41> to "B" and the fallback gives "A", so the text reveals which of the two was
  // used.
  EXPECT_EQ(small->to_unicode.at("A"), "A");  // fallback decoding, not the CMap
  // Loading the same object again under a larger limit has to bring the streams back; the record
  // made under the small limit must not be handed out.
  auto large = doc.font(4, 10000);
  ASSERT_TRUE(large->font_program);
  EXPECT_EQ(large->font_program->size(), big.size());
  EXPECT_EQ(large->to_unicode.at("A"), "B");
}

TEST(PdfFontLoad, SimpleWidths) {
  struct Row {
    const char* what;
    std::string entries;
    WidthMap widths;
    double default_width;
  };
  // Element k of Widths belongs to FirstChar + k, and an element that is not a number still uses
  // up its code: with 32 as the start, 250 goes to 32 and 300 to 34. A negative start becomes 0
  // and 31.5 rounds to 32. MissingWidth of the descriptor replaces the default of 500.
  const std::vector<Row> rows = {
      {"first char", "/FirstChar 32 /Widths [250 (x) 300]", {{32, 250}, {34, 300}}, 500},
      {"negative first char", "/FirstChar -1 /Widths [250 (x) 300]", {{0, 250}, {2, 300}}, 500},
      {"no first char", "/Widths [250 300]", {{0, 250}, {1, 300}}, 500},
      {"real first char rounds half away", "/FirstChar 31.5 /Widths [250]", {{32, 250}}, 500},
      {"missing width", "/FirstChar 1 /Widths [7] /FontDescriptor 5 0 R", {{1, 7}}, 321},
      {"indirect widths", "/FirstChar 0 /Widths 6 0 R", {{0, 9}, {1, 8.5}}, 500},
  };
  for (const Row& r : rows) {
    // Object 5 is the descriptor and object 6 the widths array; rows that refer to neither are
    // unaffected by them.
    FontDoc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /XYZ " + r.entries + " >>", "<< /MissingWidth 321 >>",
                 "[9 8.5]"});
    auto f = doc.font();
    EXPECT_EQ(f->widths, r.widths) << r.what;
    EXPECT_EQ(f->default_width, r.default_width) << r.what;
  }
}

TEST(PdfFontLoad, StandardFontWithoutWidths) {
  auto helv = simple_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_EQ(helv->widths.at('A'), 667);
  EXPECT_EQ(helv->default_width, 500);
  // Standard widths follow the glyph name, not the code: Differences puts AE at 65, so the entry
  // for 'A' is the width of AE, 1000.
  auto times =
      simple_font("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding << /Differences [65 /AE] >> >>");
  EXPECT_EQ(times->widths.at('A'), 1000);  // Times-Bold AE
  // Widths present: no standard widths.
  auto given = simple_font("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [1] >>");
  EXPECT_EQ(given->widths, (WidthMap{{65, 1}}));
}

// The entries passed in go into the descendant, object 5, where a composite font keeps its widths.
// The document ends with this function, so a caller that wants the warnings passes a page to
// receive a copy.
std::shared_ptr<PdfFont> type0_font(const std::string& w_and_dw, const std::string& encoding = "/Identity-H",
                                    Page* page_out = nullptr) {
  FontDoc doc({"<< /Type /Font /Subtype /Type0 /BaseFont /XYZ /Encoding " + encoding + " /DescendantFonts [5 0 R] >>",
               "<< /Type /Font /Subtype /CIDFontType2 " + w_and_dw + " >>"});
  auto f = doc.font();
  // Copied after the load, since the warnings are not on the page before it.
  if (page_out) *page_out = doc.page;
  return f;
}

TEST(PdfFontLoad, CidWidths) {
  struct Row {
    const char* w;
    WidthMap widths;
  };
  // W mixes two forms, a first code with a list of widths and a first and last code with one
  // width. A reversed or too wide range is skipped and reading continues, so the entry behind it
  // arrives. A negative code or a width that is no number ends the reading instead. In lists a bad
  // element uses up its code. At 4294967295, the largest 32-bit code, the count cannot advance, so
  // the second width overwrites the first.
  const std::vector<Row> rows = {
      {"[1 [500 600] 10 12 700]", {{1, 500}, {2, 600}, {10, 700}, {11, 700}, {12, 700}}},
      {"[5 1 300 7 [400]]", {{7, 400}}},
      {"[-1 [500] 7 [400]]", {}},
      {"[0 70000 500 3 [1]]", {{3, 1}}},
      {"[0 65536 500]", {}},  // checked by size below
      {"[2 [1 (x) 3]]", {{2, 1}, {4, 3}}},
      {"[1.5 [9]]", {{2, 9}}},
      {"[1 2]", {}},
      {"[1]", {}},
      {"[1 2 (w) 5 [6]]", {}},
      {"[4294967295 [1 2]]", {{4294967295u, 2}}},
  };
  for (const Row& r : rows) {
    auto f = type0_font(std::string("/W ") + r.w);
    // 0 to 65536 is 65537 codes, the widest range shown to be accepted. Its map is too long to
    // write out, so the size stands in for it.
    if (std::string(r.w) == "[0 65536 500]") {
      EXPECT_EQ(f->widths.size(), 65537u);
      continue;
    }
    EXPECT_EQ(f->widths, r.widths) << r.w;
  }
  // Composite fonts default to 1000, not to the 500 of simple fonts; DW replaces that value,
  // fractions included.
  EXPECT_EQ(type0_font("")->default_width, 1000);
  EXPECT_EQ(type0_font("/DW 333.5")->default_width, 333.5);
  // A W that is not an array is ignored, not an error.
  EXPECT_TRUE(type0_font("/W 5")->widths.empty());
}

TEST(PdfFontLoad, WidthCapWarns) {
  // Five full ranges exceed the per-font total; the rest keep the default width.
  std::string w = "/W [";
  // Range i begins at i * 65537 and holds 65537 codes, so no two overlap and every entry adds to
  // the map. Four ranges make 262148, already 4 above the cap of 262144, so the cut falls inside
  // the fourth.
  for (int i = 0; i < 5; ++i) w += std::to_string(i * 65537) + " " + std::to_string(i * 65537 + 65536) + " 250 ";
  Page page = new_page(1, "pdf", 1, 1);
  auto f = type0_font(w + "]", "/Identity-H", &page);
  EXPECT_EQ(f->widths.size(), kMaxFontMapEntries);
  // Searches the list and does not compare it whole, because the font has no ToUnicode map and
  // brings a warning about that as well.
  EXPECT_NE(std::find(page.warnings.begin(), page.warnings.end(),
                      "PDF font F1 has more than 262144 width entries; the rest take the default width"),
            page.warnings.end());
}

TEST(PdfFontLoad, Type0WarningsAndIdentity) {
  const std::string to_unicode = "/ToUnicode 6 0 R";
  struct Row {
    const char* what;
    std::string encoding;
    bool with_to_unicode;
    std::vector<std::string> warnings;
    bool identity;
  };
  const std::string no_map = "Type0 font F1 has no usable ToUnicode map; text may require replacement glyphs";
  // The Identity names alone set the identity flag. The same text given as a string draws no
  // warning yet does not set it, while any other name or string is warned about. An embedded CMap
  // stream or a missing encoding passes silently. Where both warnings apply, the one about the map
  // comes first, and the comparison below depends on that order.
  const std::vector<Row> rows = {
      {"identity without map", "/Identity-H", false, {no_map}, true},
      {"identity-v with map", "/Identity-V", true, {}, true},
      {"named CMap",
       "/UniJIS-UCS2-H",
       false,
       {no_map, "Type0 font F1 uses non-Identity encoding UniJIS-UCS2-H; text positioning may be compromised"},
       false},
      {"string encoding", "(Identity-H)", true, {}, false},
      {"other string",
       "(Foo)",
       true,
       {"Type0 font F1 uses non-Identity encoding Foo; text positioning may be compromised"},
       false},
      {"embedded CMap stream", "7 0 R", true, {}, false},
      {"no encoding", "", true, {}, false},
  };
  for (const Row& r : rows) {
    std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /XYZ /DescendantFonts [5 0 R] ";
    if (!r.encoding.empty()) font += "/Encoding " + r.encoding + " ";
    if (r.with_to_unicode) font += to_unicode;
    // Object 5 is the descendant, 6 the ToUnicode map and 7 the embedded CMap; the last two are
    // always written and used just by the rows that refer to them.
    FontDoc doc({font + " >>", "<< /Subtype /CIDFontType0 >>",
                 pdf_test::stream_object("1 beginbfchar\n<0001> <0041>\nendbfchar\n"),
                 pdf_test::stream_object("/CIDInit /ProcSet findresource", "/Type /CMap")});
    auto f = doc.font();
    EXPECT_TRUE(f->composite) << r.what;
    EXPECT_EQ(doc.page.warnings, r.warnings) << r.what;
    EXPECT_EQ(f->identity_encoding, r.identity) << r.what;
    if (r.with_to_unicode) {
      EXPECT_EQ(f->to_unicode, (ToUnicodeMap{{b({0, 1}), "A"}})) << r.what;
      // The length is taken from the sources in the map: <0001> is two bytes, so codes are read
      // two bytes at a time.
      EXPECT_EQ(f->codespace_lengths, (std::vector<std::uint8_t>{2})) << r.what;
    } else {
      EXPECT_TRUE(f->to_unicode.empty()) << r.what;
      EXPECT_TRUE(f->codespace_lengths.empty()) << r.what;
    }
  }
}

TEST(PdfFontLoad, CodeLengthsAndToUnicodeCap) {
  const std::string entries =
      pdf_test::stream_object("beginbfchar\n<0102> <0041>\n<03> <0042>\n<0004> <0043>\n<050607> <0044>\nendbfchar\n");
  FontDoc doc({"<< /Type /Font /Subtype /Type0 /BaseFont /XYZ /Encoding /Identity-H /ToUnicode 5 0 R >>", entries});
  // Four sources of 2, 1, 2 and 3 bytes give each length once, in ascending order, whatever the
  // order in the CMap.
  EXPECT_EQ(doc.font()->codespace_lengths, (std::vector<std::uint8_t>{1, 2, 3}));
  // A simple font's codes are one byte whatever its map's sources: <0004> is code 4, and the
  // codes the map leaves out read through the encoding.
  FontDoc simple({"<< /Type /Font /Subtype /Type1 /BaseFont /XYZ /ToUnicode 5 0 R >>", entries});
  auto s = simple.font();
  EXPECT_EQ(s->codespace_lengths, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(s->to_unicode.at(b({3})), "B");
  EXPECT_EQ(s->to_unicode.at(b({4})), "C");
  // The map has no entry for this code, so it comes from the encoding: gaps are filled code by
  // code, not only when the map is missing.
  EXPECT_EQ(s->to_unicode.at("a"), "a");
  EXPECT_FALSE(s->to_unicode.contains(b({1, 2})));

  std::string crafted = "beginbfrange\n";
  // Five repeats of one range make 327685 entries read, over the cap of 262144, although the map
  // holds just 65537 different codes. The cap works on the first number.
  for (int i = 0; i < 5; ++i) crafted += "<000000> <010000> <0041>\n";
  FontDoc capped({"<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /ToUnicode 5 0 R >>",
                  pdf_test::stream_object(crafted + "endbfrange\n")});
  auto f = capped.font();
  EXPECT_EQ(f->to_unicode.size(), 65537u);
  // The whole list is compared: a capped map still counts as usable, so the warning about a
  // missing one must not appear next to this.
  EXPECT_EQ(capped.page.warnings,
            (std::vector<std::string>{"PDF font F1 has more than 262144 ToUnicode entries; the rest are ignored"}));
}

TEST(PdfFontLoad, DescriptorOfTheDescendantOnly) {
  // Numbering from 4, the font's own descriptor is object 7 and leads to "OWN" in 10, while the
  // descendant's is 8 and leads to "DESCENDANT" in 11. The program's text thus tells which
  // descriptor was followed. DescendantFonts is itself a reference to an array here, so one more
  // step has to be resolved.
  FontDoc doc(
      {"<< /Type /Font /Subtype /Type0 /BaseFont /XYZ /Encoding /Identity-H /DescendantFonts 5 0 R "
       "/FontDescriptor 7 0 R >>",
       "[6 0 R]", "<< /Subtype /CIDFontType2 /FontDescriptor 8 0 R /CIDToGIDMap 9 0 R >>", "<< /FontFile2 10 0 R >>",
       "<< /FontFile3 11 0 R >>", pdf_test::stream_object(b({0, 0, 0, 7})), pdf_test::stream_object("OWN"),
       pdf_test::stream_object("DESCENDANT")});
  auto f = doc.font();
  ASSERT_TRUE(f->font_program);
  EXPECT_EQ(std::string(f->font_program->begin(), f->font_program->end()), "DESCENDANT");
  ASSERT_TRUE(f->cid_to_gid);
  // The table is kept as raw bytes, two per CID with the high byte first: CID 0 maps to glyph 0
  // and CID 1 to glyph 7.
  EXPECT_EQ(*f->cid_to_gid, (Bytes{0, 0, 0, 7}));

  // The name Identity means that CID and glyph number are the same, so no table is stored.
  auto identity_map = type0_font("/CIDToGIDMap /Identity");
  EXPECT_FALSE(identity_map->cid_to_gid);
  // Simple fonts have no CID map even when the key is there.
  FontDoc simple({"<< /Type /Font /Subtype /TrueType /CIDToGIDMap 5 0 R >>", pdf_test::stream_object("xx")});
  EXPECT_FALSE(simple.font()->cid_to_gid);
}

TEST(PdfFontLoad, Type3) {
  // Differences gives 65 to square, 66 to missing and 67 to circle. The CharProcs entry for
  // missing is an integer and not a stream, so two procedures remain out of three names.
  FontDoc doc(
      {"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs 5 0 R /Resources << "
       "/ProcSet [/PDF] >> /Encoding << /Differences [65 /square /missing /circle] >> /FirstChar 65 /Widths "
       "[10 20 30] >>",
       "<< /square 6 0 R /circle 7 0 R /missing 5 >>", pdf_test::stream_object("0 0 10 10 re f"),
       pdf_test::stream_object("x", "/Filter /FlateDecode")});
  auto f = doc.font();
  ASSERT_TRUE(f->type3);
  const double hundredth = static_cast<double>(0.01f);  // reals are 32-bit
  EXPECT_EQ(f->type3->font_matrix, (Matrix{hundredth, 0, 0, hundredth, 0, 0}));
  ASSERT_EQ(f->type3->char_procs.size(), 2u);
  const PdfObject& square = f->type3->char_procs.at(65);
  // The glyph must be the stream itself and not a reference, so that it can be read without going
  // back to the document.
  EXPECT_FALSE(square.is_indirect());
  Result<Bytes> raw = square.raw_bytes();
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(std::string(raw->begin(), raw->end()), "0 0 10 10 re f");
  // The copy keeps its encoded bytes and its filter.
  EXPECT_EQ(f->type3->char_procs.at(67).filter_names(), (std::vector<std::string>{"FlateDecode"}));
  ASSERT_TRUE(f->type3->resources);
  EXPECT_TRUE(f->type3->resources->get("ProcSet").is_array());
  // Code 66 has no procedure but keeps its width, since widths are read independently of the
  // glyphs.
  EXPECT_EQ(f->widths.at(66), 20);

  struct Row {
    const char* what;
    std::string font;
    bool has_type3;
  };
  // Without one usable glyph the font gets no Type3 part at all, and with no encoding there is no
  // code to attach a glyph to. A matrix of four numbers is not taken in part; the default scale of
  // 0.001 replaces it.
  const std::vector<Row> rows = {
      {"no glyph found", "/CharProcs << /zz 5 0 R >> /Encoding << /Differences [65 /a /b] >>", false},
      {"no encoding", "/CharProcs << /a 5 0 R >>", false},
      {"four-number matrix",
       "/FontMatrix [0.01 0 0 0.01] /CharProcs << /a 5 0 R >> /Encoding << /Differences [1 /a] >>", true},
  };
  for (const Row& r : rows) {
    FontDoc d({"<< /Type /Font /Subtype /Type3 " + r.font + " >>", pdf_test::stream_object("0 0 m")});
    auto t = d.font();
    EXPECT_EQ(static_cast<bool>(t->type3), r.has_type3) << r.what;
    if (t->type3) {
      EXPECT_EQ(t->type3->font_matrix, (Matrix{0.001, 0, 0, 0.001, 0, 0})) << r.what;
    }
  }
}

TEST(PdfFontLoad, KindsBySubtypeBytes) {
  EXPECT_TRUE(type0_font("")->composite);
  // The subtype has to be the name Type0 exactly. A longer name, other letter case or a string
  // with the same text makes a simple font, and the default width of 500 confirms that the simple
  // path was taken.
  for (const char* subtype : {"/Type0x", "/type0", "(Type0)", "/MMType1"}) {
    auto f = simple_font(std::string("<< /Type /Font /Subtype ") + subtype + " /DescendantFonts [5 0 R] >>");
    EXPECT_FALSE(f->composite) << subtype;
    EXPECT_EQ(f->default_width, 500) << subtype;
  }
}

TEST(PdfFontLoad, TablesAndThePageCache) {
  FontDoc doc(
      {"<< /Type /Font /Subtype /Type0 /Encoding /Foo >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  PdfObject resources = PdfObject::dictionary();
  PdfObject fonts = PdfObject::dictionary();
  // F1 and F2 name the same object, H another. N is an integer and S a stream, so neither is a
  // font dictionary and both are left out, which gives the table size of 3.
  fonts.set("F1", doc.object(4));
  fonts.set("F2", doc.object(4));
  fonts.set("H", doc.object(5));
  fonts.set("N", PdfObject::integer(3));
  fonts.set("S", PdfObject::stream(PdfObject::dictionary(), Bytes{}));
  resources.set("Font", fonts);
  PageResourceCache cache;
  FontTable table = load_pdf_fonts(*doc.document, &resources, 1 << 20, doc.page, &cache);
  ASSERT_EQ(table.size(), 3u);
  // Compares pointers, so equal contents in two separate records would not pass.
  EXPECT_EQ(table.at("F1"), table.at("F2"));  // one font object, loaded once for the page
  EXPECT_EQ(cache.fonts.size(), 2u);
  EXPECT_EQ(table.at("H")->family, "Helvetica");
  // The second load with the same cache must return the same record and add no warnings; the list
  // compared below covers both loads.
  FontTable again = load_pdf_fonts(*doc.document, &resources, 1 << 20, doc.page, &cache);
  EXPECT_EQ(again.at("H"), table.at("H"));
  // Shared records still warn under each resource name, once per page.
  EXPECT_EQ(
      doc.page.warnings,
      (std::vector<std::string>{"Type0 font F1 has no usable ToUnicode map; text may require replacement glyphs",
                                "Type0 font F1 uses non-Identity encoding Foo; text positioning may be compromised",
                                "Type0 font F2 has no usable ToUnicode map; text may require replacement glyphs",
                                "Type0 font F2 uses non-Identity encoding Foo; text positioning may be compromised"}));

  // Missing resources and a Font entry of the wrong kind give an empty table and not an error.
  EXPECT_TRUE(load_pdf_fonts(*doc.document, nullptr, 1 << 20, doc.page).empty());
  PdfObject no_font = PdfObject::dictionary();
  no_font.set("Font", PdfObject::integer(1));
  EXPECT_TRUE(load_pdf_fonts(*doc.document, &no_font, 1 << 20, doc.page).empty());
  // Without a page cache the records come from the document, which keeps them for later
  // pages.
  FontTable uncached = load_pdf_fonts(*doc.document, &resources, 1 << 20, doc.page);
  EXPECT_EQ(uncached.at("F1"), table.at("F1"));
  EXPECT_EQ(uncached.at("H"), table.at("H"));
}

TEST(PdfFontLoad, TheDocumentLetsGoOfRecordsNoRecentPageUsed) {
  FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
  // Each call plays one page: trim first, then load with a fresh page cache. A record that is the
  // same in two calls can therefore only have come from the document.
  auto on_page = [&](std::uint32_t n) {
    trim_document_font_cache(*doc.document);  // each page begins with the trim
    Page page = new_page(1, "pdf", 200, 100);
    PageResourceCache cache;
    return load_pdf_font(*doc.document, "F", doc.object(n), 1 << 20, page, &cache);
  };
  // The returned pointer is dropped at once and a weak one kept, so the document is the sole owner
  // and expiry shows the moment it lets go.
  std::weak_ptr<PdfFont> courier = on_page(5);
  const auto helvetica = on_page(4);
  // A record used on every page stays; one that the last 16 pages did not use is released
  // when the next page begins.
  for (int page = 0; page < 15; ++page) EXPECT_EQ(on_page(4), helvetica);
  EXPECT_FALSE(courier.expired());
  EXPECT_EQ(on_page(4), helvetica);
  EXPECT_TRUE(courier.expired());
  EXPECT_NE(on_page(5), nullptr);  // and is read again when a later page names it
}

TEST(PdfFontLoad, LaterPagesTakeTheDocumentsRecordsUnlessTheirLoadingWarned) {
  // Object 4: a Type0 font (its warnings are said at every use); 5: Helvetica; 6: a Type0
  // font whose ToUnicode map reaches its cap, a warning of the loading itself.
  std::string lines;
  // Six ranges of 65537 entries read 393222 in total, enough to pass the cap of 262144 and draw
  // the loading warning.
  for (int i = 0; i < 6; ++i) lines += "<000000> <010000> <0041>\n";
  FontDoc doc({"<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /ToUnicode 7 0 R >>",
               pdf_test::stream_object("beginbfrange\n" + lines + "endbfrange\n")});
  // The page cache lasts for one call, so sharing between the calls below goes through the
  // document, even when the page is the same.
  auto on_page = [&](Page& page, std::uint32_t n, const std::string& name) {
    PageResourceCache cache;
    return load_pdf_font(*doc.document, name, doc.object(n), 1 << 20, page, &cache);
  };
  Page first = new_page(1, "pdf", 200, 100);
  Page second = new_page(2, "pdf", 200, 100);
  auto type0 = on_page(first, 4, "F1");
  auto helvetica = on_page(first, 5, "H");
  auto capped = on_page(first, 6, "C");
  EXPECT_EQ(on_page(second, 4, "G"), type0);
  EXPECT_EQ(on_page(second, 5, "H"), helvetica);
  // The first record is still held by the variable, so a different pointer really means a second
  // load. Keeping the record would have lost the cap warning for the second page.
  EXPECT_NE(on_page(second, 6, "D"), capped);
  EXPECT_EQ(first.warnings,
            (std::vector<std::string>{"Type0 font F1 has no usable ToUnicode map; text may require replacement glyphs",
                                      "PDF font C has more than 262144 ToUnicode entries; the rest are ignored"}));
  // The warnings carry the names used on this page, G and D, so a shared record still reports
  // under the name of its current use. Helvetica adds none on either page.
  EXPECT_EQ(second.warnings,
            (std::vector<std::string>{"Type0 font G has no usable ToUnicode map; text may require replacement glyphs",
                                      "PDF font D has more than 262144 ToUnicode entries; the rest are ignored"}));
  // Within their bound the records stay when a page starts.
  trim_document_font_cache(*doc.document);
  EXPECT_EQ(on_page(second, 5, "H"), helvetica);
}

}  // namespace
}  // namespace lq::pdf
