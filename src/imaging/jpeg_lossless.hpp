// Our own decoder of single-component lossless JPEG (the predictive process, start-of-frame
// marker C3), which the 8-bit DCT library cannot read. Samples of precision 2 to 16 bits,
// Huffman difference coding, predictors 1 to 7, the point transform and restart intervals.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"

namespace lq::raster {

struct LosslessJpegImage {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  unsigned precision = 0;
  // Row-major, top row first; each value below 2 to the power of `precision`.
  std::vector<std::uint16_t> samples;
};

// Decodes the first scan of a lossless frame of one component. The declared size passes
// check_raster_dimensions before any sample storage is allocated; every read stays inside
// `bytes`.
Result<LosslessJpegImage> decode_lossless_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace lq::raster
