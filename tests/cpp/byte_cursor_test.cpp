/*
 * Checks byte readers, checked arithmetic and descriptor reads at the exact edges of one ten-byte
 * array. The cursor tests drive a stateful reader in which a refused step sticks, while the
 * loaders take an offset with each call and give zero for a field that does not fit. The
 * arithmetic tests separate results that are empty on overflow from those that clamp to the
 * maximum. The last test writes the same array to a scratch file and compares positioned reads
 * with sequential ones.
 */
#include "base/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/fd_read.hpp"
#include "scratch_dir.hpp"

namespace lq {
namespace {

// The byte at offset i holds i + 1, so an expected word shows which bytes were read and in which
// order.
constexpr std::array<std::uint8_t, 10> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

TEST(ByteCursor, ReadsBothByteOrdersAndTracksPosition) {
  ByteCursor c(kBytes);
  EXPECT_EQ(c.u8(), 0x01);
  // Bytes 02 03 read low byte first give 0x0302, then 04 05 read high byte first give 0x0405; 1 +
  // 2 + 2 = 5 bytes are then consumed.
  EXPECT_EQ(c.u16le(), 0x0302);
  EXPECT_EQ(c.u16be(), 0x0405);
  EXPECT_EQ(c.position(), 5u);
  EXPECT_EQ(c.remaining(), 5u);
  EXPECT_TRUE(c.seek(0));
  EXPECT_EQ(c.u32le(), 0x04030201u);
  EXPECT_EQ(c.u32be(), 0x05060708u);
  EXPECT_TRUE(c.seek(1));
  EXPECT_EQ(c.u64le(), 0x0908070605040302ull);
  EXPECT_TRUE(c.seek(2));
  EXPECT_EQ(c.u64be(), 0x030405060708090Aull);
  // The eight bytes from offset 2 end exactly at 10. Reaching the end is no failure, so ok() still
  // holds.
  EXPECT_TRUE(c.at_end());
  EXPECT_TRUE(c.ok());

  ByteCursor big(kBytes, Endian::Big);
  EXPECT_EQ(big.u16(), 0x0102);
  // A change of order keeps the position: the next bytes are 03 04, now read as 0x0403.
  big.set_order(Endian::Little);
  EXPECT_EQ(big.u16(), 0x0403);
}

TEST(ByteCursor, AShortReadFailsForGoodAndLeavesThePosition) {
  ByteCursor c(kBytes);
  EXPECT_TRUE(c.skip(8));
  EXPECT_EQ(c.u32le(), 0u);  // only two bytes remain
  // A refused read returns 0, which a real field may hold too; only ok() tells them apart.
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.position(), 8u);
  EXPECT_EQ(c.u8(), 0u);  // stays failed, even for a read that would fit
  EXPECT_FALSE(c.skip(1));
  EXPECT_TRUE(c.bytes(1).empty());
}

TEST(ByteCursor, SkipSeekAndBytesRefuseWhatDoesNotFit) {
  struct Case {
    const char* label;
    bool (*step)(ByteCursor&);
    bool ok;
  };
  const Case cases[] = {
      {"skip to the end", [](ByteCursor& c) { return c.skip(10); }, true},
      {"skip past the end", [](ByteCursor& c) { return c.skip(11); }, false},
      {"skip a wrapping count", [](ByteCursor& c) { return c.skip(std::numeric_limits<std::uint64_t>::max()); }, false},
      {"seek to the end", [](ByteCursor& c) { return c.seek(10); }, true},
      {"seek past the end", [](ByteCursor& c) { return c.seek(11); }, false},
      {"all bytes", [](ByteCursor& c) { return c.bytes(10).size() == 10; }, true},
      {"one byte too many", [](ByteCursor& c) { return !c.bytes(11).empty(); }, false},
      {"text", [](ByteCursor& c) { return c.chars(2) == "\x01\x02"; }, true},
  };
  for (const Case& k : cases) {
    // Failure sticks, so each case needs a fresh cursor.
    ByteCursor c(kBytes);
    EXPECT_EQ(k.step(c), k.ok) << k.label;
    EXPECT_EQ(c.ok(), k.ok) << k.label;
  }
}

TEST(ByteLoaders, FieldsOutsideTheSpanReadAsZero) {
  const std::span<const std::uint8_t> b(kBytes);
  EXPECT_EQ(load_u16le(b, 8), 0x0A09);
  EXPECT_EQ(load_u16be(b, 8), 0x090A);
  EXPECT_EQ(load_u32le(b, 6), 0x0A090807u);
  EXPECT_EQ(load_u32be(b, 6), 0x0708090Au);
  EXPECT_EQ(load_u64le(b, 2), 0x0A09080706050403ull);
  EXPECT_EQ(load_u64be(b, 2), 0x030405060708090Aull);
  EXPECT_EQ(load_u16le(b, 9), 0);
  EXPECT_EQ(load_u32be(b, 7), 0u);
  // 3 + 8 = 11 passes the end by one byte, and the whole field reads as zero rather than the seven
  // bytes that exist.
  EXPECT_EQ(load_u64le(b, 3), 0u);
  // This offset plus 4 wraps to 3 in 64 bits, so a bounds check on the plain sum would let it
  // through.
  EXPECT_EQ(load_u32le(b, std::numeric_limits<std::uint64_t>::max()), 0u);
  EXPECT_EQ(load_u16le({}, 0), 0);
}

TEST(CheckedArithmetic, RefusesWhatWrapsOrDoesNotFit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(checked_add(kMax - 1, 1), kMax);
  EXPECT_FALSE(checked_add(kMax, 1));
  // The product is 2^64 - 2^32, which fits; one more 2^32 makes 2^64, which does not.
  EXPECT_EQ(checked_mul(1ull << 32, (1ull << 32) - 1), (1ull << 32) * ((1ull << 32) - 1));
  EXPECT_FALSE(checked_mul(1ull << 32, 1ull << 32));
  EXPECT_EQ(checked_mul(0, kMax), 0u);
  EXPECT_EQ(saturated_add(kMax - 1, 1), kMax);
  EXPECT_EQ(saturated_add(kMax, 1), kMax);
  EXPECT_EQ(saturated_mul(1ull << 32, (1ull << 32) - 1), (1ull << 32) * ((1ull << 32) - 1));
  EXPECT_EQ(saturated_mul(1ull << 32, 1ull << 32), kMax);
  EXPECT_EQ(checked_narrow<std::uint16_t>(65535u), 65535);
  EXPECT_FALSE(checked_narrow<std::uint16_t>(65536u));
  EXPECT_FALSE(checked_narrow<std::uint32_t>(-1));
  EXPECT_FALSE(checked_narrow<std::int32_t>(std::uint64_t{1} << 31));
  EXPECT_EQ(checked_narrow<std::int64_t>(std::int32_t{-5}), -5);

  const std::span<const std::uint8_t> b(kBytes);
  ASSERT_TRUE(bytes_at(b, 8, 2));
  EXPECT_EQ(bytes_at(b, 8, 2)->front(), 0x09);
  // An empty range may start at the end, offset 10, but not beyond it.
  EXPECT_TRUE(bytes_at(b, 10, 0));
  EXPECT_FALSE(bytes_at(b, 9, 2));
  EXPECT_FALSE(bytes_at(b, 11, 0));
  // 1 + kMax wraps to 0, so the length has to be compared with the room left.
  EXPECT_FALSE(bytes_at(b, 1, kMax));
}

TEST(CheckedArithmetic, TypedResultsHoldTheExactValueOrNothing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(checked_sub<std::int64_t>(kMin + 1, 1), kMin);
  EXPECT_FALSE(checked_sub<std::int64_t>(kMin, 1));
  EXPECT_FALSE(checked_add<std::int64_t>(kMax, 1));
  EXPECT_EQ(checked_add<std::int64_t>(kMax, -1), kMax - 1);
  // Mixed operand types: the exact sum, then whether it fits the result type.
  EXPECT_EQ(checked_add<std::uint64_t>(std::uint64_t{7}, 3), 10u);
  // The exact sum is -1. Converting the operand to unsigned first would give 2^64 - 1, which seems
  // to fit.
  EXPECT_FALSE(checked_add<std::uint64_t>(std::uint64_t{0}, -1));
  EXPECT_FALSE(checked_sub<std::uint32_t>(2u, 3u));
  EXPECT_EQ(checked_mul<std::uint32_t>(65536u, 65535u), 65536u * 65535u);
  EXPECT_FALSE(checked_mul<std::uint32_t>(65536u, 65536u));
  // The operands are 32 bits wide, yet the product is limited by the result type alone.
  EXPECT_EQ(checked_mul<std::uint64_t>(65536u, 65536u), std::uint64_t{1} << 32);
}

TEST(FdRead, ReadsFullOrToTheEndAtAnyOffset) {
  test::ScratchDir dir;
  const std::string path = dir.write("data.bin", std::vector<std::uint8_t>(kBytes.begin(), kBytes.end()));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::array<std::uint8_t, 4> four{};
  Result<std::size_t> n = pread_full(fd, 7, four);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3u);  // the file ends first
  EXPECT_EQ(four[0], 0x08);
  n = pread_full(fd, 20, four);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0u);
  // Offset 20 is merely past the end and reads 0 bytes successfully; this one is beyond a signed
  // 64-bit file offset and is an error.
  EXPECT_FALSE(pread_full(fd, std::numeric_limits<std::uint64_t>::max() - 1, four).ok());
  n = read_full(fd, four);  // the position is untouched by the positioned reads
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 4u);
  EXPECT_EQ(four[0], 0x01);
  std::vector<std::uint8_t> rest(16);
  n = read_full(fd, rest);
  ASSERT_TRUE(n.ok());
  // Four of the ten bytes are consumed, so six remain for a buffer of 16, and the count tells how
  // much of it was filled.
  EXPECT_EQ(*n, 6u);
  ::close(fd);
  EXPECT_FALSE(read_some(-1, rest).ok());
}

}  // namespace
}  // namespace lq
