// The zscale interval of FITS planes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imaging/plane_document.hpp"

namespace lq {
namespace {

TEST(Zscale, RampNoiseAndNonFinite) {
  // Samples on a line keep their whole range.
  std::vector<double> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i);
  auto z = zscale_interval(ramp);
  ASSERT_TRUE(z.has_value());
  EXPECT_DOUBLE_EQ(z->first, 0);
  EXPECT_DOUBLE_EQ(z->second, 999);
  // One outlier far above a flat field does not widen the interval.
  std::vector<double> field(4096);
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = 100 + static_cast<double>(i % 7);
  field[5] = 60000;
  z = zscale_interval(field);
  ASSERT_TRUE(z.has_value());
  EXPECT_GE(z->first, 100);
  EXPECT_LE(z->second, 106);
  // Non-finite values are left out; a plane of none has no interval.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  z = zscale_interval(std::vector<double>{1, nan, inf, -inf, 3});
  ASSERT_TRUE(z.has_value());
  EXPECT_DOUBLE_EQ(z->first, 1);
  EXPECT_DOUBLE_EQ(z->second, 3);
  EXPECT_FALSE(zscale_interval(std::vector<double>{nan, inf}).has_value());
}

}  // namespace
}  // namespace lq
