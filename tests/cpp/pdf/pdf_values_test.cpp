// Coordinate text, rectangle path data, number and matrix reading, colour texts and the
// matrix product of the PDF renderer.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// Pins the value helpers of the PDF renderer to exact results. Coordinate text is checked against
// a table of chosen values and then against reference_number, which builds the same text with
// std::to_chars. The reading tests turn PdfObject lists into doubles or a Matrix, and the colour
// tests read hex text out of a Paint through color_of. The tests share no state, so their order
// does not matter.
TEST(PdfNumbers, FormatTable) {
  struct Case {
    double value;
    const char* text;
  };
  // A negative value keeps its sign even when it rounds to zero, so -0.000004 gives "-0", while
  // NaN and infinity give a plain "0".
  const Case cases[] = {
      {12.5, "12.5"},
      {3, "3"},
      {100, "100"},
      {0.000004, "0"},
      {-0.000004, "-0"},
      {-0.0, "-0"},
      {1.23456789, "1.23457"},
      {2.00000049, "2"},
      {0.333333, "0.33333"},
      {-12.000006, "-12.00001"},
      {1e21, "1000000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_pdf_number(c.value), c.text) << c.value;
  // The largest double still fits the buffer.
  EXPECT_EQ(format_pdf_number(std::numeric_limits<double>::max()).size(), 309u);
}

// The coordinate text is what correctly rounded fixed notation with five decimals gives,
// trailing zeros and a bare point dropped: the fast integer path must never differ from it,
// near rounding ties and signed zeros included.
std::string reference_number(double value) {
  // The longest finite value needs a sign, 309 integer digits, the point and five decimals, 316
  // characters. Callers must pass finite values, since to_chars writes infinity and NaN as words.
  std::array<char, 330> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 5);
  if (ec != std::errc()) return "0";
  char* last = end;
  while (last > buffer.data() && last[-1] == '0') --last;
  // The zero loop stops at the point, so 100.00000 becomes "100." and then "100" without losing
  // integer zeros.
  if (last > buffer.data() && last[-1] == '.') --last;
  return std::string(buffer.data(), last);
}

TEST(PdfNumbers, FormatMatchesCorrectRoundingEverywhere) {
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-9, 8);
  for (int i = 0; i < 200000; ++i) {
    const double value = unit(random) * std::pow(10.0, exponent(random));
    ASSERT_EQ(format_pdf_number(value), reference_number(value)) << value;
  }
  // Ties and near-ties at the fifth decimal, integers and their neighbours, signed zeros.
  for (std::int64_t units = -300000; units <= 300000; units += 7) {
    for (double offset : {0.5, 0.4999999, 0.5000001, 0.0, 1e-9}) {
      // Units 6 with offset 0.5 is 0.000065, halfway between 0.00006 and 0.00007. A double holds
      // that only approximately, so the stored value decides which way it rounds.
      const double value = (static_cast<double>(units) + offset) / 1e5;
      ASSERT_EQ(format_pdf_number(value), reference_number(value)) << value;
    }
  }
  for (double value : {0.0, -0.0, -1e-9, 1e-9, 999999.999995, -999999.999995, 1e6, -1e6, 0.000015, 2.675}) {
    EXPECT_EQ(format_pdf_number(value), reference_number(value)) << value;
  }
}

TEST(PdfNumbers, RectPathData) {
  EXPECT_EQ(rect_path_data(0, 0, 10, 5), "M 0 0 H 10 V 5 H 0 Z");
  // Width and height are added to the corner with their sign: 1.5 + -3 gives H -1.5 and 2 + 4
  // gives V 6.
  EXPECT_EQ(rect_path_data(1.5, 2, -3, 4), "M 1.5 2 H -1.5 V 6 H 1.5 Z");
}

TEST(PdfNumbers, NumberArraysCountEveryObjectAgainstTheLimit) {
  std::vector<PdfObject> objects = {PdfObject::integer(1), PdfObject::name("A"), PdfObject::integer(2),
                                    PdfObject::real_from_text("3.5")};
  // The skipped name uses up one of the three places, so 3.5 is not reached.
  EXPECT_EQ(pdf_number_array(objects, 3), (std::vector<double>{1, 2}));
  EXPECT_EQ(pdf_number_array(objects), (std::vector<double>{1, 2, 3.5}));
  // Reals are the 32-bit values of PDF, widened.
  std::vector<double> tenth = pdf_number_array(std::vector<PdfObject>{PdfObject::real_from_text("0.1")});
  EXPECT_EQ(tenth[0], static_cast<double>(0.1f));
}

TEST(PdfNumbers, MatrixNeedsExactlySixNumbersAmongTheFirstSix) {
  std::vector<PdfObject> seven;
  for (int i = 1; i <= 7; ++i) seven.push_back(PdfObject::integer(i));
  EXPECT_EQ(read_pdf_matrix(seven), (Matrix{1, 2, 3, 4, 5, 6}));
  std::vector<PdfObject> five(seven.begin(), seven.begin() + 5);
  EXPECT_FALSE(read_pdf_matrix(five));
  std::vector<PdfObject> with_name = seven;
  // The name leaves five numbers in the first six places, and the 7 behind them does not fill the
  // gap.
  with_name[2] = PdfObject::name("x");
  EXPECT_FALSE(read_pdf_matrix(with_name));
  EXPECT_EQ(read_pdf_matrix(PdfObject::array(seven)), (Matrix{1, 2, 3, 4, 5, 6}));
}

// In the last case the scale acts before the move, so point (1, 1) lands on (12, 22); the reverse
// order would give offsets 20 and 40.
TEST(PdfNumbers, ConcatAppliesTheSecondFirst) {
  const Matrix m = {2, 0.5, -1, 3, 10, 20};
  EXPECT_EQ(concat_matrix(kIdentityMatrix, m), m);
  EXPECT_EQ(concat_matrix(m, kIdentityMatrix), m);
  // 1 0 0 1 10 20 cm then 2 0 0 2 0 0 cm: ctm = concat(old, new).
  EXPECT_EQ(concat_matrix(Matrix{1, 0, 0, 1, 10, 20}, Matrix{2, 0, 0, 2, 0, 0}), (Matrix{2, 0, 0, 2, 10, 20}));
}

// std::get throws when the paint is not a PaintSolid, so a wrong kind of paint fails the test.
std::string color_of(const Paint& p) { return std::get<PaintSolid>(p).color; }

TEST(PdfColors, DevicePaints) {
  EXPECT_EQ(color_of(gray_paint(0.5, 1)), "#808080");
  EXPECT_EQ(color_of(gray_paint(1.2, 1)), "#FFFFFF");
  EXPECT_EQ(color_of(gray_paint(-1, 1)), "#000000");
  EXPECT_EQ(color_of(gray_paint(std::nan(""), 1)), "#000000");
  const double cmyk_black[] = {0, 0, 0, 1};
  const double cyan[] = {1, 0, 0, 0};
  const double three[] = {0.2, 0, 0};
  EXPECT_EQ(color_of(cmyk_paint(cmyk_black, 1)), "#000000");
  EXPECT_EQ(color_of(cmyk_paint(cyan, 1)), "#00FFFF");
  // The absent fourth component counts as 0; red is (1 - 0.2) * 255 = 204, hex CC.
  EXPECT_EQ(color_of(cmyk_paint(three, 1)), "#CCFFFF");
  const double two[] = {1, 0.5};
  EXPECT_EQ(color_of(rgb_paint(two, 0.25)), "#FF8000");
  EXPECT_EQ(std::get<PaintSolid>(rgb_paint(two, 0.25)).opacity, 0.25);
}

TEST(PdfColors, ColorToHexFallsBackByCount) {
  const double two[] = {0.2, 0.4};
  // With two components blue repeats the first: 0.2 gives 33 and 0.4 gives 66.
  EXPECT_EQ(pdf_color_to_hex(nullptr, nullptr, two), "#336633");
  EXPECT_EQ(pdf_color_to_hex(nullptr, nullptr, {}), "#000000");
  const double gray[] = {1};
  EXPECT_EQ(pdf_color_to_hex(nullptr, nullptr, gray), "#FFFFFF");
}

TEST(PdfNumbers, RoundToI64SaturatesAndRoundsHalvesAway) {
  EXPECT_EQ(round_to_i64(2.5), 3);
  EXPECT_EQ(round_to_i64(-2.5), -3);
  // Converting a double beyond the 64-bit range is undefined in C++, so the limits have to apply
  // before the cast.
  EXPECT_EQ(round_to_i64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(round_to_i64(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(round_to_i64(std::nan("")), 0);
}

}  // namespace
}  // namespace lq::pdf
