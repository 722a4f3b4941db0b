/*
 * Checks text-to-text helpers against fixed tables: rounding numbers inside attribute text,
 * rewriting path data, replacing colours in style text, and reading lengths as pixels. Each table
 * row holds an input and the exact text or value wanted, and a loop passes the input to the helper
 * and prints it when the row fails. Outputs are mostly compared as whole strings, so spacing,
 * separators and dropped tokens are part of what is fixed here. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "transform/number_rounding.hpp"
#include "transform/path_cleaning.hpp"
#include "transform/recolor.hpp"

namespace lq {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

// A number ends where a second point begins, so "1.2345.6789" is 1.2345 followed by .6789. They
// round to 1.23 and 0.68 and are written back without a separator, giving "1.230.68". Text that is
// not rewritten passes through: "5e" has no exponent digits, and 1e999 has no finite value and
// keeps its spelling.
TEST(TransformRounding, NumbersInText) {
  const std::vector<TextCase> at2 = {
      {"1.23456", "1.23"},
      {"translate(10.000 5.5)", "translate(10 5.5)"},
      {"-0.001", "0"},
      {"1e3", "1000"},
      {"7", "7"},
      {"-.5", "-0.5"},
      {"M0.5.25", "M0.50.25"},
      {"x1.5", "x1.5"},
      {"1.2.3", "1.20.3"},
      {"1.2345.6789", "1.230.68"},
      {"5e", "5e"},
      {"2.5e-1,+3.14159", "0.25,3.14"},
      {"1e999", "1e999"},
      {"#ff0000 matrix(1,0,0,1,0,0)", "#ff0000 matrix(1,0,0,1,0,0)"},
      {"", ""},
      {"0.995", "0.99"},  // the double below 0.995 rounds down, correctly
      {"-0.0", "0"},
  };
  for (const TextCase& c : at2) EXPECT_EQ(round_numbers_in_text(c.input, 2), c.expected) << c.input;

  EXPECT_EQ(round_numbers_in_text("2.75", 0), "3");
  // Trimming of trailing zeros must stop at the decimal point: with no decimals "10" stays "10"
  // and does not shrink to "1". A bare final point is dropped.
  EXPECT_EQ(round_numbers_in_text("10", 0), "10");
  EXPECT_EQ(round_numbers_in_text("10.", 0), "10");
  EXPECT_EQ(round_numbers_in_text("0.5", 0), "0");  // ties to even on the exact binary value
}

// The overload with an output argument returns false when the text would come out the same, and
// then leaves the output empty, so a caller has to go on using its own input.
TEST(TransformRounding, ReportsWhetherAnythingChanged) {
  std::string out;
  EXPECT_FALSE(round_numbers_in_text("10 20.5", 3, out));
  EXPECT_TRUE(out.empty());
  // A change means a change of text, not of value: 20.5000 equals 20.5, yet the call reports true.
  EXPECT_TRUE(round_numbers_in_text("10 20.5000", 3, out));
  EXPECT_EQ(out, "10 20.5");
}

TEST(TransformRounding, LargePrecisionIsCutAt32Bytes) {
  // "0." and 30 decimals make 32 bytes. The next digit of the double nearest 0.1 is 7, so the text
  // is cut there, not rounded up.
  EXPECT_EQ(round_numbers_in_text("0.1", 40), "0.100000000000000005551115123125");
  EXPECT_EQ(round_numbers_in_text("0.1", 1000000), "0.100000000000000005551115123125");
  EXPECT_EQ(round_numbers_in_text("0.5", 18446744073709551615ull), "0.5");
  // 33 integer digits cannot be cut without changing the value: the number keeps its text.
  EXPECT_EQ(round_numbers_in_text("100000000000000000000000000000000.5", 2), "100000000000000000000000000000000.5");
  // 1e40 needs 41 integer digits and keeps its text, while the double nearest 1e31 lies just below
  // it and has 31 digits, so it is written out in full.
  EXPECT_EQ(round_numbers_in_text("1e40", 2), "1e40");
  EXPECT_EQ(round_numbers_in_text("1e31", 2), "9999999999999999635896294965248");
}

TEST(TransformRounding, NumericAttributes) {
  for (const char* name : {"d", "r", "x", "y", "cx", "cy", "rx", "ry", "x1", "x2", "y1", "y2", "width", "height",
                           "points", "viewBox", "transform", "stroke-width"}) {
    EXPECT_TRUE(is_numeric_attribute(name)) << name;
  }
  // Names match whole and by case: "viewbox" and "Width" fail, a prefix as in "svg:x" is not
  // stripped, and the empty name is refused.
  for (const char* name : {"id", "viewbox", "Width", "svg:x", "opacity", "fill", "dx", ""}) {
    EXPECT_FALSE(is_numeric_attribute(name)) << name;
  }
}

TEST(TransformPathCleaning, Segments) {
  // Line segments that do not move the current point are dropped, also when the move vanishes at
  // six decimals, as with H 1.0000005 from x = 1. An incomplete argument group is dropped too. In
  // "L 1e999 5 6 6" the unreadable number is passed over, so 5 and 6 pair up and the last 6 is
  // left without a partner.
  const std::vector<TextCase> cases = {
      {"M10,10 L10,10 L20,10.5 20 10.5 h0 z z", "M 10 10 L 20 10.5 Z"},
      {"M 0 0 L 0 0", "M 0 0"},
      {"", ""},
      {"   ", ""},
      {"5 5", ""},
      {"M0 0L10 10L20 20", "M 0 0 L 10 10 L 20 20"},
      {"m1 1 2 2", "m 1 1 l 2 2"},
      {"M0 0 C 1 2 3", "M 0 0"},
      {"M0 0 Z z Z", "M 0 0 Z"},
      {"M 0.1234567 1e-7 L 2e9 -0.0000001", "M 0.123457 0 L 2000000000 0"},
      {"M 1 1 H 1.0000005 H 3 V 1 v 0 v 2 h 1e-7 l 0 0", "M 1 1 H 3 v 2"},
      {"M 0 0 c 1 1 2 2 3 3 s 1 1 2 2 q 1 1 2 2 a 5 5 0 0 1 3 3", "M 0 0 c 1 1 2 2 3 3 s 1 1 2 2 q 1 1 2 2 a 5 5 0 0 1 3 3"},
      {"M 0 0 C 1,2,3,4,5,6 7 8 9 10 11 12", "M 0 0 C 1 2 3 4 5 6 C 7 8 9 10 11 12"},
      // Smooth quadratic segments are kept like the other curves.
      {"M 0 0 Q 1 1 2 0 T 4 0 t 2 0", "M 0 0 Q 1 1 2 0 T 4 0 t 2 0"},
      // Characters that start no token and unparsable candidates are passed over.
      {"M 0 0 # L 5 5 - . L \xC3\xA9 6 6", "M 0 0 L 5 5 L 6 6"},
      {"M 0 0 L 1e999 5 6 6", "M 0 0 L 5 6"},
      {"X 1 2 M 3 4", "M 3 4"},
      // The current point follows what was written: L to the point H moved to is dropped.
      {"M 0 0 H 5 L 5 0", "M 0 0 H 5"},
      {"m 1 1 l 2 0 L 3 1", "m 1 1 l 2 0"},
      // After Z the current point is the subpath start again.
      {"M 2 2 L 5 5 Z L 2 2 L 4 4", "M 2 2 L 5 5 Z L 4 4"},
      {"Z", "Z"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(clean_path_data(c.input), c.expected) << c.input;
}

TEST(TransformPathCleaning, CompactArcFlags) {
  // Flags are single characters in path grammar: "01" is large-arc 0 and sweep 1, and
  // "1150" is two flags followed by the x coordinate 50.
  EXPECT_EQ(clean_path_data("M0 0a5 5 0 01 10 0"), "M 0 0 a 5 5 0 0 1 10 0");
  // Read as a plain number, 1150 would leave the arc with five arguments instead of seven. Split,
  // it gives 1, 1 and x = 50, and the 5 after it is y.
  EXPECT_EQ(clean_path_data("M0 0A5 5 0 1150 5"), "M 0 0 A 5 5 0 1 1 50 5");
  EXPECT_EQ(clean_path_data("M0 0A5 5 0 1 1 50 5"), "M 0 0 A 5 5 0 1 1 50 5");
}

TEST(TransformPathCleaning, PathNumbers) {
  // At most six decimals, no exponent, and no minus sign on a value that rounds to zero. 2e9 is
  // there because it does not fit a signed 32-bit integer.
  const std::vector<std::pair<double, std::string>> cases = {
      {12, "12"},         {-3, "-3"},          {-0.0, "0"},         {0.1234567, "0.123457"}, {1e-7, "0"},
      {-1e-7, "0"},       {2e9, "2000000000"}, {999999999, "999999999"}, {2.5, "2.5"},     {-1.0000001, "-1"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_path_number(value), text) << value;
}

TEST(TransformRecolor, StyleDeclarations) {
  // A replaced declaration is written as name, colon, space and colour, while others keep their
  // inner spelling with the outer blanks trimmed. Empty declarations and the final semicolon
  // disappear, "none" is not recoloured, and property names match by case, so FILL stays red.
  const std::vector<TextCase> cases = {
      {"fill:red;stroke-width:2;", "fill: #000; stroke-width:2"},
      {"fill:none;stroke:red", "fill:none; stroke: #000"},
      {" color : blue ;; stop-color:x; junk ; FILL:red", "color: #000; stop-color: #000; junk; FILL:red"},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(recolor_style_declarations(c.input, "#000"), c.expected) << c.input;
}

TEST(TransformRecolor, CssText) {
  // Declarations are rewritten inside the innermost braces, which is how the rule within @media is
  // reached. A block that is never closed and a stray closing brace leave the text as it was.
  const std::vector<TextCase> cases = {
      {"a{fill:red}", "a{fill: #000}"},
      {".x, .y { stroke: blue; opacity: .5 } p{color:none}", ".x, .y {stroke: #000; opacity: .5} p{color:none}"},
      {"@media print{a{fill:red}}", "@media print{a{fill: #000}}"},
      {"a{fill:red", "a{fill:red"},
      {"} b", "} b"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(recolor_css_text(c.input, "#000"), c.expected) << c.input;
}

TEST(TransformRecolor, LengthInPixels) {
  // 96 pixels make an inch, so 12 pt is 12 * 96 / 72 = 16. Relative units have no pixel value
  // here. 1e308 is accepted as it stands, but as inches it overflows when multiplied by 96 and
  // gives no value.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"10", 10.0},
      {"10px", 10.0},
      {" 12 PT ", 16.0},
      {"1in", 96.0},
      {"2.54cm", 96.0},
      {"25.4mm", 96.0},
      {"1pc", 16.0},
      {"100%", std::nullopt},
      {"2em", std::nullopt},
      {"px", std::nullopt},
      {"", std::nullopt},
      {"inf", std::nullopt},
      {"1e2", 100.0},
      {"5 mm", 5 * 96.0 / 25.4},
      {"1e308in", std::nullopt},
      {"1e308", 1e308},
  };
  for (const auto& [text, expected] : cases) {
    const auto got = parse_length_px(text);
    // This has to stop the test on a mismatch, because the comparison below dereferences both
    // optionals.
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (got) {
      EXPECT_NEAR(*got, *expected, 1e-9) << text;
    }
  }
}

}  // namespace
}  // namespace lq
