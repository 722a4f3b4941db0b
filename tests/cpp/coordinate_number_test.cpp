// The coordinate text: the fast writer gives the shared fixed writer's text in its form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/coordinate_number.hpp"
#include "base/text_numbers.hpp"

namespace lq {
namespace {

constexpr FixedForm kCoordinateForm{5, true, NegativeZero::kKeep, NonFiniteText::kZero};

std::string fast_text(double value) {
  char buffer[kCoordinateNumberCapacity];
  return std::string(buffer, write_coordinate_number(buffer, value));
}

TEST(CoordinateNumber, IsTheFixedTextOfItsForm) {
  const double values[] = {0.0,
                           -0.0,
                           3.0,
                           12.5,
                           -0.75,
                           4e-6,
                           -4e-6,
                           -6e-6,
                           0.015625,  // a tie at the fifth decimal, exact in binary
                           -0.046875,
                           999999.999995,
                           -1234567.891234,
                           1e21,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double v : values) EXPECT_EQ(fast_text(v), format_fixed_number(v, kCoordinateForm)) << v;
  // Glyph coordinates (font units over units per em, shifted along a run) and any bit
  // pattern at all.
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> units(-4096, 4096);
  for (int i = 0; i < 100000; ++i) {
    const double glyph = units(random) / 2048.0 + units(random) / 7.0;
    ASSERT_EQ(fast_text(glyph), format_fixed_number(glyph, kCoordinateForm)) << glyph;
    const std::uint64_t bits = random();
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    ASSERT_EQ(fast_text(any), format_fixed_number(any, kCoordinateForm)) << any;
  }
  std::string appended = "M";
  append_coordinate_number(appended, -0.5);
  EXPECT_EQ(appended, "M-0.5");
}

}  // namespace
}  // namespace lq
