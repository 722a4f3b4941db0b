// The text document's style sheet: property parsing, chains, font faces, defaults and the
// scan's limits, checked on the sheet itself.
#include <gtest/gtest.h>

#include <string>

#include "odf/odt_internal.hpp"

namespace lq::odf {
namespace {

constexpr std::string_view kDoctype = "doctype refused";

OdtStyleSheet scan(const std::string& styles) {
  OdtStyleSheet sheet;
  const std::string text = "<office:styles xmlns:style=\"s\" xmlns:fo=\"f\">" + styles + "</office:styles>";
  EXPECT_TRUE(parse_odt_styles(sheet, text, 100000, kDoctype).ok());
  return sheet;
}

std::string paragraph(const std::string& name, const std::string& props, const std::string& parent = "") {
  const std::string parent_attr = parent.empty() ? "" : " style:parent-style-name=\"" + parent + "\"";
  return "<style:style style:name=\"" + name + "\" style:family=\"paragraph\"" + parent_attr +
         "><style:text-properties " + props + "/></style:style>";
}

struct PropsCase {
  const char* attrs;
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> color;
  bool flagged;
};

TEST(OdtTextProps, AttributeValues) {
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
  const OdtStyleSheet self = scan(paragraph("S", "fo:font-weight=\"bold\"", "S"));
  const ResolvedProps looped = resolve_paragraph_style(self, std::string("S"));
  EXPECT_TRUE(looped.fallback);
  EXPECT_EQ(looped.props.bold, true);

  for (const int length : {32, 33}) {
    // S1 is the farthest ancestor and sets the size; each nearer style names its parent.
    std::string styles = paragraph("S1", "fo:font-size=\"10pt\"");
    for (int i = 2; i <= length; ++i) {
      styles +=
          paragraph("S" + std::to_string(i), i == length ? "fo:font-weight=\"bold\"" : "", "S" + std::to_string(i - 1));
    }
    const OdtStyleSheet sheet = scan(styles);
    const ResolvedProps resolved = resolve_paragraph_style(sheet, "S" + std::to_string(length));
    EXPECT_EQ(resolved.fallback, length == 33);
    EXPECT_EQ(resolved.props.font_size, length == 32 ? std::optional<double>(10) : std::nullopt);
    EXPECT_EQ(resolved.props.bold, true);
  }
}

TEST(OdtStyleSheet, FontFacesDefaultsAndReplacedStyles) {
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
  EXPECT_EQ(sheet.font_faces.at("Liberation Serif"), "Liberation Serif");
  ResolvedProps resolved = resolve_paragraph_style(sheet, std::string("P"));
  EXPECT_EQ(resolved.props.font_family, "Liberation Serif");
  EXPECT_EQ(resolved.props.font_size, 9.0);
  EXPECT_EQ(resolved.props.italic, true);
  EXPECT_FALSE(resolved.fallback);
  EXPECT_FALSE(sheet.text_styles.contains("G"));
  EXPECT_EQ(sheet.style_count, 1u);
  // An automatic style of the content with the same name replaces it without counting.
  ASSERT_TRUE(parse_odt_styles(
                  sheet, "<x xmlns:style=\"s\" xmlns:fo=\"f\">" + paragraph("P", "fo:font-weight=\"bold\"") + "</x>",
                  1000, kDoctype)
                  .ok());
  EXPECT_EQ(sheet.style_count, 1u);
  resolved = resolve_paragraph_style(sheet, std::string("P"));
  EXPECT_EQ(resolved.props.bold, true);
  EXPECT_FALSE(resolved.props.font_family.has_value());
}

std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  return text;
}

TEST(OdtStyleSheet, ScanErrors) {
  struct Case {
    std::string text;
    std::uint64_t events;
    std::string message;
  };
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
    OdtStyleSheet sheet;
    const Status status = parse_odt_styles(sheet, c.text, c.events, kDoctype);
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.error().message, c.message);
  }
  OdtStyleSheet sheet;
  EXPECT_TRUE(parse_odt_styles(sheet, "<a><b/></a>", 4, kDoctype).ok());
}

}  // namespace
}  // namespace lq::odf
