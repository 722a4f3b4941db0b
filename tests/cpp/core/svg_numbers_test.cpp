#include "core/writer/svg_numbers.hpp"
#include "base/text_numbers.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct OutputNumberCase {
  double value;
  std::uint64_t precision;
  const char* text;
};

TEST(SvgNumbers, OutputNumberTable) {
  const OutputNumberCase cases[] = {
      {1, 5, "1"},
      {0.5, 5, "0.5"},
      {612.25, 5, "612.25"},
      {1.0 / 3, 5, "0.33333"},
      {2.0 / 3, 5, "0.66667"},
      {-0.000004, 5, "0"},
      {-0.000006, 5, "-0.00001"},
      {-0.000001, 5, "0"},
      {1e-9, 5, "0"},
      {12345678.9, 5, "12345678.9"},
      {-12.5, 5, "-12.5"},
      // Precision 0: ties go to the even digit, nothing is trimmed.
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.4, 0, "0"},
      {0.5, 0, "0"},
      {-0.5, 0, "0"},
      {-0.6, 0, "-1"},
      {100, 0, "100"},
      {1500, 5, "1500"},
      // Exact binary ties round to even; 0.375 and 0.125 are exact floats.
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      // The threshold 0.5 * 10^-3 is the float 0.0005, which is therefore written.
      {0.0005, 3, "0.001"},
      {0.0004, 3, "0"},
      {1.0 / 3, 12, "0.333333333333"},
      {1.0 / 3, 20, "0.333333333333"},
      {1.0 / 3, std::numeric_limits<std::uint64_t>::max(), "0.333333333333"},
      {1e-12, 12, "0.000000000001"},
      {4e-13, 12, "0"},
      {1e25, 5, "10000000000000000905969664"},
      {-1e30, 5, "-1000000000000000019884624838656"},
      // Non-finite values and negative zero are "0" at every precision.
      {-0.0, 5, "0"},
      {-0.0, 0, "0"},
      {kNaN, 5, "0"},
      {kNaN, 0, "0"},
      {kInf, 5, "0"},
      {-kInf, 12, "0"},
      {-1e-300, 5, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_output_number(c.value, c.precision), c.text) << c.value << " at " << c.precision;
  }
}

TEST(SvgNumbers, OutputNumberOfLargestFloatHasAllDigits) {
  const std::string text = format_output_number(DBL_MAX, 12);
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 6), "179769");
  EXPECT_EQ(format_output_number(-DBL_MAX, 12).size(), 310u);
}

TEST(SvgNumbers, SvgMatrix) {
  EXPECT_EQ(format_svg_matrix(kIdentity, 5), "matrix(1 0 0 1 0 0)");
  EXPECT_EQ(format_svg_matrix({2, 0, 0, 2, 10.5, -3}, 5), "matrix(2 0 0 2 10.5 -3)");
  // Three more decimals than coordinates, capped at 12 whatever the request.
  EXPECT_EQ(format_svg_matrix({1.0 / 3, 0, 0, 1, 0, 0}, 5), "matrix(0.33333333 0 0 1 0 0)");
  EXPECT_EQ(format_svg_matrix({1.0 / 3, 0, 0, 1, 0, 0}, 11), "matrix(0.333333333333 0 0 1 0 0)");
  EXPECT_EQ(format_svg_matrix({1.0 / 3, 0, 0, 1, 0, 0}, std::numeric_limits<std::uint64_t>::max()),
            "matrix(0.333333333333 0 0 1 0 0)");
  EXPECT_EQ(format_svg_matrix({kNaN, -0.0, kInf, -kInf, -1e-12, 7}, 5), "matrix(0 0 0 0 0 7)");
  // The identity and plain translations, negative zeros among them, as the general form.
  EXPECT_EQ(format_svg_matrix({1, -0.0, -0.0, 1, -0.0, 0}, 5), "matrix(1 0 0 1 0 0)");
  EXPECT_EQ(format_svg_matrix({1, 0, 0, 1, -12.25, 1e-12}, 5), "matrix(1 0 0 1 -12.25 0)");
  EXPECT_EQ(format_svg_matrix({1, 0, 0, 1, kNaN, 1.0 / 3}, 0), "matrix(1 0 0 1 0 0.333)");
  EXPECT_EQ(format_svg_matrix({1, 0, 1e-12, 1, 0, 0}, 9), "matrix(1 0 0.000000000001 1 0 0)");

  std::string via_buffer;
  StringTarget target(via_buffer);
  OutBuffer out(target, 16);
  put_svg_matrix(out, {2, 0, 0, 2, 10.5, -3}, 5);
  ASSERT_TRUE(out.flush().ok());
  EXPECT_EQ(via_buffer, "matrix(2 0 0 2 10.5 -3)");
}

struct Decimal3Case {
  double value;
  const char* text;
};

TEST(SvgNumbers, Decimal3Table) {
  const Decimal3Case cases[] = {
      {2.0004, "2"},
      {2.0006, "2.001"},
      {0.1255, "0.126"},  // 0.1255 * 1000 is 125.5 in float arithmetic
      {-7.25, "-7.25"},
      {0.0015, "0.002"},
      {-0.0015, "-0.002"},  // halves away from zero
      {1e-7, "0"},
      {42, "42"},
      {-42, "-42"},
      {123456.789, "123456.789"},
      // Never "-0", "nan" or "inf".
      {-0.0004, "0"},
      {-0.0, "0"},
      {kNaN, "0"},
      {kInf, "0"},
      {-kInf, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_decimal3(c.value), c.text) << c.value;
}

// The general form: the shortest text of the value rounded to thousandths, an integer when
// it is one, never "-0". The writer's integer path must give the same bytes everywhere.
std::string reference_decimal3(double value) {
  if (!std::isfinite(value)) return "0";
  double r = std::round(value * 1000.0) / 1000.0;
  if (!std::isfinite(r)) r = value;
  char buf[400];
  std::to_chars_result res;
  if (std::fabs(r - std::trunc(r)) < 1e-6) {
    res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
  } else {
    res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  }
  std::string text(buf, res.ptr);
  return text == "-0" ? "0" : text;
}

TEST(SvgNumbers, Decimal3MatchesTheShortestTextOfTheRoundedValue) {
  std::mt19937_64 random(48);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-8, 13);
  std::vector<double> values = {
      0.0005, -0.0005,           0.0015, 2.675,  1e12 - 0.0005, 999999999999.9995, 1e12, -1e12,
      1e15,   9.999999999999e11, 0.001,  -0.001, 1234.5,        348.84848484848484};
  for (int i = 0; i < 100000; ++i) values.push_back(unit(random) * std::pow(10.0, exponent(random)));
  for (int i = 0; i < 30000; ++i) {
    // Values on and next to the half-thousandth boundaries.
    const double base = std::round(unit(random) * 1e9) / 1000 + 0.0005;
    values.push_back(base);
    values.push_back(std::nextafter(base, 0.0));
    values.push_back(std::nextafter(base, 1e300));
  }
  for (const double v : values) ASSERT_EQ(format_decimal3(v), reference_decimal3(v)) << v;
}

TEST(SvgNumbers, Decimal3OfHugeValuesIsAllDigitsNotInfinity) {
  // 1.5e308 * 1000 overflows; the value is integral and written in full.
  const std::string text = format_decimal3(1.5e308);
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 2), "15");
  EXPECT_EQ(format_decimal3(-1e300).size(), 302u);
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

// The general conversion that the short-decimal path must agree with: the exact binary
// value rounded to q decimals, trailing zeros trimmed, "-0" written as "0".
std::string reference_number(double value, unsigned q) {
  if (!std::isfinite(value) || std::fabs(value) < 0.5 * std::pow(10.0, -static_cast<int>(q))) return "0";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, static_cast<int>(q));
  std::string text(buf, res.ptr);
  if (q > 0) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (text.empty() || text == "-0") return "0";
  return text;
}

TEST(SvgNumbersShortPath, AgreesWithTheGeneralConversion) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<int> digits(0, 9);
  std::vector<double> values = {0.5,        -0.5,
                                1,          -1,
                                56.5,       0.1,
                                0.125,      1e15,
                                -1e15,      4503599627370495.0,
                                0.0005,     0.0015,
                                2.675,      1.005,
                                123456.789, 9.9995,
                                -0.0004999, 0.00049999999999999,
                                1e-12,      5e-13};
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  for (int i = 0; i < 200000; ++i) {
    const double base = wide(rng);
    values.push_back(base);
    values.push_back(std::round(base * 8) / 8);        // binary fractions
    values.push_back(std::round(base * 1000) / 1000);  // three decimals, inexact in binary
    values.push_back(std::round(base) + 0.5);
  }
  char buf[kNumberTextCapacity];
  for (const double v : values) {
    for (unsigned q : {0u, 1u, 2u, 3u, 4u, 6u, 9u, 12u}) {
      const std::string got(buf, output_number_chars(buf, v, q));
      ASSERT_EQ(got, reference_number(v, q)) << "value " << v << " precision " << q;
    }
  }
}

// fixed_decimal_chars against to_chars with a precision, trimmed, sign kept: near-halves at
// the scale (where the short path must step aside), values a few units in the last place
// from them, binary fractions, and values beyond the short path's range.
TEST(FixedDecimal, AgreesWithToCharsAtEveryPrecision) {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> wide(-3e5, 3e5);
  std::uniform_int_distribution<int> ulps(-4, 4);
  std::vector<double> values = {0.0,   -0.0,    0.5,      -0.5,    0.125,        2.675,
                                1.005, 0.00005, -0.00005, 0.00015, 214748.36475, 2147483647.5,
                                1e17,  -1e-30,  4.35,     1.45,    9.99995,      0.000049999999};
  for (int i = 0; i < 150000; ++i) {
    const double base = wide(rng);
    values.push_back(base);
    for (double scale : {1e1, 1e2, 1e4, 1e5}) {
      const double half = (std::floor(base * scale) + 0.5) / scale;
      double v = half;
      const int steps = ulps(rng);
      for (int s = 0; s < std::abs(steps); ++s) v = std::nextafter(v, steps > 0 ? INFINITY : -INFINITY);
      values.push_back(v);
    }
    values.push_back(std::round(base * 16) / 16);
    values.push_back(base * 1e7);
    values.push_back(base * 1e-7);
    values.push_back(std::round(base * 1e3) * 1e6);
  }
  char buf[kFixedDecimalCapacity];
  char ref[400];
  for (const double v : values) {
    for (unsigned q : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 10u, 12u, 15u, 16u, 22u}) {
      auto res = std::to_chars(ref, ref + sizeof ref, v, std::chars_format::fixed, static_cast<int>(q));
      std::string want(ref, res.ptr);
      if (q > 0) {
        while (want.back() == '0') want.pop_back();
        if (want.back() == '.') want.pop_back();
      }
      ASSERT_EQ(std::string(buf, fixed_decimal_chars(buf, v, q)), want) << "value " << v << " decimals " << q;
    }
  }
  EXPECT_EQ(format_ooxml_number(-0.00001), "-0");
  EXPECT_EQ(format_ooxml_number(0.123456), "0.1235");
  EXPECT_EQ(format_ooxml_number(12.5), "12.5");
}

}  // namespace
}  // namespace lq
