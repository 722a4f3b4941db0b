// The JPEG 2000 container reader: SIZ geometry, marker walking and the JP2 box rules.
#include "codec/jpeg2000/jpeg2000_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lq::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Big-endian, as JPEG 2000 stores its numbers. The casts keep only the low 16 bits of `v`.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void append(Bytes& b, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t v : bytes) b.push_back(v);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// Builds a start-of-codestream marker, then `prefix`, then a size segment for one component. `xo`
// is the left edge of the image area, so the width is `xsiz - xo`. The low seven bits of `ssiz`
// are the precision less one and its top bit is the sign; `xr` is the horizontal subsampling.
Bytes siz(std::uint32_t xsiz, std::uint32_t ysiz, std::uint32_t xo, std::uint8_t ssiz, std::uint8_t xr,
          Bytes prefix = {}) {
  Bytes b = {0xFF, 0x4F};
  for (std::uint8_t v : prefix) b.push_back(v);
  append(b, {0xFF, 0x51});
  // The length counts itself: 2 + 2 + eight 4-byte fields + 2 + 3 for the single component = 41. A
  // second component would need 44.
  put16(b, 41);
  put16(b, 0);
  put32(b, xsiz);
  put32(b, ysiz);
  put32(b, xo);
  put32(b, 0);
  // The tile is as large as the grid, so there is a single tile.
  put32(b, xsiz);
  put32(b, ysiz);
  put32(b, 0);
  put32(b, 0);
  put16(b, 1);
  append(b, {ssiz, xr, 1});
  return b;
}

TEST(Jpeg2000Header, SizGeometryAndPrecision) {
  Result<Jpeg2000Header> h = read_jpeg2000_main_header(siz(100, 50, 0, 0x07, 1));
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h->width, 100u);
  EXPECT_EQ(h->height, 50u);
  ASSERT_EQ(h->components.size(), 1u);
  EXPECT_EQ(h->components[0].precision, 8u);
  EXPECT_FALSE(h->components[0].is_signed);
  // 0x8F has its top bit set, so the samples are signed, and 15 + 1 gives 16 bits. The width is
  // 100 - 1 = 99.
  Result<Jpeg2000Header> sub = read_jpeg2000_main_header(siz(100, 50, 1, 0x8F, 2));
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(sub->width, 99u);
  EXPECT_EQ(sub->components[0].width, 49u);  // ceil(100 / 2) - ceil(1 / 2)
  EXPECT_TRUE(sub->components[0].is_signed);
  EXPECT_EQ(sub->components[0].precision, 16u);
}

TEST(Jpeg2000Header, MarkersBeforeSiz) {
  EXPECT_TRUE(read_jpeg2000_main_header(siz(4, 4, 0, 7, 1, {0xFF, 0xFF})).ok());                        // fill bytes
  EXPECT_TRUE(read_jpeg2000_main_header(siz(4, 4, 0, 7, 1, {0xFF, 0x01})).ok());                        // TEM
  EXPECT_TRUE(read_jpeg2000_main_header(siz(4, 4, 0, 7, 1, {0xFF, 0x64, 0x00, 0x04, 'h', 'i'})).ok());  // COM
  // A zero byte where a marker must start is refused, not skipped.
  Result<Jpeg2000Header> broken = read_jpeg2000_main_header(siz(4, 4, 0, 7, 1, {0x00}));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "malformed JPEG 2000 main-header marker sequence");
}

TEST(Jpeg2000Header, BoxHeaders) {
  // A length of 0 means that the box runs to the end of its container.
  const Bytes data = {0, 0, 0, 0, 'j', 'p', '2', 'c', 1, 2, 3, 4};
  Result<Jp2BoxHeader> to_end = read_jp2_box_header(data, 0, data.size());
  ASSERT_TRUE(to_end.ok());
  EXPECT_EQ(to_end->content_start, 8u);
  EXPECT_EQ(to_end->end, data.size());
  // A length of 1 puts the real length in the next eight bytes, which makes the header 16 bytes
  // long. The 12 given there cannot cover it.
  const Bytes extended = {0, 0, 0, 1, 'j', 'p', '2', 'c', 0, 0, 0, 0, 0, 0, 0, 12};
  Result<Jp2BoxHeader> small = read_jp2_box_header(extended, 0, extended.size());
  ASSERT_FALSE(small.ok());
  EXPECT_EQ(small.error().message, "JP2 box length is smaller than its header");
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 'x', 'x', 'x', 'x'};
  Result<Jp2BoxHeader> past = read_jp2_box_header(huge, 0, huge.size());
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().message, "JP2 box extends past its container");
  // The box starts at offset 8 so that its end overflows: 8 + (2^64 - 1) wraps to 7 in 64 bits. An
  // unchecked sum would look like an end before the start.
  const Bytes overflow = {0,   0,   0,   0,   0,    0,    0,    0,    0,    0,    0,    1,
                          'x', 'x', 'x', 'x', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Result<Jp2BoxHeader> wrapped = read_jp2_box_header(overflow, 8, overflow.size());
  ASSERT_FALSE(wrapped.ok());
  EXPECT_EQ(wrapped.error().kind, ErrorKind::LimitExceeded);
}

}  // namespace
}  // namespace lq::codec
