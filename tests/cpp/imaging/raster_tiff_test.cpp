// The raster converter's TIFF path over uncompressed files built here: every common colour
// model reaches luminance in colour, deeper samples are reduced, float samples are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
  std::uint16_t tag;
  std::vector<std::uint16_t> shorts;  // a SHORT array
  std::uint32_t value = 0;            // or one LONG
};

void le16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}

// One strip of `data` after the directory; entries sorted by tag by the caller. Tags 273
// (strip offset) and 279 (strip length) are added here.
Bytes tiff(std::uint32_t w, std::uint32_t h, std::vector<Entry> entries, const Bytes& data) {
  entries.push_back({256, {}, w});
  entries.push_back({257, {}, h});
  entries.push_back({273, {}, 0});
  entries.push_back({278, {}, h});
  entries.push_back({279, {}, static_cast<std::uint32_t>(data.size())});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const std::uint32_t ifd_size = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::uint32_t blob_at = 8 + ifd_size;
  Bytes blobs;
  Bytes ifd;
  le16(ifd, static_cast<std::uint32_t>(entries.size()));
  std::size_t strip_slot = 0;
  for (const Entry& e : entries) {
    le16(ifd, e.tag);
    if (!e.shorts.empty()) {
      le16(ifd, 3);
      le32(ifd, static_cast<std::uint32_t>(e.shorts.size()));
      if (e.shorts.size() <= 2) {
        for (std::size_t i = 0; i < 2; ++i) le16(ifd, i < e.shorts.size() ? e.shorts[i] : 0);
      } else {
        le32(ifd, blob_at + static_cast<std::uint32_t>(blobs.size()));
        for (auto v : e.shorts) le16(blobs, v);
      }
      continue;
    }
    le16(ifd, 4);
    le32(ifd, 1);
    if (e.tag == 273) strip_slot = ifd.size();
    le32(ifd, e.value);
  }
  le32(ifd, 0);
  const std::uint32_t data_at = blob_at + static_cast<std::uint32_t>(blobs.size());
  for (int i = 0; i < 4; ++i) ifd[strip_slot + i] = static_cast<std::uint8_t>(data_at >> (8 * i));
  Bytes out = {'I', 'I', 42, 0};
  le32(out, 8);
  out.insert(out.end(), ifd.begin(), ifd.end());
  out.insert(out.end(), blobs.begin(), blobs.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes luma(const Bytes& file) {
  const auto r = decode_raster_bytes(file, "");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? raster_luma(r->raster) : Bytes{};
}

TEST(RasterTiff, ColourModels) {
  // RGB: black, white, red.
  EXPECT_EQ(luma(tiff(3, 1, {{258, {8, 8, 8}}, {262, {2}}, {277, {3}}}, {0, 0, 0, 255, 255, 255, 255, 0, 0})),
            (Bytes{0, 255, 76}));
  // Palette through its 16-bit colour map: index 0 red, 1 white.
  std::vector<std::uint16_t> map(768, 0);
  map[0] = 65535;
  map[1] = map[256 + 1] = map[512 + 1] = 65535;
  EXPECT_EQ(luma(tiff(2, 1, {{258, {8}}, {262, {3}}, {277, {1}}, {320, map}}, {0, 1})), (Bytes{76, 255}));
  // 16-bit gray is reduced, not left blank.
  EXPECT_EQ(luma(tiff(2, 1, {{258, {16}}, {262, {1}}, {277, {1}}}, {0, 0, 0xFF, 0xFF})), (Bytes{0, 255}));
  // Gray with unassociated alpha: transparent is white.
  EXPECT_EQ(luma(tiff(2, 1, {{258, {8, 8}}, {262, {1}}, {277, {2}}, {338, {2}}}, {0, 0, 0, 255})), (Bytes{255, 0}));
  // CMYK: no ink is white, full black ink is black.
  EXPECT_EQ(luma(tiff(2, 1, {{258, {8, 8, 8, 8}}, {262, {5}}, {277, {4}}}, {0, 0, 0, 0, 0, 0, 0, 255})),
            (Bytes{255, 0}));
  // Bilevel, min-is-white.
  EXPECT_EQ(luma(tiff(8, 1, {{258, {1}}, {262, {0}}, {277, {1}}}, {0x0F})), (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST(RasterTiff, Refusals) {
  const auto floats =
      decode_raster_bytes(tiff(1, 1, {{258, {32}}, {262, {1}}, {277, {1}}, {339, {3}}}, Bytes(4, 0)), "");
  ASSERT_FALSE(floats.ok());
  EXPECT_EQ(floats.error().message.rfind("TIFF colortype error: ", 0), 0u) << floats.error().message;
  const auto header = decode_raster_bytes(Bytes{'I', 'I', 42, 0, 99, 0, 0, 0}, "");
  ASSERT_FALSE(header.ok());
  EXPECT_EQ(header.error().message.rfind("TIFF decoder error: ", 0), 0u) << header.error().message;
  const auto big = decode_raster_bytes(tiff(5000, 4001, {{258, {8}}, {262, {1}}, {277, {1}}}, {0}), "");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().message, "raster image has 20005000 pixels; maximum is 20000000");
  const auto cut = decode_raster_bytes(tiff(4, 4, {{258, {8}}, {262, {1}}, {277, {1}}}, {0}), "tif");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message.rfind("TIFF read_image error: ", 0), 0u) << cut.error().message;
}

}  // namespace
}  // namespace lq
