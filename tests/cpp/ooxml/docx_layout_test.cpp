// DOCX layout internals: theme font references, the faces' line pitch under each line rule,
// border edges and VML colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "ooxml/docx/internal.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// Builds small markup snippets, plain names or bare runs and checks what the DOCX layout helpers
// return for them, without opening a package. Tests that need parsed markup go through first_tag,
// which skips events until a tag appears and returns an empty tag on a read error or at the end of
// the text. The texts it is given stay in a static store for the whole process, because the
// returned tags point into them. Line breaking tests go through broken, which lays out one 10
// point run and returns each line as plain text.
xml::XmlTag first_tag(std::string_view text) {
  // Growing a deque at its end leaves the existing strings where they are. A vector would move
  // them when it grows, and views into short strings, which are stored inside the string object,
  // would then dangle.
  static std::deque<std::string> keep;  // tags borrow from their text
  keep.emplace_back(text);
  xml::XmlReader reader(keep.back());
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return {};
    if (event->is_tag()) return event->tag;
  }
}

TEST(DocxThemeFonts, ReferencesNameTheSchemesFaces) {
  docx::ThemeFonts theme;
  theme.major_latin = "Georgia";
  theme.minor_latin = "Cambria";
  theme.minor_east_asian = "MS Mincho";
  EXPECT_EQ(docx::theme_font_of(theme, "minorHAnsi"), "Cambria");
  EXPECT_EQ(docx::theme_font_of(theme, "minorAscii"), "Cambria");
  EXPECT_EQ(docx::theme_font_of(theme, "majorHAnsi"), "Georgia");
  EXPECT_EQ(docx::theme_font_of(theme, "minorEastAsia"), "MS Mincho");
  // The result is nullopt rather than an empty name, so a caller can tell that the scheme gives no
  // face and fall back to something else.
  EXPECT_EQ(docx::theme_font_of(theme, "majorEastAsia"), std::nullopt);  // empty in the scheme
  EXPECT_EQ(docx::theme_font_of(theme, "minorBidi"), std::nullopt);
  // The part before the script must be "major" or "minor"; a known ending such as HAnsi is not
  // enough.
  EXPECT_EQ(docx::theme_font_of(theme, "middleHAnsi"), std::nullopt);
  EXPECT_EQ(docx::theme_font_of(theme, ""), std::nullopt);
}

TEST(DocxThemeFonts, ThemeReferencesWinOverPlainNames) {
  docx::ThemeFonts theme;
  theme.minor_latin = "Cambria";
  // asciiTheme overrides ascii within the same tag, while eastAsia has no theme attribute here and
  // keeps its plain name.
  const auto fonts =
      docx::read_run_fonts(first_tag(R"(<rFonts ascii="Arial" asciiTheme="minorHAnsi" eastAsia="SimSun"/>)"), &theme);
  EXPECT_EQ(fonts.primary, "Cambria");
  EXPECT_EQ(fonts.east, "SimSun");
  // With a null theme the reference cannot be resolved, so the plain ascii name is used instead of
  // leaving the font empty.
  const auto plain = docx::read_run_fonts(first_tag(R"(<rFonts ascii="Arial" asciiTheme="minorHAnsi"/>)"), nullptr);
  EXPECT_EQ(plain.primary, "Arial");
}

TEST(DocxLinePitch, EachRuleStepsAsTheFaceSetsIt) {
  docx::DocxLine line;
  TextRun run;
  run.text = "x";
  run.font_family = "Liberation Serif";
  run.font_size = 12;
  line.segments.push_back(run);
  // At 12 points this is 2355 / 2048 * 12, about 13.80. The ascent below leaves out the 443 and
  // comes to about 11.20.
  const double natural = (1825.0 + 443 + 87) / 2048 * 12;
  const double ascent = (1825.0 + 87) / 2048 * 12;
  struct Case {
    std::optional<double> value;
    docx::LineRule rule;
    double height;
    double baseline;
  };
  // Auto multiplies the natural height: 2.0 gives about 27.60 with the baseline still at 11.20, so
  // the extra goes below the text, while 0.5 shrinks both to 6.90 and 5.60. Exact ignores the face
  // and puts the baseline at 80% of the height, 16 of 20. AtLeast 20 adds the missing 6.20 above
  // the text, which moves the baseline to about 17.40; AtLeast 5 is below the natural height and
  // changes nothing.
  const Case cases[] = {
      {std::nullopt, docx::LineRule::Auto, natural, ascent},      {2.0, docx::LineRule::Auto, 2 * natural, ascent},
      {0.5, docx::LineRule::Auto, natural / 2, ascent / 2},       {20.0, docx::LineRule::Exact, 20, 16},
      {20.0, docx::LineRule::AtLeast, 20, 20 - natural + ascent}, {5.0, docx::LineRule::AtLeast, natural, ascent},
  };
  for (const Case& c : cases) {
    docx::StyleProps props;
    props.line_spacing = c.value;
    props.line_rule = c.rule;
    const docx::LinePitch pitch = docx::docx_line_pitch(line, props);
    EXPECT_NEAR(pitch.height, c.height, 1e-9);
    EXPECT_NEAR(pitch.ascent, c.baseline, 1e-9);
  }
  // A line without runs takes the paragraph's font.
  docx::StyleProps props;
  props.font_family = "Liberation Serif";
  // Twice the 12 points used for natural, so the expected height doubles without any line spacing
  // being set.
  props.font_size = 24;
  EXPECT_NEAR(docx::docx_line_pitch(docx::DocxLine(), props).height, 2 * natural, 1e-9);
}

TEST(DocxBorders, EdgesReadWidthsColoursAndNone) {
  docx::DocxBorders borders;
  // Widths are in eighths of a point: 24 gives 3 points and 4 gives half a point.
  docx::read_border_edge(first_tag(R"(<top val="single" sz="24" color="FF0000"/>)"), "top", borders);
  // The start and end edges fill left and right, and the colour "auto" becomes black.
  docx::read_border_edge(first_tag(R"(<start val="single" sz="4" color="auto"/>)"), "start", borders);
  // "nil" yields an edge that is present but draws no line, which differs from an edge that was
  // never given, such as bottom below.
  docx::read_border_edge(first_tag(R"(<insideH val="nil"/>)"), "insideH", borders);
  docx::read_border_edge(first_tag(R"(<end val="double" sz="999999"/>)"), "end", borders);
  docx::read_border_edge(first_tag(R"(<tl2br val="single"/>)"), "tl2br", borders);
  ASSERT_TRUE(borders.top && borders.left && borders.inside_h && borders.right);
  EXPECT_TRUE(borders.top->line);
  EXPECT_DOUBLE_EQ(borders.top->width, 3);
  EXPECT_EQ(borders.top->color, "#FF0000");
  EXPECT_DOUBLE_EQ(borders.left->width, 0.5);
  EXPECT_EQ(borders.left->color, "#000000");
  EXPECT_FALSE(borders.inside_h->line);
  EXPECT_DOUBLE_EQ(borders.right->width, 6);  // at most six points
  EXPECT_FALSE(borders.bottom);
  docx::DocxBorders over;
  docx::read_border_edge(first_tag(R"(<top val="none"/>)"), "top", over);
  // An edge present in the second set replaces the first one's even when it only says "none";
  // edges the second set lacks, such as left, keep their value.
  docx::merge_borders(borders, over);
  EXPECT_FALSE(borders.top->line);
  EXPECT_TRUE(borders.left->line);
}

TEST(DocxVmlColors, NamesHexAndPaletteIndices) {
  // The palette index in brackets is dropped and the name before it decides the colour.
  EXPECT_EQ(docx::vml_color("white [3212]"), "#FFFFFF");
  EXPECT_EQ(docx::vml_color("yellow"), "#FFFF00");
  EXPECT_EQ(docx::vml_color(" #ff0000 "), "#FF0000");
  // Each digit of the short form is doubled, so a, b, c become AA, BB, CC.
  EXPECT_EQ(docx::vml_color("#abc"), "#AABBCC");
  EXPECT_EQ(docx::vml_color("00ff00"), "#00FF00");
  EXPECT_EQ(docx::vml_color("Navy"), "#000080");
  // Only three or six hex digits are shown to count as a colour; two give nullopt rather than a
  // padded value.
  EXPECT_EQ(docx::vml_color("#12"), std::nullopt);
  EXPECT_EQ(docx::vml_color("fill"), std::nullopt);
  EXPECT_EQ(docx::vml_color(""), std::nullopt);
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

std::vector<std::string> broken(std::string text, double width) {
  TextRun run;
  run.text = std::move(text);
  run.font_family = "Liberation Serif";
  run.font_size = 10;
  std::vector<std::string> lines;
  for (const auto& line : docx::break_docx_lines({run}, width)) {
    std::string joined;
    for (const auto& segment : line.segments) joined += segment.text;
    lines.push_back(joined);
  }
  return lines;
}

TEST(DocxLineBreaker, HyphensBetweenLettersMayEndALine) {
  TextRun run;
  run.font_family = "Liberation Serif";
  run.font_size = 10;
  // Sums the same per-character advances the layout code exposes, so the limits below follow the
  // face's measurements instead of fixed numbers.
  const auto width = [&](std::u32string_view text) {
    double sum = 0;
    for (const char32_t c : text) sum += docx::docx_char_advance(run, c);
    return sum;
  };
  const double well = std::max(width(U"well-"), width(U"known"));
  // Makes sure the whole word is too wide for the limit; otherwise the next check would not force
  // a break at all.
  ASSERT_LT(well + 1, width(U"well-known"));
  EXPECT_EQ(broken("well-known", well + 1), (std::vector<std::string>{"well-", "known"}));
  EXPECT_EQ(broken("a well-known", 200), (std::vector<std::string>{"a well-known"}));
  // Not after a leading hyphen, nor before a digit: those words break only where they must.
  EXPECT_EQ(broken("--privkey", 200), (std::vector<std::string>{"--privkey"}));
  EXPECT_EQ(broken("x-1", 200), (std::vector<std::string>{"x-1"}));
  // The limit has room for five characters, so the cut falls after "--pri". A break allowed after
  // the leading hyphens would give "--" as the first line.
  EXPECT_EQ(broken("--privkey", width(U"--pri") + 0.1).front(), "--pri");
}

}  // namespace
}  // namespace lq
