// DOCX internals behind the office-fidelity changes: lengths with units, the symbol-font
// tables, note counters, font lists, tab stop merging and the line breaker's tabs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/docx/internal.hpp"

namespace lq {
namespace {

// Feeds literal values to the small DOCX conversion helpers and compares the results with
// worked-out answers. Most helpers are plain functions from text or a number to a result, so their
// checks do not depend on order. The tab stop test is different: it keeps merging into one list,
// and each step builds on the one before. The last test runs the line breaker itself and finds its
// own width limit by trial.
TEST(DocxLengths, BareNumbersTakeTheAttributeUnitAndSuffixesTheirOwn) {
  struct Case {
    std::string_view text;
    double units_per_point;
    std::optional<double> points;
  };
  // A bare number is divided by the unit argument: 12240 / 20 is 612 and 12700 / 12700 is 1. A
  // suffix makes that argument irrelevant, so "1in" is 72 with either. A percentage, an unknown
  // unit, a missing number, "inf" and a value too large for a double all give nullopt.
  const Case cases[] = {
      {"12240", 20, 612},         {"595.30pt", 20, 595.3},  {"1in", 20, 72},    {"2.54cm", 20, 72},
      {"25.4mm", 20, 72},         {"6pc", 20, 72},          {"6pi", 20, 72},    {" 72pt ", 20, 72},
      {"12700", 12700, 1},        {"1in", 12700, 72},       {"-0.5in", 20, -36}, {"1e2", 20, 5},
      {"50%", 20, std::nullopt},  {"pt", 20, std::nullopt}, {"", 20, std::nullopt},
      {"inf", 20, std::nullopt},  {"1e999", 20, std::nullopt}, {"3furlongs", 20, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = docx::parse_length_points(c.text, c.units_per_point);
    // Stops on a mismatch, because the comparison below dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.points.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.points, 1e-9) << c.text;
    }
  }
}

TEST(DocxSymbolFonts, BothTablesAndThePrivateUseRange) {
  EXPECT_EQ(docx::map_symbol_font_text("\xEF\x82\xB7", "Symbol"), "\xE2\x80\xA2");        // F0B7 -> bullet
  EXPECT_EQ(docx::map_symbol_font_text("\xEF\x82\xB7", ""), "\xE2\x80\xA2");              // no font: Symbol's
  // The same code gives a different character per font, so the font name has to be known before
  // the text is mapped.
  EXPECT_EQ(docx::map_symbol_font_text("\xEF\x82\xB7", "Wingdings"), "\xF0\x9F\x95\x90");  // a clock face
  EXPECT_EQ(docx::map_symbol_font_text("p", "Symbol"), "\xCF\x80");                        // pi
  EXPECT_EQ(docx::map_symbol_font_text("p", "Arial"), "p");                                // ordinary text stays
  // The symbol font is recognised inside a quoted font list too; F0FC becomes a check mark.
  EXPECT_EQ(docx::map_symbol_font_text("\xEF\x83\xBC", "'Wingdings', sans-serif"), "\xE2\x9C\x94");
  // Codes the fonts leave empty stay as written; broken bytes pass through.
  EXPECT_EQ(docx::map_symbol_font_text("\xEF\x82\x80", "Symbol"), "\xEF\x82\x80");
  EXPECT_EQ(docx::map_symbol_font_text("a\xFF", "Arial"), "a\xFF");
  TextRun run;
  run.font_family = "Wingdings";
  run.text = "\xEF\x81\xAC";
  // Changes the text and the family together: F06C becomes an ordinary black circle, and the run
  // then takes the fallback list instead of Wingdings.
  docx::map_symbol_run(run);
  EXPECT_EQ(run.text, "\xE2\x97\x8F");
  EXPECT_EQ(run.font_family, std::string(docx::kFallbackFontList));
}

TEST(DocxCounters, NoteFormats) {
  EXPECT_EQ(docx::format_docx_counter(4, "lowerRoman"), "iv");
  EXPECT_EQ(docx::format_docx_counter(4, "upperLetter"), "D");
  EXPECT_EQ(docx::format_docx_counter(2, "chicago"), "\xE2\x80\xA0");
  // The marks repeat in cycles of four, so 5 is the first mark written twice.
  EXPECT_EQ(docx::format_docx_counter(5, "chicago"), "**");
  // Repeating a mark for 1000 would take 250 characters, so large numbers are written in digits.
  EXPECT_EQ(docx::format_docx_counter(1000, "chicago"), "1000");
  // A format without its own rule here falls back to plain digits.
  EXPECT_EQ(docx::format_docx_counter(7, "ordinal"), "7");
}

TEST(DocxFontLists, GenericFamilyAddedOnce) {
  EXPECT_EQ(docx::docx_font_list("Cambria", nullptr), "Cambria, Caladea, serif");
  // The list already ends in a generic family, so it comes back unchanged.
  EXPECT_EQ(docx::docx_font_list("Calibri, sans-serif", nullptr), "Calibri, sans-serif");
  // The substitute follows directly after the face it stands in for, names with spaces get quotes,
  // and the generic family comes last.
  EXPECT_EQ(docx::docx_font_list("Cambria, MS Mincho", nullptr), "Cambria, Caladea, 'MS Mincho', serif");
  docx::DocxStyles styles;
  // The kind recorded in the styles decides the generic family for a face.
  styles.font_kinds.emplace("Odd Face", FontKind::monospace);
  EXPECT_EQ(docx::docx_font_list("Odd Face", &styles), "'Odd Face', monospace");
  EXPECT_EQ(docx::docx_font_list("", nullptr), "");
}

TEST(DocxTabs, ClearedStopsReplaceInheritedOnesAndListsStayBounded) {
  std::vector<docx::TabStop> stops;
  // The stops are passed out of order; the merged list is sorted by position, so 72 comes first.
  docx::merge_tab_stops(stops, {{144, docx::TabAlign::Left, 0}, {72, docx::TabAlign::Right, U'.'}});
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].position, 72);
  // Clearing keeps an entry at 144 marked Clear instead of erasing it, so the count stays 2.
  docx::merge_tab_stops(stops, {{144, docx::TabAlign::Clear, 0}});
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[1].align, docx::TabAlign::Clear);
  std::vector<docx::TabStop> many;
  for (int i = 0; i < 1000; ++i) many.push_back({static_cast<double>(i), docx::TabAlign::Left, 0});
  docx::merge_tab_stops(stops, many);
  EXPECT_LE(stops.size(), 64u);
}

TEST(DocxTabs, LineKeepsALeadingTabAndMarkersMeasureNothing) {
  TextRun run;
  run.font_family = "F";
  run.font_size = 10;
  run.text = "\tright";
  auto lines = docx::break_docx_lines({run}, 500);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].segments[0].text, "\tright");
  // A word that just fits its line still fits with highlight markers around it.
  run.text = "word";
  // Too narrow a width cuts the word over several lines, so widening by half a point until one
  // line remains finds a limit with less than half a point to spare.
  double width = 1;
  while (docx::break_docx_lines({run}, width).size() > 1) width += 0.5;
  // If the added markers were measured, the word would outgrow that limit and break into two
  // lines.
  docx::wrap_highlight(run.text, 6);
  lines = docx::break_docx_lines({run}, width);
  ASSERT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace lq
