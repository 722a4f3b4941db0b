// JPEG decoding and encoding through the platform's JPEG library, for pictures that a page
// carries: a completeness check (does the whole stream decode without a decoder warning),
// the samples of a stream, and a stream encoded from samples. Nothing is kept between calls;
// each call owns its decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace lq::jpeg {

// 8-bit samples, rows top to bottom: `channels` 1 (grey) or 3 (RGB).
struct JpegSamples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned channels = 0;
  std::vector<std::uint8_t> samples;
  // The decoder's warning (a stream that ends early, corrupt entropy-coded data, an
  // inconsistent progression), empty when it gave none.
  std::string warning;
};

// Decodes every scan of the stream at the decoder's smallest scale (the entropy-coded data
// is read in full; almost no pixels are made) and returns the decoder's warning, or nothing
// when the stream decodes in full without one. A stream the decoder cannot read at all is
// InvalidInput "JPEG error: " and its text.
Result<std::optional<std::string>> jpeg_decoder_warning(std::span<const std::uint8_t> bytes);

// The stream's samples, grey or RGB (CMYK and YCCK inks turned into RGB, Adobe's inverted
// inks included), reduced by the decoder's scaling (1/2, 1/4 or 1/8, the first that fits)
// when the frame holds more than `max_pixels`. Fails with InvalidInput "JPEG error: " and the
// decoder's text when nothing can be decoded, LimitExceeded when even 1/8 does not fit.
Result<JpegSamples> decode_jpeg_samples(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels);

// A baseline stream of the samples at `quality` (1 to 100), chroma halved both ways for RGB.
Result<std::vector<std::uint8_t>> encode_jpeg_samples(const JpegSamples& samples, int quality);

}  // namespace lq::jpeg
