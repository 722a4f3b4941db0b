// The PNG encoder's row filter choice: on its own for rows whose best filter is known (ties
// go to the first type), and whole images written byte for byte as the library's own adaptive
// choice writes them, across colour types, depths, sizes and kinds of picture.
#include "codec/png/png_encode.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/png/png_row_filter.hpp"

namespace lq {
namespace {

struct RowCase {
  std::vector<std::uint8_t> row, previous;
  std::size_t bpp;
  int filter;
};

TEST(PngRowFilter, ChoosesTheLeastSumAndTheFirstOfEqualSums) {
  const std::vector<RowCase> cases = {
      {{0, 0, 0, 0}, {9, 9, 9, 9}, 1, 0},                  // None's sum is 0
      {{5, 5, 5, 5}, {0, 0, 0, 0}, 1, 1},                  // Sub and Paeth both 5: Sub is first
      {{7, 200, 3, 90}, {7, 200, 3, 90}, 1, 2},            // the row above again: Up and Paeth 0
      {{8, 4, 2, 1}, {0, 0, 0, 0}, 1, 3},                  // halving to the right: Average
      {{10, 60, 110, 160}, {60, 110, 160, 210}, 1, 3},     // Average 20, Paeth 50
      {{200, 0, 0, 200, 200}, {200, 0, 200, 0, 0}, 1, 4},  // Paeth 112, the others 168 and more
      {{10, 60, 10, 60, 10, 60}, {60, 10, 60, 10, 60, 10}, 1, 0},
      {{128, 128}, {0, 0}, 4, 0},  // narrower than a pixel: every sum is 256
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(choose_png_row_filter(c.row.data(), c.previous.data(), c.row.size(), c.bpp), c.filter)
        << "row starting " << int(c.row[0]);
  }
}

// The library's own encoding with its adaptive choice over all five types.
std::string library_png(const PngPixels& p) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  spng_ihdr ihdr{};
  ihdr.width = p.width;
  ihdr.height = p.height;
  ihdr.bit_depth = p.bit_depth;
  ihdr.color_type = p.color_type;
  EXPECT_EQ(spng_set_ihdr(ctx.get(), &ihdr), 0);
  void* samples = const_cast<std::uint8_t*>(p.samples.data());
  EXPECT_EQ(spng_encode_image(ctx.get(), samples, p.samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t len = 0;
  int err = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &err);
  std::string out(static_cast<const char*>(buffer), len);
  std::free(buffer);
  return out;
}

TEST(PngEncode, WritesTheBytesOfTheLibrarysAdaptiveChoice) {
  std::mt19937 random(7);
  const std::uint8_t types[] = {0, 2, 4, 6};
  const std::uint8_t grey_depths[] = {8, 1, 2, 4, 16};
  for (int t = 0; t < 120; ++t) {
    PngPixels p;
    p.color_type = types[t % 4];
    p.bit_depth = p.color_type == 0 ? grey_depths[(t / 4) % 5] : (t % 7 == 0 ? 16 : 8);
    p.width = 1 + random() % 260;
    p.height = 1 + random() % 90;
    const unsigned channels = p.color_type == 0 ? 1 : p.color_type == 2 ? 3 : p.color_type == 4 ? 2 : 4;
    const std::size_t stride = (std::size_t(p.width) * channels * p.bit_depth + 7) / 8;
    p.samples.resize(stride * p.height);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
      const std::size_t x = i % stride, y = i / stride;
      switch (t % 5) {
        case 0: p.samples[i] = std::uint8_t(random()); break;                             // noise
        case 1: p.samples[i] = std::uint8_t(x * 3 + y); break;                            // gradient
        case 2: p.samples[i] = random() % 12 == 0 ? std::uint8_t(random()) : 255; break;  // a scan's specks
        case 3: p.samples[i] = ((x / 7 + y / 5) % 2) ? 255 : 0; break;                    // checks
        default: p.samples[i] = std::uint8_t(x * y + random() % 3); break;
      }
    }
    const PngOutcome ours = encode_png_fast(p);
    ASSERT_TRUE(ours.error.empty()) << ours.error;
    EXPECT_EQ(ours.png, library_png(p)) << "image " << t << ": type " << int(p.color_type) << ", depth "
                                        << int(p.bit_depth) << ", " << p.width << " x " << p.height;
  }
}

TEST(PngEncode, ABufferShortOfTheImageIsTheLibrarysError) {
  PngPixels p;
  p.width = 4;
  p.height = 4;
  p.samples.resize(4 * 4 * 4 - 1);
  EXPECT_FALSE(encode_png_fast(p).error.empty());
}

}  // namespace
}  // namespace lq
