// Reduction of a decoded TIFF directory to 8-bit interleaved samples, in the PNG channel
// order of its colour model: gray, gray with alpha, RGB, RGB with alpha. Packed samples of 1,
// 2 and 4 bits and unsigned samples of 16, 32 and 64 bits are scaled to 8 bits rounding to
// nearest; CMYK inks become RGB by the generic formula; palette indices take their colour
// map entries; gray where 0 is white is inverted; premultiplied alpha is divided out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "imaging/tiff_decoder.hpp"

namespace lq::tiff {

// Where one directory's samples lie, as the reduction reads them: P planes, C input channels
// of b bits, and the effective strides (never 0).
struct TiffSampleGeometry {
  std::uint32_t planes = 1;
  std::uint32_t channels = 1;
  std::uint32_t bits = 8;
  std::uint64_t bytes_per_sample = 1;
  std::uint64_t row_stride = 0;
  std::uint64_t plane_stride = 0;
  bool packed = false;  // bits below 8
};

// The effective geometry of a layout for a model's channel count and depth.
TiffSampleGeometry tiff_sample_geometry(const TiffSampleLayout& layout, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t channels, std::uint32_t bits);

// The fewest bytes a row of one plane can hold.
std::uint64_t tiff_minimum_row_bytes(const TiffSampleGeometry& g, std::uint32_t width);

// One input sample, column x, row y, channel c, scaled to 8 bits.
Result<std::uint8_t> read_tiff_sample(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g, std::uint64_t x,
                                      std::uint64_t y, std::uint32_t c);

// The PNG samples per pixel of a model (CMYK 3, CMYKA 4, palette and YCbCr 3).
std::uint32_t tiff_png_channels(const TiffColorModel& model);

// The whole image, W x H pixels of tiff_png_channels(model) bytes each, top row first. The
// palette is used only by palette-colour directories. YCbCr directories arrive from the
// decoder as 8-bit RGB and are read as such. Signed and floating-point gray samples are
// graded from their range (tiff_graded.hpp), leaving the no-data value out.
Result<std::vector<std::uint8_t>> reduce_tiff_samples(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g,
                                                      const TiffColorModel& model, std::uint32_t width,
                                                      std::uint32_t height, const TiffPalette* palette,
                                                      std::optional<double> no_data = std::nullopt);

// The input channels of the decoded samples: the delivered RGB of a YCbCr image, else the
// model's samples (one index for a palette image). Of a multiband image drawn as gray or
// RGB only the leading one or three are read.
std::uint32_t tiff_input_channels(const TiffColorModel& model);

// One directory from its decoded samples to its 8-bit PNG samples: the checks of the layout
// the decoder delivered (plane count, strides, the PNG size) and then the reduction.
Result<std::vector<std::uint8_t>> reduce_tiff_directory(const TiffSampleBuffer& buffer, const TiffSampleLayout& layout,
                                                        const TiffColorModel& model, std::uint32_t width,
                                                        std::uint32_t height, const TiffPalette* palette,
                                                        std::optional<double> no_data = std::nullopt);

}  // namespace lq::tiff
