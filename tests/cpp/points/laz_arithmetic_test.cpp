// The LAZ range decoder on bytes no encoder wrote: its byte source stops at the limit it is
// given, and arbitrary bytes decode to in-range symbols and integers without faults, so that
// a damaged file ends in an error after the point rather than in a crash or a hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "point_clouds/laz_arithmetic.hpp"
#include "point_clouds/point_file_view.hpp"

namespace lq {
namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

TEST(LazByteSource, StopsAtItsLimitAndAcrossSeeks) {
  const std::string bytes = "0123456789";
  PointFileView view{std::string_view(bytes)};
  LazByteSource source(view);
  source.seek(2, 5);
  EXPECT_EQ(source.byte(), '2');
  EXPECT_EQ(source.byte(), '3');
  EXPECT_EQ(source.byte(), '4');
  EXPECT_FALSE(source.overrun());
  EXPECT_EQ(source.byte(), 0);
  EXPECT_TRUE(source.overrun());
  EXPECT_EQ(source.position(), 5U);

  LazByteSource other(view);
  other.seek(8, 100);  // a limit past the data stops at its end
  std::uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(other.bytes(out, 4));
  EXPECT_EQ(out[0], '8');
  EXPECT_EQ(out[1], '9');
  EXPECT_EQ(out[2], 0);
  EXPECT_TRUE(other.overrun());
}

TEST(LazDecoder, ArbitraryBytesGiveInRangeSymbols) {
  const std::string bytes = random_bytes(1 << 16, 7);
  PointFileView view{std::string_view(bytes)};
  LazByteSource source(view);
  source.seek(0, bytes.size());
  LazDecoder dec(source);
  dec.start();
  // Small models search the distribution; large ones use the lookup table.
  LazSymbolModel small(6), medium(17), large(256), gps(516);
  LazBitModel bit;
  for (int k = 0; k < 20000 && !source.overrun(); ++k) {
    EXPECT_LT(dec.decode_symbol(small), 6U);
    EXPECT_LT(dec.decode_symbol(medium), 17U);
    EXPECT_LT(dec.decode_symbol(large), 256U);
    EXPECT_LT(dec.decode_symbol(gps), 516U);
    EXPECT_LE(dec.decode_bit(bit), 1U);
    EXPECT_LT(dec.read_bits(13), 1U << 13);
  }
}

TEST(LazIntegerDecoder, SixteenBitValuesStayInRangeAndPastTheEndIsFlagged) {
  const std::string bytes = random_bytes(4096, 11);
  PointFileView view{std::string_view(bytes)};
  LazByteSource source(view);
  source.seek(0, bytes.size());
  LazDecoder dec(source);
  dec.start();
  LazIntegerDecoder intensity(16, 4), wide(32, 2);
  std::int32_t last = 0;
  int decoded = 0;
  while (!source.overrun() && decoded < 1000000) {
    last = intensity.decode(dec, last, static_cast<std::uint32_t>(decoded % 4));
    ASSERT_GE(last, 0);
    ASSERT_LT(last, 65536);
    EXPECT_LE(intensity.k(), 16U);
    wide.decode(dec, last, 1);
    EXPECT_LE(wide.k(), 32U);
    ++decoded;
  }
  // The source runs dry long before the guard: every value costs bytes.
  EXPECT_TRUE(source.overrun());
  EXPECT_LT(decoded, 1000000);
}

}  // namespace
}  // namespace lq
