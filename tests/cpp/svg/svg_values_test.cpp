/*
 * Pins down how SVG attribute and style texts become values: colours, paints, lengths, dashes,
 * transforms, number lists, font settings and decimals. Most tests hand a literal text to one
 * parser and compare the result, where std::nullopt stands for text that gives no value. The style
 * tests go through parse_svg_style, so they also show which of several declarations holds and what
 * an unreadable one leaves behind. Font sizes take a second step, in which a relative size is
 * multiplied by the parent's size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "svg/color/svg_color.hpp"
#include "svg/geometry/svg_transform.hpp"
#include "svg/reader/path_data.hpp"
#include "svg/reader/svg_text_style.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {
namespace {

TEST(SvgColor, Forms) {
  struct Case {
    const char* text;
    std::optional<SvgColor> expected;
  };
  // Components are rounded and clamped to 0..255: 128.6 becomes 129 (0x81), -3 becomes 0 and 300
  // becomes 255. A percent sign is dropped without scaling, so 100% is 100 (0x64). Empty or
  // unreadable parts are passed over, so "300,,  20 ,x, 0.5" yields 300, 20 and 0.5, the last
  // rounding up to 1.
  const std::vector<Case> cases = {
      {"#ABC", 0xAABBCC},
      {"#f0a", 0xFF00AA},
      {"  #00ff7f  ", 0x00FF7F},
      {"#00ff7f80", std::nullopt},
      {"#12G", std::nullopt},
      {"#abcd", std::nullopt},
      {"#\xC3\xA9\xC3\xA9", std::nullopt},
      {"RGB(255, 128.6, -3)", 0xFF8100},
      {"rgba(0,0,255,0.5)", 0x0000FF},
      {"rgb(100%, 0%, 0%)", 0x640000},
      {"rgb(300,,  20 ,x, 0.5)", 0xFF1401},
      {"rgb(1,2)", std::nullopt},
      {"rgb(1,2,3", std::nullopt},
      {"Red", 0xFF0000},
      {"fuchsia", 0xFF00FF},
      {"grey", 0x808080},
      {"TRANSPARENT", std::nullopt},
      {"none", std::nullopt},
      {"", std::nullopt},
      // Every colour keyword of SVG and CSS, in any case; no other word.
      {"darkred", 0x8B0000},
      {"MidnightBlue", 0x191970},
      {" lightgrey ", 0xD3D3D3},
      {"aliceblue", 0xF0F8FF},
      {"yellowgreen", 0x9ACD32},
      {"rebeccapurple", 0x663399},
      {"midnightblues", std::nullopt},
      {"lightgoldenrod", std::nullopt},
      {"currentColor", std::nullopt},
      {"url(#g)", std::nullopt},
      {"hsl(0, 100%, 50%)", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_svg_color(c.text), c.expected) << c.text;
  // The hex parser takes no colour names, unlike parse_svg_color, but it does trim spaces and
  // double the digits of the short form.
  EXPECT_EQ(parse_svg_hex_color("red"), std::nullopt);
  EXPECT_EQ(parse_svg_hex_color(" #fff"), 0xFFFFFFu);
}

TEST(SvgColor, RgbComponentIterator) {
  // args keeps the reading position, so the calls below depend on their order. The empty part
  // between the commas and the x are skipped, and both percent signs after the 2 are dropped.
  RgbArgs args{" 1,, 2%%  x 3 "};
  EXPECT_EQ(next_rgb_component(args), 1.0);
  EXPECT_EQ(next_rgb_component(args), 2.0);
  EXPECT_EQ(next_rgb_component(args), 3.0);
  EXPECT_EQ(next_rgb_component(args), std::nullopt);
  // Asking again after the end must keep giving nothing, so a caller may poll past the last
  // component.
  EXPECT_EQ(next_rgb_component(args), std::nullopt);
}

TEST(SvgStyle, Declarations) {
  SvgStyle s = parse_svg_style("fill:none; stroke: #ff0000 ;stroke-width:2px");
  EXPECT_TRUE(std::holds_alternative<SvgPaintNone>(s.fill));
  ASSERT_TRUE(std::holds_alternative<SvgColor>(s.stroke));
  EXPECT_EQ(std::get<SvgColor>(s.stroke), 0xFF0000u);
  EXPECT_EQ(s.stroke_width, 2.0);
  EXPECT_EQ(s.font_size, std::nullopt);

  // As a paint, transparent means "paint nothing", although parse_svg_color returns no colour for
  // the same word.
  EXPECT_TRUE(std::holds_alternative<SvgPaintNone>(parse_svg_style("fill:transparent").fill));
  // A reference into the document names its paint server, with the colour written after it.
  const SvgStyle plain = parse_svg_style("fill:url(#g)");
  // get_if gives a null pointer when the variant holds another alternative, so the ASSERT_NE must
  // come before the pointer is used.
  const auto* server = std::get_if<SvgPaintServer>(&plain.fill);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(*server->id, "g");
  EXPECT_EQ(server->fallback, std::nullopt);
  const SvgStyle with_fallback = parse_svg_style("fill:url( '#a b' ) #00f");
  const auto* quoted = std::get_if<SvgPaintServer>(&with_fallback.fill);
  ASSERT_NE(quoted, nullptr);
  EXPECT_EQ(*quoted->id, "a b");
  EXPECT_EQ(quoted->fallback, 0x0000FFu);
  // A reference into another document does not become a paint server: the colour written after it
  // is used, or no paint at all when there is none.
  EXPECT_EQ(std::get<SvgColor>(parse_svg_style("fill:url(other.svg#g) #00f").fill), 0x0000FFu);
  EXPECT_TRUE(std::holds_alternative<SvgPaintNone>(parse_svg_style("fill:url(other.svg#g)").fill));
  // currentColor paints with the colour property of the element that paints, read where it paints.
  EXPECT_TRUE(std::holds_alternative<SvgPaintCurrent>(parse_svg_style("stroke:currentColor").stroke));
  EXPECT_EQ(parse_svg_style("color:#ff0000").color, 0xFF0000u);
  // For the color property itself, currentColor and inherit set nothing, so the earlier #ff0000
  // stays.
  EXPECT_EQ(parse_svg_style("color:#ff0000;color:currentColor;color:inherit").color, 0xFF0000u);
  EXPECT_TRUE(std::holds_alternative<SvgPaintUnset>(parse_svg_style("fill:inherit").fill));
  // The last readable declaration wins, and pt is stripped without converting the number, as the 3
  // from 3ptpt below also shows.
  EXPECT_EQ(parse_svg_style("font-size:12pt;font-size:9").font_size, (SvgFontSize{9, false}));
  // An unreadable value leaves the earlier one; names are case-insensitive.
  SvgStyle later = parse_svg_style("FILL:blue;fill:bogus;Stroke:NONE;stroke-width:abc;junk;font-size:3ptpt");
  EXPECT_EQ(std::get<SvgColor>(later.fill), 0x0000FFu);
  EXPECT_TRUE(std::holds_alternative<SvgPaintNone>(later.stroke));
  EXPECT_EQ(later.stroke_width, std::nullopt);
  EXPECT_EQ(later.font_size, (SvgFontSize{3, false}));
}

TEST(SvgStyle, LengthSuffixRule) {
  // The second argument is stripped from the end before the third, which makes their order matter.
  // With "px", "pt" the text 12ptpx loses px and then pt, leaving 12; 12pxpt loses only pt, and
  // the remaining 12px is no number.
  EXPECT_EQ(parse_svg_length_suffix("12px", "px", "pt"), 12.0);
  EXPECT_EQ(parse_svg_length_suffix("12pt", "px", "pt"), 12.0);
  EXPECT_EQ(parse_svg_length_suffix("12ptpx", "px", "pt"), 12.0);
  EXPECT_EQ(parse_svg_length_suffix("12pxpt", "pt", "px"), 12.0);
  EXPECT_EQ(parse_svg_length_suffix("12pxpt", "px", "pt"), std::nullopt);
  EXPECT_EQ(parse_svg_length_suffix(" 12", "px", "pt"), std::nullopt);
  EXPECT_EQ(parse_svg_length_suffix("100mm", "pt", "px"), std::nullopt);
}

TEST(SvgStyle, DashArrays) {
  struct Case {
    const char* text;
    std::optional<std::vector<double>> expected;
  };
  // Three outcomes are kept apart: a filled list, an empty list for a solid line, and std::nullopt
  // for text that cannot be used. 1e308 + 1e308 overflows to infinity, which is why that row ends
  // up solid.
  const std::vector<Case> cases = {
      {"5,2", std::vector<double>{5, 2}},
      {" 3 , 1.5\t2px 4pt ", std::vector<double>{3, 1.5, 2, 4}},
      {"1 2 3", std::vector<double>{1, 2, 3, 1, 2, 3}},  // an odd list repeated
      {"None", std::vector<double>{}},
      {"0, 0", std::vector<double>{}},         // a sum of 0 is solid
      {"1e308 1e308", std::vector<double>{}},  // a sum past every number too
      {"2 -1", std::nullopt},                  // a negative length, a percentage, a word or
      {"2 5%", std::nullopt},                  // nothing: the inherited dashes hold
      {"2 inherit", std::nullopt},
      {" , ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_svg_dash_array(c.text), c.expected) << c.text;
  // The optional says whether the value was readable, and the pointer inside it says whether there
  // are dashes: an engaged null means solid. A caller has to test both levels before
  // dereferencing.
  EXPECT_EQ(parse_svg_dashes("none"), std::optional<SvgDashArray>(nullptr));
  EXPECT_EQ(*parse_svg_dashes("4")->get(), (std::vector<double>{4, 4}));
  EXPECT_EQ(parse_svg_dash_offset("-2.5px"), -2.5);
  // An offset must be finite, so inf is refused here even though the plain decimal reader accepts
  // such words.
  EXPECT_EQ(parse_svg_dash_offset("inf"), std::nullopt);
}

TEST(SvgStyle, ClipReferencesAndDisplay) {
  EXPECT_EQ(parse_svg_clip_reference(" url( '#a b' ) "), "a b");
  EXPECT_EQ(parse_svg_clip_reference("url(#c)"), "c");
  EXPECT_EQ(parse_svg_clip_reference("url(other.svg#c)"), std::nullopt);
  EXPECT_EQ(parse_svg_clip_reference("none"), std::nullopt);
  EXPECT_EQ(parse_svg_clip_reference("url(#)"), std::nullopt);
  // Any display keyword other than none gives false, while inherit and text that is no keyword
  // give std::nullopt, leaving the decision to the inherited state.
  EXPECT_EQ(parse_svg_display_none(" NONE "), true);
  EXPECT_EQ(parse_svg_display_none("inline-block"), false);
  EXPECT_EQ(parse_svg_display_none("inherit"), std::nullopt);
  EXPECT_EQ(parse_svg_display_none("12"), std::nullopt);
  const SvgStyle style = parse_svg_style("clip-rule:evenodd; clip-path:url(#k); display:none; stroke-dasharray:1 2");
  EXPECT_EQ(style.clip_even_odd, true);
  ASSERT_TRUE(style.clip_path);
  EXPECT_EQ(*style.clip_path, "k");
  EXPECT_EQ(style.display_none, true);
  ASSERT_TRUE(style.dashes && *style.dashes);
  EXPECT_EQ(**style.dashes, (std::vector<double>{1, 2}));
}

// Sends a point through the parsed matrix, so that a chain of functions can be checked by where it
// puts the point instead of by its six entries.
std::pair<double, double> map(const char* transform, double x, double y) {
  return svg_matrix_apply(parse_svg_transform(transform), x, y);
}

TEST(SvgTransformAttribute, Functions) {
  EXPECT_EQ(parse_svg_transform("translate(10)"), (Transform{1, 0, 0, 1, 10, 0}));
  // The point (1, 1) is scaled to (2, 2) and then moved by (10, 20) to (12, 22).
  EXPECT_EQ(map("translate(10,20) scale(2)", 1, 1), std::make_pair(12.0, 22.0));
  // Relative to the centre (10, 10) the point lies at (10, 0); a quarter turn makes that (0, 10),
  // hence (10, 20). The cosine of 90 degrees is not exactly 0 in floating point, so the comparison
  // needs a tolerance.
  auto rotated = map("rotate(90 10 10)", 20, 10);
  EXPECT_NEAR(rotated.first, 10, 1e-12);
  EXPECT_NEAR(rotated.second, 20, 1e-12);
  // A centre needs both coordinates. With a single extra argument the turn is about the origin.
  auto about_origin = map("rotate(90, 5)", 1, 0);
  EXPECT_NEAR(about_origin.first, 0, 1e-12);
  EXPECT_NEAR(about_origin.second, 1, 1e-12);
  // Five arguments are too few for matrix, which makes it the identity, while a seventh argument
  // on the next line is ignored.
  EXPECT_EQ(parse_svg_transform("matrix(1 0 0 1 5)"), kIdentity);
  EXPECT_EQ(parse_svg_transform("matrix(1,2,3,4,5,6,7)"), (Transform{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(parse_svg_transform("Scale(2)"), kIdentity);
  EXPECT_EQ(parse_svg_transform("scale(2, 3)"), (Transform{2, 0, 0, 3, 0, 0}));
  // White space after the comma decides whether the list goes on: without it the scale is not
  // applied, with it both functions are.
  EXPECT_EQ(parse_svg_transform("translate(10,0),scale(2)"), (Transform{1, 0, 0, 1, 10, 0}));
  EXPECT_EQ(parse_svg_transform("translate(10,0), scale(2)"), (Transform{2, 0, 0, 2, 10, 0}));
  // An unclosed function is dropped, but the functions read before it keep their effect.
  EXPECT_EQ(parse_svg_transform("translate(3) scale(2"), (Transform{1, 0, 0, 1, 3, 0}));
  EXPECT_EQ(parse_svg_transform("   "), kIdentity);
  const Transform skew = parse_svg_transform("skewx(45)");
  EXPECT_NEAR(skew[2], 1, 1e-12);
  EXPECT_NEAR(parse_svg_transform("skewY(45)")[1], 1, 1e-12);
  // Functions apply right to left to points: scale first, then translate.
  EXPECT_EQ(map("scale(2) translate(1,1)", 0, 0), std::make_pair(2.0, 2.0));
}

TEST(SvgNumberList, SignsAndPointsStartNumbers) {
  struct Case {
    const char* text;
    std::vector<double> numbers;
  };
  // A second point or a sign ends the current number, except for a sign right after an exponent
  // letter. Thus -1E-1+2e+1.5 splits into -1E-1, +2e+1 and .5, that is -0.1, 20 and 0.5.
  const std::vector<Case> cases = {
      {"1-1 5-1 5 5", {1, -1, 5, -1, 5, 5}},
      {"0.5.5.5", {0.5, 0.5, 0.5}},
      {"1e1-10", {10, -10}},
      {"-1E-1+2e+1.5", {-0.1, 20, 0.5}},
      {" 1 ,, 2\t\n3,", {1, 2, 3}},
      // What is not a number is passed over; the words the decimal reader takes are numbers.
      {"1px 2 e 3e", {1, 2, 3}},
      {"-inf 1 nan", {-HUGE_VAL, 1, NAN}},
      {"", {}},
      {"+-.", {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = parse_svg_number_list(c.text);
    // The sizes must match before the loop indexes both lists; ASSERT leaves the test here when
    // they differ.
    ASSERT_EQ(got.size(), c.numbers.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // NaN compares unequal even to itself, so it needs its own check.
      if (std::isnan(c.numbers[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << c.text;
      } else {
        EXPECT_DOUBLE_EQ(got[i], c.numbers[i]) << c.text;
      }
    }
  }
  // The second argument caps how many numbers are read; the rest of the text is left alone.
  EXPECT_EQ(parse_svg_number_list("1 2 3 4", 2), (std::vector<double>{1, 2}));
  // Transforms read their arguments so; a function with anything else in them is identity.
  EXPECT_EQ(parse_svg_transform("translate(-10-10)"), (Transform{1, 0, 0, 1, -10, -10}));
  EXPECT_EQ(parse_svg_transform("matrix(1 0 0 1-10-10)"), (Transform{1, 0, 0, 1, -10, -10}));
  EXPECT_EQ(parse_svg_transform("scale(1-1)"), (Transform{1, 0, 0, -1, 0, 0}));
  EXPECT_EQ(parse_svg_transform("translate(10px,5)"), kIdentity);
  EXPECT_EQ(parse_svg_transform("translate(1 2 3 4 5 6 7 8)"), (Transform{1, 0, 0, 1, 1, 2}));
}

TEST(SvgTextStyle, Values) {
  // The flag marks a size relative to the parent: 150% is stored as the factor 1.5, and an ex
  // counts as half an em, so 3ex is 1.5 too.
  EXPECT_EQ(parse_svg_font_size("150%"), (SvgFontSize{1.5, true}));
  EXPECT_EQ(parse_svg_font_size(" 2em "), (SvgFontSize{2, true}));
  EXPECT_EQ(parse_svg_font_size("3ex"), (SvgFontSize{1.5, true}));
  EXPECT_EQ(parse_svg_font_size("12pt"), (SvgFontSize{12, false}));
  for (const char* bad : {"-3", "big", "em", "1e999", ""}) EXPECT_EQ(parse_svg_font_size(bad), std::nullopt) << bad;
  EXPECT_EQ(resolve_svg_font_size({1.5, true}, 12), 18);
  // Numeric weights count as bold from 600 upwards, and the rows for 0 and 1001 lie just outside
  // the accepted range.
  for (const char* bold : {"bold", "BOLDER", "600", "900"}) EXPECT_EQ(parse_svg_font_bold(bold), true) << bold;
  for (const char* plain : {"normal", "lighter", "599", "100"}) EXPECT_EQ(parse_svg_font_bold(plain), false) << plain;
  for (const char* bad : {"heavy", "0", "1001", "inherit"}) EXPECT_EQ(parse_svg_font_bold(bad), std::nullopt) << bad;
  EXPECT_EQ(parse_svg_font_italic("oblique 10deg"), true);
  EXPECT_EQ(parse_svg_font_italic("Normal"), false);
  EXPECT_EQ(parse_svg_text_anchor("left"), std::nullopt);
  EXPECT_EQ(*parse_svg_font_family("  'DejaVu Serif', serif "), "'DejaVu Serif', serif");
  EXPECT_EQ(parse_svg_font_family("inherit"), nullptr);
  EXPECT_EQ(parse_svg_font_family(std::string(kMaxSvgFontFamilyBytes + 1, 'a')), nullptr);
  // A later declaration wins; sizes in em are shares of the parent's size.
  SvgFontState state;
  const SvgStyle style = parse_svg_style("font-size:10;font-size:2em;font-weight:bold;text-anchor:middle");
  // The parent's size is 7, so 2em gives 14. The font-size:10 declared earlier is replaced and
  // does not serve as the base, which would give 20.
  apply_svg_font_style(style, 7, state);
  EXPECT_EQ(state.size, 14);
  EXPECT_TRUE(state.face.bold);
  EXPECT_EQ(state.anchor, SvgTextAnchor::Middle);
}

TEST(SvgValueText, FloatLiteral) {
  EXPECT_EQ(xml::parse_decimal_f64("1e3"), 1000.0);
  EXPECT_EQ(xml::parse_decimal_f64("+7"), 7.0);
  EXPECT_EQ(xml::parse_decimal_f64("5."), 5.0);
  EXPECT_EQ(xml::parse_decimal_f64("-.5"), -0.5);
  EXPECT_EQ(xml::parse_decimal_f64("1e999"), HUGE_VAL);
  // The value underflows to negative zero, which equals 0.0, so only the signbit check on the next
  // line can see that the sign survived.
  EXPECT_EQ(xml::parse_decimal_f64("-1e-999"), 0.0);
  EXPECT_TRUE(std::signbit(*xml::parse_decimal_f64("-1e-999")));
  EXPECT_EQ(xml::parse_decimal_f64("Infinity"), HUGE_VAL);
  EXPECT_TRUE(std::isnan(*xml::parse_decimal_f64("NaN")));
  for (const char* bad : {"", ".", "-", "1e", " 1", "1 ", "0x10", "1,5", "e5", "1e+", "++1"}) {
    EXPECT_EQ(xml::parse_decimal_f64(bad), std::nullopt) << bad;
  }
}

TEST(SvgValueText, ShortestDecimal) {
  EXPECT_EQ(format_shortest_decimal(10), "10");
  EXPECT_EQ(format_shortest_decimal(0.1), "0.1");
  // The sum differs from 0.3 in its last bits, so 17 digits are needed to read the same double
  // back.
  EXPECT_EQ(format_shortest_decimal(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(format_shortest_decimal(-0.0), "-0");
  EXPECT_EQ(format_shortest_decimal(1e21), "1000000000000000000000");
  EXPECT_EQ(format_shortest_decimal(std::nan("")), "NaN");
  EXPECT_EQ(format_shortest_decimal(-HUGE_VAL), "-inf");
  // The smallest positive double is written without an exponent, as a long run of zeros, so only
  // both ends of the text are checked.
  const std::string tiny = format_shortest_decimal(5e-324);
  EXPECT_EQ(tiny.substr(0, 2), "0.");
  EXPECT_EQ(tiny.back(), '5');
}

}  // namespace
}  // namespace lq
