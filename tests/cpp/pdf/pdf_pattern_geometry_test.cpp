// Gradient geometry and pattern ids: matrix inversion, the axial vector under shears, the
// Extend emulation, overlapped colours, pattern keys, ids and matrix keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdf/shadings/pattern_geometry.hpp"

namespace lq::pdf {
namespace {

// Works through gradient and pattern helpers with small numbers that can be checked by hand.
// Helpers that may find no answer return an empty result, so the tests assert that there is a
// value before they dereference it. The stop functions change a list in place, which is why
// separate scenarios start from a fresh one. The tests share no state.
TEST(PdfPatternGeometry, InvertMatrix) {
  auto inverse = invert_pdf_matrix({2, 0, 0, 4, 10, 20});
  ASSERT_TRUE(inverse);
  const Matrix expected = {0.5, 0, 0, 0.25, -5, -5};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ((*inverse)[i], expected[i]) << i;
  // The determinant is 1 x 4 - 2 x 2 = 0. The next matrix has determinant 1e-16, which is not zero
  // but still counts as singular.
  EXPECT_FALSE(invert_pdf_matrix({1, 2, 2, 4, 0, 0}));
  EXPECT_FALSE(invert_pdf_matrix({1e-8, 0, 0, 1e-8, 0, 0}));
  EXPECT_FALSE(invert_pdf_matrix({std::nan(""), 0, 0, 1, 0, 0}));
}

void expect_near(const std::array<double, 4>& got, const std::array<double, 4>& want) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
}

TEST(PdfPatternGeometry, AxialVector) {
  auto plain = axial_gradient_vector(kIdentityMatrix, 0, 0, 10, 0);
  ASSERT_TRUE(plain);
  expect_near(*plain, {0, 0, 10, 0});
  // A shear: the gradient runs across the sheared lines of equal colour, and its end maps
  // back to the end of the axis.
  auto sheared = axial_gradient_vector({1, 0, 1, 1, 0, 0}, 0, 0, 10, 0);
  ASSERT_TRUE(sheared);
  // x' = x + y turns the lines x = const to the direction (1, 1), so the vector runs along (1,
  // -1); the mapped end (10, 0) projected onto it is (5, -5).
  EXPECT_NEAR((*sheared)[2], 5, 1e-12);
  EXPECT_NEAR((*sheared)[3], -5, 1e-12);
  // Offsets move the start; scaling stretches the vector.
  auto moved = axial_gradient_vector({2, 0, 0, 2, 7, 9}, 1, 1, 3, 1);
  ASSERT_TRUE(moved);
  expect_near(*moved, {9, 11, 13, 11});
  // An axis of no length has no direction, and a singular matrix cannot be mapped back.
  EXPECT_FALSE(axial_gradient_vector(kIdentityMatrix, 3, 3, 3, 3));
  EXPECT_FALSE(axial_gradient_vector({1, 1, 1, 1, 0, 0}, 0, 0, 10, 0));
}

std::vector<GradientStop> red_blue() { return {{0, "#FF0000", 1}, {1, "#0000FF", 1}}; }

TEST(PdfPatternGeometry, ExtendEmulation) {
  auto stops = red_blue();
  apply_gradient_extend(stops, {false, false}, std::nullopt, 1);
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0].color, "#FF0000");
  // Without a background the added stop repeats its neighbour's colour at opacity 0, and the real
  // stop moves inwards by 0.000001 to leave a hard edge.
  EXPECT_EQ(stops[0].opacity, 0);
  EXPECT_EQ(stops[0].offset, 0);
  EXPECT_EQ(stops[1].offset, 0.000001);
  EXPECT_EQ(stops[1].opacity, 1);
  EXPECT_EQ(stops[2].offset, 0.999999);
  EXPECT_EQ(stops[2].color, "#0000FF");
  EXPECT_EQ(stops[2].opacity, 1);
  EXPECT_EQ(stops[3].offset, 1);
  EXPECT_EQ(stops[3].opacity, 0);

  auto both = red_blue();
  apply_gradient_extend(both, {true, true}, std::nullopt, 1);
  EXPECT_EQ(both.size(), 2u);

  auto background = red_blue();
  apply_gradient_extend(background, {true, false}, std::string("#00FF00"), 0.5);
  // Only the end lacks extension, so one stop is added; it takes the background colour and the
  // opacity from the last argument.
  ASSERT_EQ(background.size(), 3u);
  EXPECT_EQ(background[0].color, "#FF0000");
  EXPECT_EQ(background[1].color, "#0000FF");
  EXPECT_EQ(background[1].offset, 0.999999);
  EXPECT_EQ(background[2].color, "#00FF00");
  EXPECT_EQ(background[2].opacity, 0.5);

  std::vector<GradientStop> none;
  apply_gradient_extend(none, {false, false}, std::nullopt, 1);
  EXPECT_TRUE(none.empty());

  auto reversed = red_blue();
  reverse_gradient_stops(reversed);
  EXPECT_EQ(reversed[0].color, "#0000FF");
  // Reversal changes the order alone: blue comes first but keeps offset 1.
  EXPECT_EQ(reversed[0].offset, 1);
}

TEST(PdfPatternGeometry, OverlappedColour) {
  const RgbTriple c{0.2, 0.4, 0.6}, below{1, 1, 1};
  const RgbTriple same = mix_overlapped_color(c, below, 1, overlap_divisor(1));
  EXPECT_DOUBLE_EQ(same.r, 0.2);
  EXPECT_DOUBLE_EQ(same.b, 0.6);
  const RgbTriple half = mix_overlapped_color(c, below, 0.5, 1.5);
  // The mix is (c + (1 - opacity) x below) / divisor, with divisor 2 - opacity held at 1e-12 or
  // more, so opacity 2 does not divide by zero.
  EXPECT_DOUBLE_EQ(half.r, (0.2 + 0.5) / 1.5);
  EXPECT_EQ(overlap_divisor(2), 1e-12);
  EXPECT_EQ(overlap_divisor(0.5), 1.5);
}

TEST(PdfPatternGeometry, KeysAndIds) {
  EXPECT_EQ(pdf_object_key(PdfObjectId{12, 0}, "P1"), "12-0");
  // Without an object id the key is the name's bytes in hex: P is 50 and 1 is 31.
  EXPECT_EQ(pdf_object_key(std::nullopt, "P1"), "5031");
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  EXPECT_EQ(pdf_object_key(std::nullopt, std::string_view("\xff\x00", 2)), "ff00");
  EXPECT_EQ(pdf_object_key(std::nullopt, ""), "");
  EXPECT_EQ(pdf_pattern_id(std::nullopt, "12-0"), "pdf-pattern-12-0");
  EXPECT_EQ(pdf_pattern_id(std::string("#FF0000"), "12-0"), "pdf-pattern-12-0-FF0000");
  EXPECT_EQ(pdf_pattern_id(std::string("##00"), "k"), "pdf-pattern-k-00");

  std::vector<Pattern> patterns(2);
  patterns[0].id = "pdf-pattern-a";
  patterns[1].id = "pdf-pattern-b";
  EXPECT_TRUE(find_pattern_id(patterns, "pdf-pattern-b"));
  // Ids match as a whole, not by prefix.
  EXPECT_FALSE(find_pattern_id(patterns, "pdf-pattern-"));
}

TEST(PdfPatternGeometry, MatrixKey) {
  EXPECT_EQ(format_matrix_key(kIdentityMatrix), "1-0-0-1-0-0");
  // The dash separates values and is also the minus sign, hence the doubled dashes; negative zero
  // keeps its sign and no exponent is written.
  EXPECT_EQ(format_matrix_key({0.1, -0.0, 2.5, 1e21, 1e-7, -3}), "0.1--0-2.5-1000000000000000000000-0.0000001--3");
  // The largest double has 309 digits; 5e-324 takes "0.", 323 zeros and a 5, so 326; one dash
  // joins them and four "-0" add 8.
  EXPECT_EQ(format_matrix_key({std::numeric_limits<double>::max(), 5e-324, 0, 0, 0, 0}).size(), 309u + 1 + 326 + 8);
  // 1/3 reads back as the same double.
  const std::string third = format_matrix_key({1.0 / 3, 0, 0, 1, 0, 0});
  EXPECT_EQ(third.substr(0, third.find("-0-0-1")), "0.3333333333333333");
}

}  // namespace
}  // namespace lq::pdf
