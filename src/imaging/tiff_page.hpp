// One TIFF image directory, reduced to 8-bit PNG samples, and the page that shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "core/page_sink.hpp"

namespace lq::tiff {

// PNG colour types of the page image.
enum class TiffPngColor : std::uint8_t { Gray = 0, RGB = 2, GrayAlpha = 4, RGBAlpha = 6 };

struct TiffPageImage {
  std::uint64_t number = 1;  // the directory, 1-based
  std::uint32_t width = 0;   // of the samples
  std::uint32_t height = 0;
  // The size the picture is drawn at when its samples were decoded reduced; 0 when whole.
  std::uint32_t full_width = 0;
  std::uint32_t full_height = 0;
  TiffPngColor color = TiffPngColor::Gray;
  std::vector<std::uint8_t> samples;  // row by row, top row first, channels in PNG order
  std::uint32_t bit_depth = 8;        // bits per sample as stored
  bool cmyk = false;
  bool graded = false;        // signed or floating-point samples scaled from their value range
  bool float_colour = false;  // floating-point colour samples scaled from their value range
  std::uint32_t bands = 0;    // of a multiband image drawn from its leading bands, their count
  bool icc = false;
  std::uint32_t orientation = 1;  // 1 to 8
  double x_resolution = 72;       // dots per inch
  double y_resolution = 72;
};

// Encodes the image as PNG, embeds it as a data URI (adding its length to the file's running
// total `uri_total`), sizes and orients the page and emits it into the sink.
Status render_tiff_page(TiffPageImage image, std::uint64_t& uri_total, PageSink& sink);

// An error of one directory's reduction or PNG encoding as the converter reports it:
// Unsupported and LimitExceeded errors unchanged, any other kind as InvalidInput
// "TIFF page {n}: " followed by the error's whole text.
ConvertError tiff_page_error(std::uint64_t number, ConvertError error);

}  // namespace lq::tiff
