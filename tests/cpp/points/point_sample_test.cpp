// The sample spread over several clouds and the LZF decoder of the PCD reader, on the
// worked cases of their formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "point_clouds/pcd_layout.hpp"
#include "point_clouds/point_sample_budget.hpp"

namespace lq {
namespace {

// Checks how a point budget is shared among clouds and how LZF data is unpacked, using small
// inputs whose results can be worked out by hand. The two parts are independent: one compares the
// allocated counts, the other the decoded bytes or the exact error message.
TEST(PointSampleBudget, SpreadsBySizeAndHandsOutTheRemainderInOrder) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(allocate_sample_budget(V{3, 0, 5}, 200000), (V{3, 0, 5}));
  EXPECT_EQ(allocate_sample_budget(V{1000000, 1000000}, 200000), (V{100000, 100000}));
  EXPECT_EQ(allocate_sample_budget(V{1, 1, 1}, 2), (V{1, 1, 0}));
  // Plain shares of 8 would be 2 and 6. One point each first, then six by size (1.5 and 4.5, cut
  // to 1 and 4) and the left-over point to the first cloud give 3 and 5.
  EXPECT_EQ(allocate_sample_budget(V{10, 30}, 8), (V{3, 5}));
  EXPECT_EQ(allocate_sample_budget(V{100000, 200000}, 200000), (V{66667, 133333}));
  EXPECT_EQ(allocate_sample_budget(V{150000, 150000, 1}, 200000), (V{100000, 99999, 1}));
  EXPECT_EQ(allocate_sample_budget(V{0, 0}, 200000), (V{0, 0}));
  // The sum of these sizes does not fit 64 bits, yet the halves must come out equal.
  EXPECT_EQ(allocate_sample_budget(V{UINT64_MAX, UINT64_MAX}, 200000), (V{100000, 100000}));
}

TEST(PcdLzf, LiteralRunsAndOverlappingBackReferences) {
  // 0x00 announces one literal, and 0x20 0x00 copies three bytes from distance 1. The copy reads
  // bytes it has just written, so it must run forward one byte at a time.
  const std::vector<std::uint8_t> repeat = {0x00, 0x41, 0x20, 0x00};
  auto decoded = decode_lzf(repeat, 4);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, (std::vector<std::uint8_t>{0x41, 0x41, 0x41, 0x41}));
  // A long back-reference (length code 7 plus the next byte) at distance 1 repeats a pair.
  const std::vector<std::uint8_t> pairs = {0x01, 'a', 'b', 0xE0, 0x01, 0x01};
  // 0xE0 0x01 gives length 7 + 1 + 2 = 10, and the stored offset 1 means distance 2; with the two
  // literals that makes 12 bytes.
  decoded = decode_lzf(pairs, 12);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "abababababab");
}

TEST(PcdLzf, FaultsAreNamed) {
  struct Case {
    std::vector<std::uint8_t> payload;
    std::size_t expected;
    const char* message;
  };
  // The first case points back before any output exists. The fifth would write a fourth byte where
  // 3 are expected, while output that is too short is reported with both sizes.
  const Case cases[] = {
      {{0x20, 0x00}, 4, "invalid PCD LZF back-reference"},
      {{0xE0}, 4, "truncated PCD LZF back-reference"},
      {{0x20}, 4, "truncated PCD LZF offset"},
      {{0x05, 0x41}, 4, "invalid PCD LZF literal run"},
      {{0x00, 0x41, 0x20, 0x00}, 3, "invalid PCD LZF back-reference"},
      {{0x01, 0x41, 0x42}, 4, "PCD LZF data decoded to 2 bytes; expected 4"},
      {{}, 4, "PCD LZF data decoded to 0 bytes; expected 4"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_lzf(c.payload, c.expected);
    ASSERT_FALSE(decoded.ok()) << c.message;
    EXPECT_EQ(decoded.error().message, c.message);
  }
}

}  // namespace
}  // namespace lq
