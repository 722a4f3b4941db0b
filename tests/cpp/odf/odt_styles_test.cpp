// The text document's style sheet: property parsing, chains, font faces, defaults and the
// scan's limits, checked on the sheet itself.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "odf/odt_internal.hpp"

namespace lq::odf {
namespace {

// The caller supplies the refusal text for a DOCTYPE, and ScanErrors expects it back word for
// word.
constexpr std::string_view kDoctype = "doctype refused";

// Parses style elements inside a root that declares the style and fo prefixes. The event limit is
// far above what these snippets need, so a failure here points to the snippet or the parser.
OdtStyleSheet scan(const std::string& styles) {
  OdtStyleSheet sheet;
  const std::string text = "<office:styles xmlns:style=\"s\" xmlns:fo=\"f\">" + styles + "</office:styles>";
  EXPECT_TRUE(parse_odt_styles(sheet, text, 100000, kDoctype).ok());
  return sheet;
}

// Builds one paragraph style with text properties. An empty parent leaves the attribute out
// altogether, because an attribute with an empty value would be a different input.
std::string paragraph(const std::string& name, const std::string& props, const std::string& parent = "") {
  const std::string parent_attr = parent.empty() ? "" : " style:parent-style-name=\"" + parent + "\"";
  return "<style:style style:name=\"" + name + "\" style:family=\"paragraph\"" + parent_attr +
         "><style:text-properties " + props + "/></style:style>";
}

// An empty optional means that the property must stay unset after resolving, which is not the same
// as false or a default colour.
struct PropsCase {
  const char* attrs;
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> color;
  // Expected state of the sheet's has_unrendered_character_props, raised by an attribute that is
  // not supported or whose value is refused.
  bool flagged;
};

TEST(OdtTextProps, AttributeValues) {
  // 0.5in becomes 0.5 * 72 = 36 points. Sizes of 600pt and 0.9pt fall outside the accepted range,
  // and a size without a unit is refused here, although parse_odf_length takes one as points.
  // Weight 500 is an explicit false and 600 is bold. Keywords are not trimmed, so a leading blank
  // spoils bold. A malformed colour starting with # turns into the default colour without the
  // flag, while a word stays unset and raises it.
  const PropsCase cases[] = {
      {"fo:font-size=\"12PT\" fo:font-weight=\"700\" fo:color=\"#1a2b3c\"", 12.0, true, {}, "#1A2B3C", false},
      {"fo:font-size=\"12PT\" fo:language=\"en\"", 12.0, {}, {}, {}, true},
      {"fo:font-size=\"0.5in\"", 36.0, {}, {}, {}, false},
      {"fo:font-size=\"600pt\"", {}, {}, {}, {}, true},
      {"fo:font-size=\"0.9pt\"", {}, {}, {}, {}, true},
      {"fo:font-size=\"12\"", {}, {}, {}, {}, true},
      {"fo:font-size=\"50%\"", {}, {}, {}, {}, true},
      {"fo:font-weight=\"500\"", {}, false, {}, {}, false},
      {"fo:font-weight=\"600\"", {}, true, {}, {}, false},
      {"fo:font-weight=\" bold\"", {}, {}, {}, {}, true},
      {"fo:font-style=\"oblique\"", {}, {}, true, {}, false},
      {"fo:font-style=\"slanted\"", {}, {}, {}, {}, true},
      {"fo:color=\"#abc\"", {}, {}, {}, "#334155", false},
      {"fo:color=\"red\"", {}, {}, {}, {}, true},
  };
  for (const PropsCase& c : cases) {
    // The flag belongs to the whole sheet, so each case scans a fresh one; otherwise a flag raised
    // by one case would show in the next.
    const OdtStyleSheet sheet = scan(paragraph("P", c.attrs));
    const ResolvedProps resolved = resolve_paragraph_style(sheet, std::string("P"));
    EXPECT_EQ(resolved.props.font_size, c.size) << c.attrs;
    EXPECT_EQ(resolved.props.bold, c.bold) << c.attrs;
    EXPECT_EQ(resolved.props.italic, c.italic) << c.attrs;
    EXPECT_EQ(resolved.props.color, c.color) << c.attrs;
    EXPECT_EQ(sheet.has_unrendered_character_props, c.flagged) << c.attrs;
  }
}

TEST(OdtStyleSheet, ChainsStopAtCyclesAndThirtyTwoStyles) {
  // The style is its own parent. Its properties still apply once, and fallback reports that the
  // chain was cut short.
  const OdtStyleSheet self = scan(paragraph("S", "fo:font-weight=\"bold\"", "S"));
  const ResolvedProps looped = resolve_paragraph_style(self, std::string("S"));
  EXPECT_TRUE(looped.fallback);
  EXPECT_EQ(looped.props.bold, true);

  // Tests both sides of the limit: 32 styles resolve in full and 33 lose the farthest one.
  for (const int length : {32, 33}) {
    // S1 is the farthest ancestor and sets the size; each nearer style names its parent.
    std::string styles = paragraph("S1", "fo:font-size=\"10pt\"");
    for (int i = 2; i <= length; ++i) {
      // Only the nearest style sets bold and those in between set nothing, so size and bold show
      // separately which ends of the chain were reached.
      styles +=
          paragraph("S" + std::to_string(i), i == length ? "fo:font-weight=\"bold\"" : "", "S" + std::to_string(i - 1));
    }
    const OdtStyleSheet sheet = scan(styles);
    const ResolvedProps resolved = resolve_paragraph_style(sheet, "S" + std::to_string(length));
    // With 33 styles the walk covers S33 down to S2, which is 32 styles. S1 and its 10pt are never
    // reached, but bold from S33 is kept and fallback is set.
    EXPECT_EQ(resolved.fallback, length == 33);
    EXPECT_EQ(resolved.props.font_size, length == 32 ? std::optional<double>(10) : std::nullopt);
    EXPECT_EQ(resolved.props.bold, true);
  }
}

TEST(OdtStyleSheet, FontFacesDefaultsAndReplacedStyles) {
  // The graphic style and the properties inside the list style carry sizes of their own, 30pt and
  // 40pt, to show that neither leaks into paragraph styles.
  OdtStyleSheet sheet = scan(
      "<style:font-face style:name=\"Liberation Serif\" svg:font-family=\"'Liberation Serif'\" xmlns:svg=\"v\"/>"
      "<style:default-style style:family=\"paragraph\"><style:text-properties "
      "fo:font-size=\"9pt\"/></style:default-style>"
      "<style:default-style style:family=\"text\"><style:text-properties "
      "fo:font-style=\"italic\"/></style:default-style>" +
      paragraph("P", "style:font-name=\"Liberation Serif\"") +
      "<style:style style:name=\"G\" style:family=\"graphic\"><style:text-properties "
      "fo:font-size=\"30pt\"/></style:style>"
      "<text:list-style xmlns:text=\"t\"><style:text-properties fo:font-size=\"40pt\"/></text:list-style>");
  // The quotes around the family in the attribute are removed before it is stored.
  EXPECT_EQ(sheet.font_faces.at("Liberation Serif"), "Liberation Serif");
  ResolvedProps resolved = resolve_paragraph_style(sheet, std::string("P"));
  EXPECT_EQ(resolved.props.font_family, "Liberation Serif");
  // P sets no size, so the paragraph default of 9pt applies.
  EXPECT_EQ(resolved.props.font_size, 9.0);
  // The default of the text family reaches paragraphs as well; nothing else here sets italic.
  EXPECT_EQ(resolved.props.italic, true);
  EXPECT_FALSE(resolved.fallback);
  EXPECT_FALSE(sheet.text_styles.contains("G"));
  // Only P counts. The font face, the two defaults, the graphic style and the nameless list style
  // add nothing to the total that the limit is checked against.
  EXPECT_EQ(sheet.style_count, 1u);
  // An automatic style of the content with the same name replaces it without counting.
  ASSERT_TRUE(parse_odt_styles(
                  sheet, "<x xmlns:style=\"s\" xmlns:fo=\"f\">" + paragraph("P", "fo:font-weight=\"bold\"") + "</x>",
                  1000, kDoctype)
                  .ok());
  EXPECT_EQ(sheet.style_count, 1u);
  resolved = resolve_paragraph_style(sheet, std::string("P"));
  // The new P takes the place of the old one as a whole. Nothing is merged, so the font family of
  // the first definition is gone.
  EXPECT_EQ(resolved.props.bold, true);
  EXPECT_FALSE(resolved.props.font_family.has_value());
}

// Builds a named list style that declares the text prefix itself but takes the style prefix from
// the root around it.
std::string list_style(const std::string& name, const std::string& levels) {
  return "<text:list-style xmlns:text=\"t\" style:name=\"" + name + "\">" + levels + "</text:list-style>";
}

TEST(OdtListStyles, LevelsBulletsAndLabels) {
  // The levels mix usable definitions with ones that must be repaired or ignored: too many display
  // levels, an unsuitable bullet, a picture, an empty number format and level numbers outside 1 to
  // 10.
  OdtStyleSheet sheet = scan(
      list_style("L",
                 "<text:list-level-style-number text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\"/>"
                 "<text:list-level-style-number text:level=\"2\" style:num-format=\"I\" text:display-levels=\"9\"/>"
                 "<text:list-level-style-bullet text:level=\"3\" text:bullet-char=\"\xEF\x82\xB7\"/>"
                 "<text:list-level-style-bullet text:level=\"4\" text:bullet-char=\"ab cd\"/>"
                 "<text:list-level-style-bullet text:level=\"5\" text:bullet-char=\"\xE2\x80\x93\"/>"
                 "<text:list-level-style-image text:level=\"6\"/>"
                 "<text:list-level-style-number text:level=\"7\" style:num-format=\"\" style:num-prefix=\"(\"/>"
                 "<text:list-level-style-number text:level=\"11\" style:num-format=\"a\"/>"
                 "<text:list-level-style-number text:level=\"0\" style:num-format=\"a\"/>"));
  ASSERT_TRUE(sheet.list_styles.contains("L"));
  // A list style counts once, however many levels it defines.
  EXPECT_EQ(sheet.style_count, 1u);
  const OdtListStyle& style = sheet.list_styles.at("L");
  // Entry 0 holds the count of level 1, and so on. list_item_label takes the level counted from 1,
  // whereas the style's numbers array below is indexed from 0.
  const std::array<std::uint64_t, kOdtListLevels> counts{3, 4, 1, 1, 1, 1, 2, 0, 0, 0};
  // The count 3, the suffix and a closing space. The space belongs to the label, so callers need
  // not add one.
  EXPECT_EQ(list_item_label(style, counts, 1), "3. ");
  // Display levels are cut to the level's own depth; each level shows its own format.
  EXPECT_EQ(style.numbers[1].display_levels, 2u);
  // Level 2 asks for nine levels but has only two to show: 3 in level 1's decimal format and 4 in
  // its own Roman one.
  EXPECT_EQ(list_item_label(style, counts, 2), "3.IV ");
  // A symbol font's private-use dot and a value that is no single character show the usual
  // bullet; a picture bullet too.
  EXPECT_EQ(list_item_label(style, counts, 3), "\u2022 ");
  EXPECT_EQ(list_item_label(style, counts, 4), "\u2022 ");
  // An ordinary single character such as the en dash is kept, even though it takes three bytes in
  // UTF-8. The check is on characters, not bytes.
  EXPECT_EQ(list_item_label(style, counts, 5), "\u2013 ");
  EXPECT_EQ(list_item_label(style, counts, 6), "\u2022 ");
  // An unnumbered level shows only what stands around the number; levels not given bullets.
  EXPECT_EQ(list_item_label(style, counts, 7), "( ");
  EXPECT_EQ(list_item_label(style, counts, 8), "\u2022 ");
  // Level 10 is still undefined, so the entry for level 11 was dropped and not moved to the
  // nearest valid level. In the same way level 0 left level 1 as it was.
  EXPECT_EQ(list_item_label(style, counts, 10), "\u2022 ");
}

TEST(OdtListStyles, ParagraphStylesNameThemAlongTheirChain) {
  // Child names no list style and must find L through Base. Loop is its own parent and has none to
  // find, and Other names one that does not exist.
  OdtStyleSheet sheet =
      scan(list_style("L", "<text:list-level-style-number text:level=\"1\" style:num-format=\"a\"/>") +
           "<style:style style:name=\"Base\" style:family=\"paragraph\" style:list-style-name=\"L\"/>"
           "<style:style style:name=\"Child\" style:family=\"paragraph\" style:parent-style-name=\"Base\"/>"
           "<style:style style:name=\"Loop\" style:family=\"paragraph\" style:parent-style-name=\"Loop\"/>"
           "<style:style style:name=\"Other\" style:family=\"paragraph\" style:list-style-name=\"Missing\"/>");
  // The result points at the entry inside the sheet, not at a copy, so it depends on the sheet
  // staying alive.
  EXPECT_EQ(paragraph_list_style(sheet, std::string("Child")), &sheet.list_styles.at("L"));
  // The walk has to end although the parent chain never does. Null stands for no list style, as it
  // does for an undefined name and for a paragraph without a style.
  EXPECT_EQ(paragraph_list_style(sheet, std::string("Loop")), nullptr);
  EXPECT_EQ(paragraph_list_style(sheet, std::string("Other")), nullptr);
  EXPECT_EQ(paragraph_list_style(sheet, std::nullopt), nullptr);
  // A list style of the content with the same name replaces the one of styles.xml.
  ASSERT_TRUE(parse_odt_styles(sheet,
                               "<x xmlns:style=\"s\">" +
                                   list_style("L",
                                              "<text:list-level-style-bullet text:level=\"1\" "
                                              "text:bullet-char=\"*\"/>") +
                                   "</x>",
                               1000, kDoctype)
                  .ok());
  // The style is looked up again after the second parse, and its new bullet shows. The counts not
  // listed are zero.
  EXPECT_EQ(list_item_label(sheet.list_styles.at("L"), {1}, 1), "* ");
  // L, Base, Child, Loop and Other make five; the replacement of L adds none.
  EXPECT_EQ(sheet.style_count, 5u);
}

TEST(OdtListStyles, CountTowardTheStyleLimit) {
  std::string many;
  // Runs one past the limit. The names must differ, because a repeated name replaces the earlier
  // style without counting.
  for (std::size_t i = 0; i <= kMaxOdtStyles; ++i)
    many += "<text:list-style style:name=\"L" + std::to_string(i) + "\"/>";
  OdtStyleSheet sheet;
  // The event limit is set far above the number of elements, so that the style limit is the one to
  // be hit.
  const Status status =
      parse_odt_styles(sheet, "<x xmlns:style=\"s\" xmlns:text=\"t\">" + many + "</x>", 10000000, kDoctype);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "ODT style count exceeds 100000");
}

// Opens elements and never closes them. The depth error must therefore come before the end of the
// text, where the error would be an incomplete element.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  return text;
}

TEST(OdtStyleSheet, ScanErrors) {
  // One text, the event limit to parse it with, and the exact error message expected.
  struct Case {
    std::string text;
    std::uint64_t events;
    std::string message;
  };
  // The limits are met just past their edge: an identifier of 1025 bytes against 1024, and 257
  // open elements against 256. The limit of 3 events belongs with the check after the loop, where
  // the same text passes with 4.
  const Case cases[] = {
      {"<a/>", 0, "ODT style XML exceeds 0 parser events"},
      {"<a><b/></a>", 3, "ODT style XML exceeds 3 parser events"},
      {"<!DOCTYPE a><a/>", 100, std::string(kDoctype)},
      {"<a>", 100, "ODT style XML ended with an incomplete element"},
      {"<a><s:style s:family=\"text\" s:name=\"" + std::string(1025, 'n') + "\"/></a>", 100,
       "ODT style identifier exceeds 1024 bytes"},
      {nested(257), 100000, "ODT style XML nesting exceeds 256 elements"},
  };
  for (const Case& c : cases) {
    // A fresh sheet for each case keeps styles stored before a failure out of the next one.
    OdtStyleSheet sheet;
    const Status status = parse_odt_styles(sheet, c.text, c.events, kDoctype);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.error().message, c.message);
  }
  OdtStyleSheet sheet;
  // Four events are exactly enough for this text, so reaching the limit is allowed and only going
  // past it fails.
  EXPECT_TRUE(parse_odt_styles(sheet, "<a><b/></a>", 4, kDoctype).ok());
}

}  // namespace
}  // namespace lq::odf
