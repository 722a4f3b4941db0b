// The shared DrawingML pieces: path number text, the colour transforms, typeface families,
// effect records, the guide language of custom geometry, and theme parts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/text_numbers.hpp"
#include "ooxml/drawingml/color.hpp"
#include "ooxml/drawingml/custom_geometry.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/drawingml/theme.hpp"

namespace lq::dml {
namespace {

// The expected strings fix the number rules for path data: at most five decimals, no trailing
// zeros, no exponent and no negative zero. 0.015625 is exact in binary, so cutting it to five
// decimals is a true tie, which goes to the even digit: 0.01562, not 0.01563.
TEST(PathNumber, FiveDecimalsWithoutTrailingZeros) {
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5"},        {100, "100"},         {-2.000001, "-2"},     {0.000004, "0"}, {-0.000004, "0"},
      {0.000006, "0.00001"}, {1.0 / 3, "0.33333"}, {0.015625, "0.01562"}, {1e-7, "0"},     {123456.789, "123456.789"},
      {-0.0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_path_number(value), text) << value;
  EXPECT_EQ(format_path_number(std::nan("")), "NaN");
  EXPECT_EQ(format_path_number(-INFINITY), "-inf");
  // The arguments are position and size, but the path holds absolute corners: 10 + 100 = 110 and
  // 20 + 50 = 70.
  EXPECT_EQ(shape_rect_path(10, 20, 100, 50), "M 10 20 H 110 V 70 H 10 Z");
  // No points give an empty path, while a single point already gives a closed one.
  EXPECT_EQ(shape_polygon_path({}), "");
  EXPECT_EQ(shape_polygon_path({{1, 2}}), "M 1 2 Z");
}

// Amounts are thousandths of a percent, so 75000 is 75%: grey 128 * 0.75 = 96, which is hex 60.
// Hue offsets are 60000ths of a degree, so 10800000 is half a turn and takes red to cyan.
TEST(ColorTransform, DocumentedExamples) {
  struct Case {
    const char* color;
    std::vector<std::pair<const char*, std::int64_t>> steps;
    const char* expected;
  };
  // Tint does not mix the plain bytes: black at 75% gives 8C, which is 140, where a straight mix
  // with white would give 64. A grey has no saturation to scale, so satMod leaves it alone, but
  // satOff adds some at hue 0 and turns it red. A malformed colour or an unknown transform name
  // hands the input back unchanged.
  const Case cases[] = {
      {"#808080", {{"lumMod", 75000}}, "#606060"},
      {"#808080", {{"lumMod", 50000}, {"lumOff", 50000}}, "#C0C0C0"},
      {"#4472C4", {{"tint", 0}}, "#FFFFFF"},
      {"#4472C4", {{"tint", 100000}}, "#4472C4"},
      {"#000000", {{"tint", 75000}}, "#8C8C8C"},
      {"#4472C4", {{"shade", 50000}}, "#325491"},
      {"#808080", {{"hueOff", 5400000}, {"satMod", 200000}}, "#808080"},
      {"#808080", {{"satOff", 50000}}, "#C04141"},
      {"#4472C4", {{"lumMod", 60000}}, "#264478"},
      {"#4472C4", {{"lumMod", 60000}, {"lumOff", 40000}}, "#8FABDB"},
      {"#4472C4", {{"lumMod", 75000}}, "#2F5597"},
      {"#FF0000", {{"hueOff", 10800000}}, "#00FFFF"},
      {"##ff0000", {{"hueMod", 50000}}, "#FF0000"},
      {"#12345", {{"lumMod", 0}}, "#12345"},
      {"#123456", {{"gamma", 0}}, "#123456"},
  };
  for (const auto& c : cases) {
    std::string color = c.color;
    // Each step works on the hex text the step before returned, so the order of the steps matters
    // and rounding to whole bytes happens between them.
    for (const auto& [name, val] : c.steps) color = apply_color_transform(color, name, val);
    EXPECT_EQ(color, c.expected) << c.color;
  }
  // The sum 0.5 + 0.75 is held at 1. A plain "alpha" is not a modifier here, so the opacity passed
  // in comes back as it was.
  EXPECT_DOUBLE_EQ(apply_alpha_modifier("alphaOff", 0.5, 75000), 1.0);
  EXPECT_DOUBLE_EQ(apply_alpha_modifier("alphaMod", 0.5, 50000), 0.25);
  EXPECT_DOUBLE_EQ(apply_alpha_modifier("alpha", 0.5, 0), 0.5);
}

TEST(ColorNames, SchemeAliasesPresetsAndTypefaces) {
  const ThemeColors colors = default_theme().colors;
  EXPECT_EQ(resolve_scheme_color(colors, "bg1"), "#FFFFFF");
  EXPECT_EQ(resolve_scheme_color(colors, "tx2"), "#1F1F1F");
  // The placeholder colour has no value of its own in a theme, so looking it up directly gives
  // black.
  EXPECT_EQ(resolve_scheme_color(colors, "phClr"), "#000000");
  EXPECT_EQ(preset_color_hex("ltGrey"), "#D3D3D3");
  // Preset names are matched with their case, and an unknown name gives black instead of an error.
  EXPECT_EQ(preset_color_hex("Red"), "#000000");
  // Typefaces are matched after trimming the spaces around them, and a weight word such as Medium
  // does not prevent the match.
  EXPECT_EQ(resolve_font_family("  \xE6\xB8\xB8\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF Medium "),
            "'Yu Gothic', YuGothic, 'Hiragino Sans', sans-serif");
  EXPECT_EQ(resolve_font_family("HIRAGINO Kaku Gothic Pro"), "'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif");
  EXPECT_EQ(resolve_font_family("MEIRYO"), "Meiryo, 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif");
  // Case is ignored for Meiryo, but a longer name that merely starts with it is another family and
  // passes through untouched.
  EXPECT_EQ(resolve_font_family("Meiryo UI"), "Meiryo UI");
  EXPECT_EQ(resolve_font_family(""), "");
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One theme covers the good and the defective form of each entry. Defective entries fall back to a
// value and do not fail the read, which leaves the event budget as the only error tested here.
TEST(Theme, ColoursFontsEffectStylesAndBudget) {
  const std::string xml =
      "<a:theme xmlns:a=\"a\"><a:themeElements><a:clrScheme><a:dk1><a:sysClr val=\"windowText\" lastClr=\"1a2b3c\"/>"
      "</a:dk1><a:lt1><a:sysClr val=\"window\"/></a:lt1><a:dk2><a:srgbClr val=\"#abc\"/></a:dk2>"
      "<a:accent1><a:srgbClr val=\"#00ff7f\"/></a:accent1></a:clrScheme><a:fontScheme><a:majorFont>"
      "<a:latin typeface=\"Meiryo\"/></a:majorFont><a:minorFont><a:latin typeface=\"\"/></a:minorFont></a:fontScheme>"
      "<a:fmtScheme><a:effectStyleLst><a:effectStyle/><a:effectStyle><a:effectLst><a:outerShdw blurRad=\"12700\" "
      "rotWithShape=\"yes\"><a:schemeClr val=\"accent1\"><a:alpha val=\"40000\"/></a:schemeClr></a:outerShdw>"
      "</a:effectLst></a:effectStyle><a:effectStyle><a:glow rad=\"5\"/></a:effectStyle></a:effectStyleLst>"
      "</a:fmtScheme></a:themeElements></a:theme>";
  auto theme = read_theme(bytes(xml), 1000);
  ASSERT_TRUE(theme.ok()) << theme.error().message;
  EXPECT_EQ(theme->colors.at("dk1"), "#1A2B3C");
  // A system colour without lastClr becomes black, and so does the three-digit hex of dk2.
  EXPECT_EQ(theme->colors.at("lt1"), "#000000");
  EXPECT_EQ(theme->colors.at("dk2"), "#000000");
  EXPECT_EQ(theme->colors.at("accent1"), "#00FF7F");
  // The scheme does not mention accent2, so the default theme's colour stays in place.
  EXPECT_EQ(theme->colors.at("accent2"), "#ED7D31");
  EXPECT_EQ(theme->major_font, "Meiryo, 'Hiragino Sans', 'Yu Gothic', YuGothic, sans-serif");
  EXPECT_EQ(theme->minor_font, std::string(kDefaultFontFamily));
  ASSERT_EQ(theme->effect_styles.size(), 3u);
  // An empty effect style still takes its slot. Dropping it would shift the later styles to wrong
  // indexes.
  EXPECT_FALSE(theme->effect_styles[0].outer_shadow);
  ASSERT_TRUE(theme->effect_styles[1].outer_shadow);
  EXPECT_EQ(theme->effect_styles[1].outer_shadow->shadow.color, "#00FF7F");
  // The alpha child of the scheme colour sets the opacity: 40000 / 100000 = 0.4.
  EXPECT_DOUBLE_EQ(theme->effect_styles[1].outer_shadow->shadow.opacity, 0.4);
  EXPECT_TRUE(theme->effect_styles[1].outer_shadow->rot_with_shape);
  EXPECT_FALSE(theme->effect_styles[2].glow);  // not inside effectLst
  // The budget counts every event, the end of input included.
  std::uint64_t events = 0;
  for (std::uint64_t b = 1; b < 1000; ++b) {
    if (read_theme(bytes(xml), b).ok()) {
      events = b;
      break;
    }
  }
  // If no budget in the loop were enough, events would still be 0 and events - 1 below would wrap
  // to the largest unsigned value, so the test has to stop here.
  ASSERT_GT(events, 0u);
  const auto over = read_theme(bytes(xml), events - 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "theme XML event limit exceeded");
  EXPECT_FALSE(read_theme(bytes(xml), 0).ok());
}

// Evaluates one formula against a shape of w by h. The resolver keeps only a pointer to the
// guides, which is enough because the argument lives until the call returns. An empty result means
// the formula has no value.
std::optional<double> formula(const std::string& text, const GeometryGuides& guides = {}, double w = 21600,
                              double h = 21600) {
  GuideResolver r;
  r.guides = &guides;
  r.w = w;
  r.h = h;
  return evaluate_guide_formula(split_number_list(text), r, 0);
}

TEST(GuideFormula, OperatorsAndBuiltIns) {
  // The lower bound wins when the bounds cross: 20 is first limited to 0, then raised to 10.
  EXPECT_EQ(formula("pin 10 20 0"), 10);
  EXPECT_EQ(formula("pin 0 5 10"), 5);
  EXPECT_EQ(formula("sqrt -4"), 0);
  // A condition of 0 selects the third operand, which is absent, so there is no value. With a
  // condition of 1 the missing operand is not needed.
  EXPECT_FALSE(formula("?: 0 1"));
  EXPECT_EQ(formula("?: 1 2"), 2);
  EXPECT_EQ(formula("*/ w 1 2"), 10800);
  EXPECT_EQ(formula("+- hc ss 5"), 10800 + 21600 - 5);
  EXPECT_EQ(formula("+/ 1 3 2"), 2);
  EXPECT_EQ(formula("max nan 3"), 3);
  // Angles are 60000ths of a degree, so the quarter circle cd4 is 90 * 60000 = 5400000.
  EXPECT_EQ(formula("val cd4"), 5400000);
  EXPECT_EQ(formula("val wd2"), 10800);
  // The prefix ss is the shorter side: min(80, 40) / 8 = 5.
  EXPECT_EQ(formula("val ssd8", {}, 80, 40), 5);
  EXPECT_NEAR(*formula("at2 1 1"), 2700000, 1e-6);
  EXPECT_NEAR(*formula("sin 10 5400000"), 10, 1e-9);
  EXPECT_NEAR(*formula("cat2 10 1 0"), 10, 1e-9);
  EXPECT_EQ(formula("mod 3 4 0"), 5);
  EXPECT_EQ(formula("mod 1 2 2"), 3);  // the modulus of the vector, z included
  EXPECT_FALSE(formula("foo 1"));
  EXPECT_FALSE(formula(""));
  // A guide named like a built-in is never consulted.
  EXPECT_EQ(formula("val w", {{"w", "val 7"}}), 21600);
  // With the built-in, 21600 * 1 / 2 = 10800. The guide of the same name would have given 4.5.
  EXPECT_EQ(formula("val a", {{"a", "*/ b 1 2"}, {"b", "val 9"}}), 10800);  // b is the built-in bottom
  // Two guides that refer to each other end without a value, not in endless recursion.
  EXPECT_FALSE(formula("val ga", {{"ga", "val gb"}, {"gb", "val ga"}}));
}

}  // namespace
}  // namespace lq::dml
