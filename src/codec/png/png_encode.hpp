// The PNG encoder of pages drawn from decoded pixels (raster maps, scientific and medical
// images, PostScript pictures): samples in, PNG bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lq {

// An RGBA PNG with fast compression and adaptive row filtering; the error text of the header
// or of the pixel step.
struct PngOutcome {
  std::string png;
  std::string error;
  bool header_failed = false;
};

// The pixels as decoded, in their PNG colour type (0 grey, 2 RGB, 4 grey-alpha, 6 RGBA) and
// bit depth, samples of 16 bits big-endian; `transparent` the tRNS chunk of a grey or RGB
// image (its bytes as stored), written back unchanged when not empty.
struct PngPixels {
  std::vector<std::uint8_t> samples;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t color_type = 6;
  std::uint8_t bit_depth = 8;
  std::vector<std::uint16_t> transparent;
};

PngOutcome encode_rgba_png_fast(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);
PngOutcome encode_png_fast(const PngPixels& pixels);

}  // namespace lq
