// The library-backed decoders of the raster converter, each over the whole input in memory;
// private to this folder. Each checks the declared size with check_raster_dimensions before
// it allocates pixel storage and returns exactly width x height pixels of samples.
#pragma once

#include <cstdint>
#include <span>

#include "codec/jpeg/jpeg_segments.hpp"
#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {

Result<DecodedRaster> decode_png(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_jpeg(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_gif_first_frame(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_tiff(std::span<const std::uint8_t> bytes);
Result<DecodedRaster> decode_webp(std::span<const std::uint8_t> bytes);

// Whether a browser shows the file's own bytes as the picture its decoder above delivers, so
// that a page may embed them as they are instead of the pixels encoded again.
bool png_shows_as_decoded(std::span<const std::uint8_t> bytes);
bool jpeg_shows_as_decoded(const jpeg::JpegLayout& layout);

}  // namespace lq::raster
