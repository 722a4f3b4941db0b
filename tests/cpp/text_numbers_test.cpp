// The shared number texts: each fixed form's rounding, trailing zeros, sign of zero and
// non-finite text, and the shortest decimal text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/text_numbers.hpp"

namespace lq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Trimming matters here only for kZero, where a non-finite value is written as a zero with the
// requested decimals: "0.00", or "0" when trimmed. That zero has no minus, even for negative
// infinity under kKeep.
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
    // The fields are, in order, the number of decimals, whether trailing zeros are trimmed, the
    // treatment of negative zero and the non-finite form. The other tests fill them by position
    // too, so a change of order affects them all.
    const FixedForm form{2, c.trim, NegativeZero::kKeep, c.form};
    EXPECT_EQ(format_fixed_number(kNaN, form), c.nan);
    // Negation flips the sign bit of a NaN. kCLibrary shows that bit as "-nan", while kWords
    // writes "NaN" for both signs.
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
  // The three policies part at -0.001, which rounds to zero without being zero. kDropExact removes
  // the minus only when the value itself is -0.0, kDrop removes it whenever the rounded digits are
  // all zero, and kKeep leaves it in both cases. A nonzero result such as -0.01 keeps its sign
  // under each.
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
  // 0.125 and 2.5 are exact in binary, so they are true ties and go to the even digits 2 and 2.
  // 99.996 carries through every nine to 100.00; trimming may then remove only zeros after the
  // point, since "100" must keep its own.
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
  // The terms are 309 integral digits, one point and 22 decimals.
  EXPECT_EQ(largest.size(), 309u + 1 + 22);
  std::string appended = "x=";
  append_fixed_number(appended, -2.25, {1, true, NegativeZero::kKeep, NonFiniteText::kWords});
  // The text already in the string stays, and the number follows it. -2.25 is an exact tie at one
  // decimal, so it goes to the even 2.
  EXPECT_EQ(appended, "x=-2.2");
}

// Untrimmed texts are those of to_chars with the precision, over values of every kind:
// near halves of the last decimal, exact ties, large and tiny magnitudes and their signs.
TEST(FixedNumber, UntrimmedTextsAreThoseOfToChars) {
  // 0.49999999999999994 is the largest double below one half: adding 0.5 to it rounds up to 1, so
  // rounding by adding a half and flooring would give 1 instead of 0. 4503599627.3704995 times
  // 10^6 lies just above 2^52, where doubles hold no fraction.
  std::vector<double> values = {0.0625,     -0.0625,         1.0005,    2.0005,
                                0.0005,     1e-300,          -1e-300,   4503599627.3704995,
                                1e15 + 0.5, 123456789.12345, -987.6545, 0.49999999999999994,
                                1e17};
  // The fixed start value makes each run test the same numbers. The generator relies on unsigned
  // arithmetic wrapping modulo 2^64.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, which a double holds exactly, so unit lies in [0, 1) without
    // rounding.
    const double unit = static_cast<double>(state >> 11) * 0x1p-53;
    // The remainder is cast to int before 30 is subtracted, as an unsigned difference would wrap.
    // Exponents run from -30 to 49.
    const double magnitude = std::ldexp(unit, static_cast<int>(state % 80) - 30);
    values.push_back(k % 2 == 0 ? magnitude : -magnitude);
  }
  for (const unsigned decimals : {0u, 1u, 3u, 6u, 15u}) {
    // Values next to a half of the last decimal, at magnitudes up to where the scaled value
    // leaves no fraction: their scaled products round onto or across the half.
    std::vector<double> halves;
    const double scale = std::pow(10.0, decimals);
    for (int k = 0; k < 4000; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The factor is at most 10^15, so whole stays below 2^52 and adding one half to it is exact.
      const double whole = std::floor(static_cast<double>(state >> 11) * 0x1p-53 * std::pow(10.0, k % 16));
      double v = (whole + 0.5) / scale;
      for (int step = 0; step < 3; ++step) v = std::nextafter(v, 0.0);
      // After three steps toward zero, seven values are taken, from three doubles below the
      // starting quotient to three above it, each with both signs. With one decimal and whole = 12
      // they surround 1.25.
      for (int step = 0; step < 7; ++step, v = std::nextafter(v, 1e300)) halves.insert(halves.end(), {v, -v});
    }
    halves.insert(halves.end(), values.begin(), values.end());
    for (const double v : halves) {
      char expected[kFixedDecimalCapacity];
      const auto end =
          std::to_chars(expected, expected + sizeof expected, v, std::chars_format::fixed, static_cast<int>(decimals));
      // to_chars writes no terminating null, so the expected string is built from the returned end
      // pointer.
      EXPECT_EQ(format_fixed_number(v, {decimals, false, NegativeZero::kKeep, NonFiniteText::kWords}),
                std::string(expected, end.ptr))
          << v << " to " << decimals;
    }
  }
}

TEST(ShortestDecimal, Texts) {
  struct Case {
    double value;
    const char *words, *c_library, *zero;
  };
  // The text has just enough digits to read back as the same double: 0.1 needs one, while
  // 0.30000000000000004 needs 17 to differ from 0.3. No exponent is used, and kZero leaves the
  // sign of -0.0 alone because that value is finite.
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
  // The smallest subnormal is about 4.94e-324, whose shortest form is the single digit 5 after a
  // long run of zeros, so checking both ends of the text is enough.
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
