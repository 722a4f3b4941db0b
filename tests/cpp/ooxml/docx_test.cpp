// DOCX internals: the line breaker, list labels and roman numerals, the styles, numbering
// and notes readers at their edges, the exact event budgets, and the in-memory package entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../layout_capture.hpp"
#include "../zip_fixture.hpp"
#include "ooxml/docx/docx_entries.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq {
namespace {

using docx::DocxLine;

// Runs the DOCX readers on markup held in strings, the line breaker on hand-made runs, and the
// whole conversion on packages built in memory. The readers take byte spans made by bytes, which
// copies nothing, so the string behind a span must outlive its use. Runs come from make_run, and
// line_texts reduces laid-out lines to plain strings for comparison. Tests that need pages or a
// layout object hand it a capturing sink and, for full conversions, inspect the pages collected
// there.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The defaults give runs of identical style, so a test that wants two runs to differ changes only
// the size or colour.
TextRun make_run(std::string text, double size = 10, std::string color = "#000000") {
  TextRun run;
  run.text = std::move(text);
  run.font_size = size;
  run.font_family = "F";
  run.fill = solid_paint(std::move(color), 1);
  return run;
}

// Joins the segments of each line, so comparisons do not depend on how a line is split into styled
// pieces.
std::vector<std::string> line_texts(const std::vector<DocxLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string text;
    for (const auto& segment : line.segments) text += segment.text;
    out.push_back(text);
  }
  return out;
}

TEST(DocxLineBreaker, BreaksAtWhiteSpaceAndCutsLongWords) {
  // At 10 points of the run's face: the widths of an 'a' and of a space.
  const double a = docx::docx_char_advance(make_run("a"), U'a');
  const double space = docx::docx_char_advance(make_run(" "), U' ');
  struct Case {
    const char* what;
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  // Empty text still gives one empty line, and n line feeds give n + 1 lines. A width of exactly
  // four letters and a space holds "aa aa"; 0.1 less moves the second word down. Spaces at the
  // start of the text and at a wrap are dropped. With room for two letters, "aaaaa" is cut into 2,
  // 2 and 1.
  const std::vector<Case> cases = {
      {"no text", "", 100, {""}},
      {"letter and line feed", "a\n", 100, {"a", ""}},
      {"two line feeds", "\n\n", 100, {"", "", ""}},
      {"exact fit stays on one line", "aa aa", a * 4 + space, {"aa aa"}},
      {"one hair less wraps", "aa aa", a * 4 + space - 0.1, {"aa", "aa"}},
      {"leading and wrapped spaces vanish", "  aa   aa", a * 2 + 1, {"aa", "aa"}},
      {"long word is cut", "aaaaa", a * 2 + 0.5, {"aa", "aa", "a"}},
      {"long word after text starts a new line", "a aaaaa", a * 2 + 0.5, {"a", "aa", "aa", "a"}},
      {"page break marker shows as a space", "a" + std::string(docx::kBreakMarker) + "b", 100, {"a b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(line_texts(docx::break_docx_lines({make_run(c.text)}, c.width)), c.lines);
  }
}

TEST(DocxLineBreaker, MergesEqualStylesAndSplitsOnChanges) {
  // Both runs share every style value, so they end up as one segment, with the space from the
  // first run kept between the words.
  const auto one = docx::break_docx_lines({make_run("ab "), make_run("cd")}, 1000);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].segments.size(), 1u);
  EXPECT_EQ(one[0].segments[0].text, "ab cd");
  // The second run differs in colour and the third in size and colour, so neither can join its
  // neighbour.
  const auto two = docx::break_docx_lines({make_run("ab"), make_run("cd", 10, "#FF0000"), make_run("ef", 12)}, 1000);
  ASSERT_EQ(two[0].segments.size(), 3u);
  EXPECT_EQ(two[0].segments[1].text, "cd");
}

TEST(DocxLabels, CountersRomanAndLetters) {
  EXPECT_EQ(docx::format_roman_numeral(1999), "MCMXCIX");
  // There is no sign beyond M, so 4000 is four of them; zero has no roman form and gives an empty
  // string.
  EXPECT_EQ(docx::format_roman_numeral(4000), "MMMM");
  EXPECT_EQ(docx::format_roman_numeral(0), "");
  // A start value near the 64-bit limit is written in digits, not as a run of M's.
  EXPECT_EQ(docx::format_roman_numeral(9223372036854775807ull), "9223372036854775807");

  // Level 0 prints its own counter, level 1 prints both, and level 2 starts at 27 in letters. The
  // override holds a start of 9 but names no level on lvlOverride itself, and the labels expected
  // below still begin at 1.
  const std::string numbering =
      "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:lvlText w:val=\"%1.\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:lvlText w:val=\"%1.%2.\"/></w:lvl><w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"upperLetter\"/>"
      "<w:start w:val=\"27\"/><w:lvlText w:val=\"%3\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride><w:lvl w:ilvl=\"0\"><w:start w:val=\"9\"/>"
      "</w:lvl></w:lvlOverride></w:num></w:numbering>";
  auto parsed = docx::parse_docx_numbering(bytes(numbering), 1000);
  ASSERT_TRUE(parsed.ok());
  testing::CapturingSink sink;
  const docx::NoteMap none;
  const std::unordered_map<std::string, std::vector<docx::DocxBlock>> stories;
  // Labels need only the numbering, so the note maps and stories are empty. One layout serves all
  // the paragraphs because the counters carry on from one to the next.
  docx::DocxLayout layout(*parsed, none, none, none, stories, sink);
  std::vector<std::string> labels;
  // The second 0 moves level 0 on to 2 and restarts level 1, so the next label is 2.1. and not
  // 2.3. The last paragraph shows 27 as AA, the letter after Z doubled.
  for (std::uint64_t level : {0, 1, 1, 0, 1, 2}) {
    docx::DocxParagraph p;
    p.num_id = "5";
    p.ilvl = level;
    p.runs.push_back(make_run("x"));
    // Asking for a label advances its counter, as the two level 1 paragraphs in a row show, so it
    // must be called once per paragraph.
    labels.push_back(docx::docx_label_runs(layout, p).front().text);
  }
  // Each label ends in its suffix, a tab unless the level says otherwise.
  EXPECT_EQ(labels, (std::vector<std::string>{"1.\t", "1.1.\t", "1.2.\t", "2.\t", "2.1.\t", "AA\t"}));
}

TEST(DocxStyles, PropertyEdgesAndInheritance) {
  std::string chain;
  // Builds forty styles, each based on the one before. Bold sits on s0 and italic on s8, so that
  // s39 reaches one and not the other.
  for (int i = 0; i < 40; ++i) {
    chain += "<w:style w:styleId=\"s" + std::to_string(i) + "\">";
    if (i > 0) chain += "<w:basedOn w:val=\"s" + std::to_string(i - 1) + "\"/>";
    if (i == 0) chain += "<w:rPr><w:b/></w:rPr>";
    if (i == 8) chain += "<w:rPr><w:i/></w:rPr>";
    chain += "</w:style>";
  }
  // Style p collects values that are misplaced or unusual: a size inside pPr, a justified
  // alignment, the same face in different case, and a colour that is not hex. Style e has its rPr
  // before its pPr, and both still apply.
  const std::string xml =
      "<w:styles><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"23.5\"/></w:rPr></w:rPrDefault></w:docDefaults>"
      "<w:style w:styleId=\"p\"><w:pPr><w:sz w:val=\"40\"/><w:jc w:val=\"both\"/><w:spacing w:line=\"120\"/>"
      "</w:pPr><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"arial\"/><w:color w:val=\"zz\"/></w:rPr></w:style>"
      "<w:style w:styleId=\"e\"><w:rPr><w:rFonts w:ascii=\"A\" w:eastAsia=\"B\"/></w:rPr><w:pPr><w:jc w:val=\"end\"/>"
      "</w:pPr></w:style>" +
      chain + "</w:styles>";
  auto styles = docx::parse_docx_styles(bytes(xml), 100000);
  ASSERT_TRUE(styles.ok());
  EXPECT_EQ(styles->defaults.font_size, 11.0);  // "23.5" is not an integer: 22 half-points
  const auto p = docx::resolve_style_props(*styles, "p");
  EXPECT_EQ(p.font_size, 11.0);  // sz outside rPr is ignored
  EXPECT_EQ(p.alignment, docx::ParaAlign::Left);
  // Without a line rule the value counts in 240ths of a line: 120 / 240 is 0.5.
  EXPECT_EQ(p.line_spacing, 0.5);  // half the face's line height, as written
  EXPECT_EQ(p.line_rule, docx::LineRule::Auto);
  // The East Asian name equals the first one except for case, so it is not listed again; style e
  // below has two distinct names and keeps both.
  EXPECT_EQ(p.font_family, "Arial");
  EXPECT_EQ(p.color, "#000000");
  const auto e = docx::resolve_style_props(*styles, "e");
  EXPECT_EQ(e.font_family, "A, B");
  EXPECT_EQ(e.alignment, docx::ParaAlign::Right);
  // s39 sees itself and 31 ancestors (down to s8): italic from s8, no bold from s0.
  const auto last = docx::resolve_style_props(*styles, "s39");
  EXPECT_EQ(last.italic, true);
  // Bold must be unset, not false, since false would mean that some style in reach had turned it
  // off.
  EXPECT_FALSE(last.bold.has_value());
}

TEST(DocxNotes, IdsAsWrittenAndLaterNotesWin) {
  const std::string xml =
      "<w:footnotes><w:footnote w:id=\"-1\"><w:p><w:r><w:t>sep</w:t></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"+5\"><w:p><w:r><w:rPr><w:sz w:val=\"16\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>"
      "<w:t>a&lt;b</w:t></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"2\"><w:p><w:r><w:t>old</w:t></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"2\"><w:p><w:r><w:t>new</w:t><w:br/><w:t>line</w:t></w:r></w:p></w:footnote></w:footnotes>";
  // The second argument names the element that holds one note, so the same reader serves other
  // kinds, such as comments.
  auto notes = docx::parse_docx_notes(bytes(xml), "footnote", docx::default_docx_styles(), 1000);
  ASSERT_TRUE(notes.ok());
  // The separator note with a negative id is left out of the map.
  EXPECT_EQ(notes->count("-1"), 0u);
  // Ids are kept as text, so the key is "+5" with its sign and not 5.
  ASSERT_EQ(notes->count("+5"), 1u);
  const TextRun& run = notes->at("+5").at(0).runs.at(0);
  EXPECT_EQ(run.text, "a<b");
  // Size 16 is in half-points, so 8 points. Superscript reduces that to 0.75 of it, 6, and raises
  // the text by 0.35 of it, 2.8.
  EXPECT_DOUBLE_EQ(run.font_size, 6);
  EXPECT_DOUBLE_EQ(run.baseline_shift, 2.8);
  // The line break becomes a line feed inside the text, and the pieces around it join into a
  // single run.
  EXPECT_EQ(notes->at("2").at(0).runs.at(0).text, "new\nline");
}

TEST(DocxBudgets, EndOfInputCountsAsAnEvent) {
  // <a>, <b/>, </a> and the end of input: four events.
  const std::string xml = "<a><b/></a>";
  docx::DocxStyles styles = docx::default_docx_styles();
  docx::DocxNumbering numbering;
  const RelationshipMap rels;
  // The body reader's context needs a package, though this markup refers to nothing in it; an
  // archive without entries is enough.
  auto package = open_opc_package_bytes(test::ZipFixture().build(), 1024);
  ASSERT_TRUE(package.ok());
  // A budget of 3 covers every tag and fails only on the end of input, while 4 is an exact fit.
  for (std::uint64_t budget : {0, 3, 4}) {
    SCOPED_TRACE(budget);
    // The body reader takes its budget from the context; the other three readers get it as an
    // argument.
    const docx::DocxPartContext context{styles, numbering, rels, "word/document.xml", *package, budget, nullptr};
    const bool fits = budget >= 4;
    auto body = docx::parse_docx_body(bytes(xml), context);
    EXPECT_EQ(body.ok(), fits);
    if (!fits) {
      // The message names the part by its last path segment, without the "word/" folder.
      EXPECT_EQ(body.error().message, "document.xml exceeds " + std::to_string(budget) + " XML events");
    }
    // The elements mean nothing to these readers, which skip them without an error, so success
    // depends on the event count alone.
    EXPECT_EQ(docx::parse_docx_styles(bytes(xml), budget).ok(), fits);
    EXPECT_EQ(docx::parse_docx_numbering(bytes(xml), budget).ok(), fits);
    EXPECT_EQ(docx::parse_docx_notes(bytes(xml), "comment", styles, budget).ok(), fits);
  }
}

// Wraps the body in the one part the conversion cannot do without. Styles, numbering and
// relationships are left out, and the tests below show that such a package still converts.
std::vector<std::uint8_t> docx_package(const std::string& body) {
  test::ZipFixture z;
  z.add("word/document.xml", "<w:document xmlns:w=\"x\"><w:body>" + body + "</w:body></w:document>", true);
  return z.build();
}

TEST(DocxPackageEntry, ConvertsBytesAndRefusesCompoundFiles) {
  ConvertOptions options;
  testing::CapturingSink sink;
  // The page break sits inside a single run, so the paragraph itself has to be split over two
  // pages.
  auto result = convert_docx_package(
      docx_package("<w:p><w:r><w:t>one</w:t><w:br w:type=\"page\"/><w:t>two</w:t></w:r></w:p>"), options, sink);
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(sink.pages.size(), 2u);
  EXPECT_EQ(testing::node_text(testing::text_at(sink.pages[1], 0)), "two");
  EXPECT_EQ(sink.pages[1].number, 2u);

  // The signature is padded with zeros to 512 bytes, so the file is recognised by its first bytes
  // alone and refused before it is read as an archive.
  std::vector<std::uint8_t> compound(std::begin(kCompoundFileSignature), std::end(kCompoundFileSignature));
  compound.resize(512, 0);
  auto refused = convert_docx_package(compound, options, sink);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(refused.error().message, kCompoundFileMessage);

  // Three bytes are too few to hold the whole signature, so this input goes on to the archive
  // reader and fails there with a different kind.
  auto short_buffer = convert_docx_package({0xD0, 0xCF, 0x11}, options, sink);
  ASSERT_FALSE(short_buffer.ok());
  EXPECT_EQ(short_buffer.error().kind, ErrorKind::Zip);

  // The styles part is malformed on purpose: the missing document part must be the error reported,
  // not the bad XML.
  test::ZipFixture other;
  other.add("word/styles.xml", "<not xml");
  auto missing = convert_docx_package(other.build(), options, sink);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "DOCX is missing word/document.xml");
}

TEST(DocxPackageEntry, PageLimitStopsAfterTheLastAllowedPage) {
  ConvertOptions options;
  options.max_pages = 1;
  testing::CapturingSink sink;
  auto result = convert_docx_package(
      docx_package("<w:p><w:r><w:t>one</w:t><w:br w:type=\"page\"/><w:t>two</w:t></w:r></w:p>"), options, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(result.error().message, "DOCX pagination exceeds 1 pages");
  // Pages go to the sink as they are finished, so the first one has already been delivered when
  // the limit makes the conversion fail. A caller must check the result and not just count pages.
  EXPECT_EQ(sink.pages.size(), 1u);
}

}  // namespace
}  // namespace lq
