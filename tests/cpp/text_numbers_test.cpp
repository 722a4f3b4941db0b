// The shared number texts: each fixed form's rounding, trailing zeros, sign of zero and
// non-finite text, and the shortest decimal text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/text_numbers.hpp"

namespace lq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FixedNumber, NonFiniteTexts) {
  struct Case {
    NonFiniteText form;
    bool trim;
    const char *nan, *negative_nan, *inf, *negative_inf;
  };
  const Case cases[] = {
      {NonFiniteText::kWords, true, "NaN", "NaN", "inf", "-inf"},
      {NonFiniteText::kCLibrary, false, "nan", "-nan", "inf", "-inf"},
      {NonFiniteText::kZero, true, "0", "0", "0", "0"},
      {NonFiniteText::kZero, false, "0.00", "0.00", "0.00", "0.00"},
  };
  for (const Case& c : cases) {
    const FixedForm form{2, c.trim, NegativeZero::kKeep, c.form};
    EXPECT_EQ(format_fixed_number(kNaN, form), c.nan);
    EXPECT_EQ(format_fixed_number(-kNaN, form), c.negative_nan);
    EXPECT_EQ(format_fixed_number(kInf, form), c.inf);
    EXPECT_EQ(format_fixed_number(-kInf, form), c.negative_inf);
  }
}

TEST(FixedNumber, SignOfZero) {
  struct Case {
    double value;
    const char *keep, *drop_exact, *drop;
  };
  const Case cases[] = {
      {-0.0, "-0.00", "0.00", "0.00"},     {-0.001, "-0.00", "-0.00", "0.00"},
      {-0.005, "-0.01", "-0.01", "-0.01"},  // the double nearest -0.005 is beyond the half
      {0.001, "0.00", "0.00", "0.00"},     {-1.0, "-1.00", "-1.00", "-1.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed_number(c.value, {2, false, NegativeZero::kKeep, NonFiniteText::kWords}), c.keep) << c.value;
    EXPECT_EQ(format_fixed_number(c.value, {2, false, NegativeZero::kDropExact, NonFiniteText::kWords}), c.drop_exact)
        << c.value;
    EXPECT_EQ(format_fixed_number(c.value, {2, false, NegativeZero::kDrop, NonFiniteText::kWords}), c.drop) << c.value;
  }
  EXPECT_EQ(format_fixed_number(-0.3, {0, false, NegativeZero::kKeep, NonFiniteText::kWords}), "-0");
  EXPECT_EQ(format_fixed_number(-0.3, {0, false, NegativeZero::kDrop, NonFiniteText::kWords}), "0");
  EXPECT_EQ(format_fixed_number(-0.00001, {4, true, NegativeZero::kKeep, NonFiniteText::kWords}), "-0");
  EXPECT_EQ(format_fixed_number(-0.00001, {4, true, NegativeZero::kDrop, NonFiniteText::kWords}), "0");
}

// Rounding from the exact binary value, ties to even, with carries into the integer part;
// trimmed and untrimmed.
TEST(FixedNumber, RoundingAndTrailingZeros) {
  struct Case {
    double value;
    unsigned decimals;
    const char *trimmed, *untrimmed;
  };
  const Case cases[] = {
      {0.125, 2, "0.12", "0.12"},
      {0.375, 2, "0.38", "0.38"},
      {2.5, 0, "2", "2"},
      {3.5, 0, "4", "4"},
      {99.996, 2, "100", "100.00"},
      {-9.99999, 4, "-10", "-10.0000"},
      {0.99999, 4, "1", "1.0000"},
      {12.5, 4, "12.5", "12.5000"},
      {1e22, 2, "10000000000000000000000", "10000000000000000000000.00"},
      {123456.789, 1, "123456.8", "123456.8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed_number(c.value, {c.decimals, true, NegativeZero::kKeep, NonFiniteText::kWords}), c.trimmed)
        << c.value;
    EXPECT_EQ(format_fixed_number(c.value, {c.decimals, false, NegativeZero::kKeep, NonFiniteText::kWords}),
              c.untrimmed)
        << c.value;
  }
  // The largest double has all its 309 integral digits at the widest precision.
  const std::string largest =
      format_fixed_number(std::numeric_limits<double>::max(), {22, false, NegativeZero::kKeep, NonFiniteText::kWords});
  EXPECT_EQ(largest.size(), 309u + 1 + 22);
  std::string appended = "x=";
  append_fixed_number(appended, -2.25, {1, true, NegativeZero::kKeep, NonFiniteText::kWords});
  EXPECT_EQ(appended, "x=-2.2");
}

TEST(ShortestDecimal, Texts) {
  struct Case {
    double value;
    const char *words, *c_library, *zero;
  };
  const Case cases[] = {
      {0.1, "0.1", "0.1", "0.1"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {1e21, "1000000000000000000000", "1000000000000000000000", "1000000000000000000000"},
      {-0.0, "-0", "-0", "-0"},
      {kNaN, "NaN", "nan", "0"},
      {-kInf, "-inf", "-inf", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_shortest_decimal(c.value, NonFiniteText::kWords), c.words) << c.value;
    EXPECT_EQ(format_shortest_decimal(c.value, NonFiniteText::kCLibrary), c.c_library) << c.value;
    EXPECT_EQ(format_shortest_decimal(c.value, NonFiniteText::kZero), c.zero) << c.value;
  }
  const std::string tiny = format_shortest_decimal(-std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.substr(0, 5), "-0.00");
  EXPECT_EQ(tiny.back(), '5');
}

TEST(OoxmlNumber, FourTrimmedDecimalsKeepingTheSign) {
  EXPECT_EQ(format_ooxml_number(0.123456), "0.1235");
  EXPECT_EQ(format_ooxml_number(-0.00001), "-0");
  EXPECT_EQ(format_ooxml_number(kNaN), "NaN");
  EXPECT_EQ(format_ooxml_number(-kInf), "-inf");
}

}  // namespace
}  // namespace lq
