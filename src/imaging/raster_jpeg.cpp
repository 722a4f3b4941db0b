// JPEG input of the raster converter: the shared marker walk reads the frame's component
// count and precision, which pick the pixel format, and the scan count; the shared decoder
// converts YCbCr (and CMYK inks) to RGB, decodes a stream of too many scans from its first
// ones and reports a stream that does not decode in full. Lossless frames of one component
// go to our own predictive decoder instead, which the 8-bit library cannot replace.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codec/jpeg/jpeg_codec.hpp"
#include "codec/jpeg/jpeg_segments.hpp"
#include "core/error.hpp"
#include "imaging/jpeg_lossless.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

std::string tj_error(void* handle) { return tjGetErrorStr2(handle); }

ConvertError unsupported_frame(const jpeg::JpegLayout& frame) {
  // Deeper gray samples of the DCT processes and other component counts: the 8-bit decoder
  // cannot read them, and a frame of another layout has no colour model to reduce.
  return ConvertError::invalid("JPEG frame of " + std::to_string(frame.components) + " components at " +
                               std::to_string(frame.precision) +
                               "-bit precision is not supported; only 8-bit gray, RGB and CMYK frames are read");
}

// Lossless gray samples are scaled from their declared precision to the full byte range,
// rounded, so a 12-bit image spans 0 to 255 as a 16-bit one does.
Result<DecodedRaster> decode_lossless_gray(std::span<const std::uint8_t> bytes) {
  LQ_ASSIGN_OR_RETURN(LosslessJpegImage image, decode_lossless_jpeg(bytes));
  if (image.samples.size() != image.width * image.height) {
    return ConvertError::invalid("16-bit JPEG output buffer size does not match its dimensions");
  }
  DecodedRaster out;
  out.raster.width = image.width;
  out.raster.height = image.height;
  out.raster.pixels.resize(image.samples.size());
  const std::uint32_t top = (1u << image.precision) - 1u;
  for (std::size_t i = 0; i < image.samples.size(); ++i) {
    out.raster.pixels[i] = static_cast<std::uint8_t>((image.samples[i] * 255u + top / 2u) / top);
  }
  if (image.precision > 8) out.warnings.emplace_back("16-bit lossless JPEG samples were reduced to 8-bit grayscale");
  return out;
}

// The width and height of the header as the library reads it, or its error.
Result<std::pair<int, int>> header_size(std::span<const std::uint8_t> bytes) {
  struct TjFree {
    void operator()(void* handle) const { tjDestroy(handle); }
  };
  std::unique_ptr<void, TjFree> tj(tjInitDecompress());
  if (!tj) return ConvertError::invalid(std::string("JPEG metadata error: ") + tjGetErrorStr2(nullptr));
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                          &colorspace) != 0) {
    return ConvertError::invalid("JPEG metadata error: " + tj_error(tj.get()));
  }
  return std::pair(width, height);
}

}  // namespace

bool jpeg_shows_as_decoded(const jpeg::JpegLayout& layout) {
  // An 8-bit Huffman-coded frame (baseline, extended or progressive) of gray or colour
  // samples, which a browser decodes as the library does: not lossless, arithmetic-coded,
  // deeper or CMYK, and of no more scans than are decoded. The Exif orientation is the
  // page's to apply.
  if (!layout.readable || layout.precision != 8 || (layout.components != 1 && layout.components != 3)) return false;
  if (layout.frame_marker != 0xC0 && layout.frame_marker != 0xC1 && layout.frame_marker != 0xC2) return false;
  return layout.scans <= jpeg::kMaxJpegScans;
}

Result<DecodedRaster> decode_jpeg(std::span<const std::uint8_t> bytes) {
  const jpeg::JpegLayout layout = jpeg::read_jpeg_layout(bytes);
  // The library refuses the lossless process outright, so its frames are picked out first.
  if (layout.frame_marker == 0xC3) {
    if (layout.components == 1 && layout.precision >= 2 && layout.precision <= 16) return decode_lossless_gray(bytes);
    return unsupported_frame(layout);
  }
  LQ_ASSIGN_OR_RETURN(const auto size, header_size(bytes));
  const auto [width, height] = size;
  if (layout.frame_marker == 0) return ConvertError::invalid("JPEG metadata missing");
  const bool gray = layout.components == 1 && layout.precision >= 2 && layout.precision <= 8;
  if (!gray && layout.components != 3 && layout.components != 4) return unsupported_frame(layout);
  // A photo over the pixel budget is decoded reduced by the decoder's own scaling (1/2, 1/4
  // or 1/8, whichever first fits) and drawn at its full size; past that the limits refuse.
  const tjscalingfactor eighth{1, 8};
  if (width <= 0 || height <= 0 ||
      std::uint64_t(TJSCALED(width, eighth)) * std::uint64_t(TJSCALED(height, eighth)) > kRasterMaxPixels) {
    LQ_TRY(check_raster_dimensions(static_cast<std::uint64_t>(std::max(width, 0)),
                                   static_cast<std::uint64_t>(std::max(height, 0))));
  }
  DecodedRaster out;
  // A stream of more scans than are decoded is decoded from its first ones.
  std::vector<std::uint8_t> first_scans;
  if (layout.scans > jpeg::kMaxJpegScans) {
    first_scans = jpeg::jpeg_first_scans(bytes, layout);
    out.warnings.push_back("JPEG picture holds " + std::to_string(layout.scans) + " scans, more than the " +
                           std::to_string(jpeg::kMaxJpegScans) + " read; it was decoded from its first " +
                           std::to_string(jpeg::kMaxJpegScans));
  }
  LQ_ASSIGN_OR_RETURN(jpeg::JpegSamples samples,
                      jpeg::decode_jpeg_samples(
                          first_scans.empty() ? bytes : std::span<const std::uint8_t>(first_scans), kRasterMaxPixels));
  out.raster.width = samples.width;
  out.raster.height = samples.height;
  out.raster.channels = samples.channels;
  out.raster.pixels = std::move(samples.samples);
  if (samples.width != static_cast<std::uint32_t>(width) || samples.height != static_cast<std::uint32_t>(height)) {
    out.raster.full_width = static_cast<std::uint64_t>(width);
    out.raster.full_height = static_cast<std::uint64_t>(height);
    out.warnings.push_back(
        raster_reduced_notice("JPEG", out.raster.full_width, out.raster.full_height, samples.width, samples.height));
  }
  if (!samples.warning.empty()) {
    out.warnings.push_back("JPEG picture does not decode in full (" + samples.warning + "); what decoded is drawn");
  }
  if (layout.components == 4) {
    out.warnings.emplace_back("CMYK JPEG pixels were approximated in RGB; embedded color profiles are not applied");
  }
  out.orientation = layout.orientation;
  out.lossy = true;
  return out;
}

}  // namespace lq::raster
