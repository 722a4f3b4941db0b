// The raster converter's common pixel buffer and its decoders: every raster input (PNG, JPEG,
// GIF, TIFF, WebP through their libraries, BMP and Netpbm through readers of our own) is
// decoded to 8-bit samples in its colour, grey tones and alpha; the page draws them as a
// picture, or traces their luminance into rectangles when the caller asks for that.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

inline constexpr std::uint64_t kRasterMaxSide = 100000;
inline constexpr std::uint64_t kRasterMaxPixels = 20000000;

// Row-major interleaved 8-bit samples, top row first, of 1 to 4 channels in PNG order:
// grey, grey and alpha, RGB, RGBA. Alpha is straight (not premultiplied).
struct RasterImage {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  unsigned channels = 1;
  std::vector<std::uint8_t> pixels;
  // The size the picture is drawn at, in pixels of the original, when it was decoded reduced
  // to fit the pixel budget; 0 when it was decoded whole.
  std::uint64_t full_width = 0;
  std::uint64_t full_height = 0;
};

// Decoding warnings in the order they were produced.
using RasterWarnings = std::vector<std::string>;

struct DecodedRaster {
  RasterImage raster;
  RasterWarnings warnings;
  // The Exif orientation (1 to 8) the page applies to the picture as stored.
  std::uint16_t orientation = 1;
  // The source stored its picture with loss (a JPEG or lossy WebP): a page that cannot hold
  // the file's own bytes holds the picture as JPEG, not as a far larger PNG.
  bool lossy = false;
};

// The pixel count of a declared size, or the error of a side of 0, a side above 100000 or a
// product above 20000000 (tested in that order, so the product never overflows).
Result<std::uint64_t> check_raster_dimensions(std::uint64_t width, std::uint64_t height);

// The smallest whole factor f for which ceil(w / f) x ceil(h / f) fits the pixel budget: the
// factor a picture over the budget is reduced by on each side (1 when it fits).
std::uint64_t raster_reduction_factor(std::uint64_t width, std::uint64_t height);

// The zero and side checks of check_raster_dimensions, then raster_reduction_factor: the
// factor a reader reduces a picture of that size by (1 when it fits the pixel budget).
Result<std::uint64_t> checked_raster_reduction(std::uint64_t width, std::uint64_t height);

// The notice of a picture decoded reduced: "{format} image of W x H pixels was decoded at w x h
// to fit the 20000000-pixel budget".
std::string raster_reduced_notice(std::string_view format, std::uint64_t width, std::uint64_t height,
                                  std::uint64_t reduced_width, std::uint64_t reduced_height);

// Reduces a picture by a whole factor as its rows arrive, each output pixel the average of
// the factor x factor block it covers (colour weighted by alpha when there is alpha), so that
// only one row of sums is held beside the output.
class RasterRowReducer {
 public:
  RasterRowReducer(std::uint64_t width, std::uint64_t height, unsigned channels, std::uint64_t factor);
  // One full-width row of `channels` 8-bit samples per pixel, top row first.
  void add_row(const std::uint8_t* row) { add_row_at(next_row_, row); }
  // Row y of the picture, y above every row given before. Rows may be left out (the last pass
  // of an interlaced picture gives every other row): each block averages the rows it was
  // given, and a block given none repeats the output row above it.
  void add_row_at(std::uint64_t y, const std::uint8_t* row) { add_row_span_at(y, 0, width_, row); }
  // Row y of which only the `count` pixels from column `left` are given; all samples of the
  // others are 0. The work is that of the given pixels, whatever the width.
  void add_row_span_at(std::uint64_t y, std::uint64_t left, std::uint64_t count, const std::uint8_t* pixels);
  // Rows `begin` up to `end` with every sample 0 (black, or transparent with an alpha
  // channel), at the cost of the blocks they cover, not of their pixels.
  void add_zero_rows(std::uint64_t begin, std::uint64_t end);
  // The reduced picture, drawn at the full size.
  RasterImage finish();

 private:
  void flush();
  std::uint64_t width_, height_, factor_;
  unsigned channels_;
  std::uint64_t next_row_ = 0;
  std::uint64_t block_ = 0;
  std::uint64_t rows_in_block_ = 0;
  std::vector<std::uint64_t> sums_;
  RasterImage out_;
};

// The rows of a picture as a reader produces them, top row first: kept whole when the factor
// is 1, else averaged into the reduced picture as they arrive, so that a reader holds one row
// beside the output either way.
class RasterRowWriter {
 public:
  RasterRowWriter(std::uint64_t width, std::uint64_t height, unsigned channels, std::uint64_t factor);
  // Storage for the next row: width x channels samples.
  std::uint8_t* row() { return reducer_ ? row_.data() : whole_.pixels.data() + next_ * row_stride_; }
  // The row given by row() is complete.
  void commit();
  RasterImage finish();

 private:
  RasterImage whole_;
  std::optional<RasterRowReducer> reducer_;
  std::vector<std::uint8_t> row_;
  std::uint64_t row_stride_ = 0;
  std::uint64_t next_ = 0;
};

constexpr std::uint8_t rgb_to_luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b) / 1000u);
}

// Transparent pixels (alpha below 128) are white, whatever their colour.
constexpr std::uint8_t luma_with_alpha(std::uint8_t luma, std::uint8_t alpha) { return alpha < 128 ? 255 : luma; }

// The luminance of each pixel, one byte per pixel, with the transparency rule.
std::vector<std::uint8_t> raster_luma(const RasterImage& image);

// Drops the channels an image does not use: alpha when every pixel is opaque, colour when
// every pixel is grey. The samples the page shows stay the same.
void compact_raster_channels(RasterImage& image);

// Picks the decoder from the lower-cased extension and the leading bytes and decodes the
// input into its samples.
Result<DecodedRaster> decode_raster_bytes(std::span<const std::uint8_t> bytes, std::string_view lower_extension);

Result<RasterImage> decode_bmp(std::span<const std::uint8_t> bytes);
Result<RasterImage> parse_netpbm(std::span<const std::uint8_t> bytes);

// Traces the pixels darker than the threshold into non-overlapping rectangles: one page of
// one point per pixel with a single black even-odd path.
Result<Page> vectorize_luma(std::uint64_t width, std::uint64_t height, std::span<const std::uint8_t> pixels,
                            std::uint8_t threshold);

}  // namespace lq
