// Room of large pages: room given back is handed out again, cut to the size asked for, and
// every byte of room handed out can be written and read back, whatever it held before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/large_pages.hpp"

namespace lq {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

void expect_writable(void* at, std::size_t bytes, std::uint8_t fill) {
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % (2 * kMiB), 0u);
  std::memset(at, fill, bytes);
  const auto* b = static_cast<const std::uint8_t*>(at);
  EXPECT_EQ(b[0], fill);
  EXPECT_EQ(b[bytes - 1], fill);
}

TEST(LargePages, RoomGivenBackIsHandedOutAgainCutToSize) {
  struct Case {
    std::size_t first;
    std::size_t second;
    bool same;  // the second call gets the room of the first
  };
  // Room is kept for a call of at least half its size. Whatever earlier tests of this process
  // left kept is given back first, so that the smallest fitting room is the one just kept.
  for (const Case& c : {Case{14 * kMiB, 13 * kMiB, true}, Case{30 * kMiB, 16 * kMiB, true},
                        Case{40 * kMiB, 2 * kMiB, false}, Case{2 * kMiB, 5 * kMiB, false}}) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    release_kept_large();
    void* first = map_large(c.first);
    expect_writable(first, c.first, 0xA5);
    unmap_large(first, c.first);
    void* second = map_large(c.second);
    expect_writable(second, c.second, 0x5A);
    EXPECT_EQ(second == first, c.same);
    unmap_large(second, c.second);
  }
}

TEST(LargePages, ListsInKeptRoomHoldWhatIsWritten) {
  for (int round = 0; round < 3; ++round) {
    LargeVector<std::uint64_t> v;
    for (std::uint64_t k = 0; k < 300000; ++k) v.push_back(k * 3 + static_cast<std::uint64_t>(round));
    for (std::uint64_t k = 0; k < v.size(); k += 997) ASSERT_EQ(v[k], k * 3 + static_cast<std::uint64_t>(round));
    v.resize(10);
    v.resize(20, 7);
    EXPECT_EQ(v[15], 7u);
  }
}

}  // namespace
}  // namespace lq
