// The text lengths by which the binary legacy VTK reader counts the size of the ASCII form
// it no longer writes: they must match the texts exactly (indices, reals) or never fall
// below them (the cheap bound of a real), or a file would pass or fail the decoded-text
// limit differently.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "base/text_numbers.hpp"
#include "simulation/vtk_legacy_blocks.hpp"

namespace lq {
namespace {

TEST(VtkLegacyTextLength, IndexLengthIsTheDecimalTextLength) {
  std::vector<std::uint64_t> values = {0, 1, 9, UINT64_MAX, UINT64_MAX - 1};
  for (std::uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) {
    values.insert(values.end(), {p - 1, p, p + 1, p * 10 - 1});
  }
  std::mt19937_64 random(48);
  for (int i = 0; i < 100000; ++i) values.push_back(random() >> (random() % 64));
  for (const std::uint64_t v : values) {
    char digits[24];
    const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
    ASSERT_EQ(vtk_index_text_length(v), length) << v;
  }
}

TEST(VtkLegacyTextLength, RealBoundIsNeverBelowTheShortestText) {
  std::mt19937_64 random(48);
  std::size_t typical_max = 0;
  for (std::uint64_t exponent = 0; exponent < 2047; ++exponent) {
    for (int i = 0; i < 400; ++i) {
      // Mantissas at both ends of the binade and random ones, both signs.
      const std::uint64_t mantissa = i == 0 ? 0 : (i == 1 ? (1ULL << 52) - 1 : random() & ((1ULL << 52) - 1));
      const double v = std::bit_cast<double>((exponent << 52) | mantissa | (i % 2 ? 1ULL << 63 : 0));
      ASSERT_TRUE(std::isfinite(v));
      const std::size_t exact = vtk_real_text_length(v);
      ASSERT_EQ(exact, format_shortest_decimal(v).size()) << v;
      ASSERT_GE(vtk_real_text_bound(v), exact) << v;
      if (std::fabs(v) >= 0.1 && std::fabs(v) < 1e15) typical_max = std::max(typical_max, vtk_real_text_bound(v));
    }
  }
  // Values of everyday size are bounded close to their longest text (20 characters with a
  // sign), so that the exact lengths are needed only near the limit.
  EXPECT_LE(typical_max, 22U);
  for (const double v : {0.1, 0.3, 1e23, 9.999999999999999e22, 5e-324, -0.0, 0.0, 1e300, 123456789012345678.0,
                         static_cast<double>(std::numeric_limits<float>::min()), std::numeric_limits<double>::max()}) {
    EXPECT_GE(vtk_real_text_bound(v), format_shortest_decimal(v).size()) << v;
  }
}

}  // namespace
}  // namespace lq
