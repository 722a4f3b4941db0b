// The library-backed decoders of the raster converter, each over the whole input in memory;
// private to this folder. Each checks the declared size with check_raster_dimensions before
// it allocates pixel storage and returns exactly width x height luminance bytes.
#pragma once

#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {

Result<DecodedRaster> decode_png_luma(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_jpeg_luma(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_gif_first_frame(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_tiff_luma(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_webp_luma(std::span<const std::uint8_t> bytes);

// Converts interleaved 8-bit samples of 1 to 4 channels (gray, gray+alpha, RGB, RGBA) to
// luminance with the transparency rule; `out` holds one byte per pixel.
void interleaved_to_luma(std::span<const std::uint8_t> samples, unsigned channels, std::span<std::uint8_t> out);

}  // namespace lq::raster
