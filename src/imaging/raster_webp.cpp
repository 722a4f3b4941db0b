// WebP input of the raster converter through libwebp: a still image decodes directly, an
// animation through the demuxer's decoder, of which only the first frame is composed.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

// Decodes WebP bytes into 8-bit RGB or RGBA samples. decode_webp reads the bitstream features
// first and takes one of three ways: an animation has its first composed canvas copied out, a
// still image whose reduction factor is above 1 goes to decode_webp_reduced, and another still
// image is decoded straight into a buffer of its full size. The dimensions pass
// check_raster_dimensions before the pixel buffer is sized, and each way ends in
// compact_raster_channels. Status codes from libwebp are turned into words for the error text.
std::string vp8_status(VP8StatusCode code) {
  switch (code) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
    default: return "unknown error";
  }
}

// The bitstream format WebPGetFeatures reports for a still picture stored with loss (VP8);
// 2 is lossless (VP8L), 0 an animation or a mix.
constexpr int kLossyFormat = 1;

struct AnimFree {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Rounds both sides up so that a partial last block still gets a pixel: width 10001 at factor 3
// becomes 10003 / 3 = 3334. The original size is kept in full_width and full_height beside the
// reduced one.
Result<DecodedRaster> decode_webp_reduced(std::span<const std::uint8_t> bytes, const WebPBitstreamFeatures& features,
                                          std::uint64_t factor) {
  const std::uint64_t w = (static_cast<std::uint64_t>(features.width) + factor - 1) / factor;
  const std::uint64_t h = (static_cast<std::uint64_t>(features.height) + factor - 1) / factor;
  LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_raster_dimensions(w, h));
  const unsigned channels = features.has_alpha ? 4 : 3;
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return ConvertError::invalid("WebP decode error: version mismatch");
  config.options.use_scaling = 1;
  config.options.scaled_width = static_cast<int>(w);
  config.options.scaled_height = static_cast<int>(h);
  std::vector<std::uint8_t> decoded(pixels * channels);
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  // libwebp writes into `decoded` instead of allocating, so the vector must already have its final
  // size and must not be resized before WebPDecode returns.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = decoded.data();
  config.output.u.RGBA.stride = static_cast<int>(w * channels);
  config.output.u.RGBA.size = decoded.size();
  const VP8StatusCode rc = WebPDecode(bytes.data(), bytes.size(), &config);
  // Releases only what libwebp allocated itself; external memory is left alone, so `decoded` can
  // still be moved into the result.
  WebPFreeDecBuffer(&config.output);
  if (rc != VP8_STATUS_OK) return ConvertError::invalid("WebP decode error: " + vp8_status(rc));
  DecodedRaster out;
  out.raster.width = w;
  out.raster.height = h;
  out.raster.channels = channels;
  out.raster.pixels = std::move(decoded);
  out.raster.full_width = static_cast<std::uint64_t>(features.width);
  out.raster.full_height = static_cast<std::uint64_t>(features.height);
  out.warnings.push_back(raster_reduced_notice("WebP", out.raster.full_width, out.raster.full_height, w, h));
  out.lossy = features.format == kLossyFormat;
  compact_raster_channels(out.raster);
  return out;
}

}  // namespace

Result<DecodedRaster> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features{};
  if (const VP8StatusCode rc = WebPGetFeatures(bytes.data(), bytes.size(), &features); rc != VP8_STATUS_OK) {
    return ConvertError::invalid("WebP decoder error: " + vp8_status(rc));
  }
  // The canvas size of an animation is the container's; a still image's is its bitstream's.
  std::uint64_t width = static_cast<std::uint64_t>(features.width);
  std::uint64_t height = static_cast<std::uint64_t>(features.height);
  // Only points at the input without copying it, so the bytes must stay in place while the demuxer
  // or the animation decoder uses them.
  WebPData data{bytes.data(), bytes.size()};
  if (features.has_animation) {
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return ConvertError::invalid("WebP decoder error: the animation container does not read");
    // Both values are read before the demuxer is deleted; from then on only these copies are used.
    width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    WebPDemuxDelete(demux);
  }
  // A still picture over the pixel budget is decoded reduced by the decoder's own scaling and
  // drawn at its full size; the side limit still refuses.
  if (!features.has_animation && width > 0 && height > 0 && width <= kRasterMaxSide && height <= kRasterMaxSide) {
    // Factor 1 means that the image fits as it is and falls through to the normal path. Zero
    // sides, sides over the limit and animations do not come here and are left to
    // check_raster_dimensions below.
    const std::uint64_t factor = raster_reduction_factor(width, height);
    if (factor > 1) return decode_webp_reduced(bytes, features, factor);
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_raster_dimensions(width, height));
  DecodedRaster out;
  out.raster.width = width;
  out.raster.height = height;
  if (features.has_animation) {
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) return ConvertError::invalid("WebP decode error: version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // The decoder owns the canvas that `frame` will point to, so it has to live until the samples
    // have been copied.
    std::unique_ptr<WebPAnimDecoder, AnimFree> dec(WebPAnimDecoderNew(&data, &options));
    if (!dec) return ConvertError::invalid("WebP decode error: the animation does not decode");
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    // A single call composes the first frame on the canvas; later frames are not requested.
    if (WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) == 0 || frame == nullptr) {
      return ConvertError::invalid("WebP decode error: the first frame does not decode");
    }
    out.raster.channels = 4;
    // The canvas is RGBA whatever the features say about alpha, hence four bytes for each of the
    // canvas pixels.
    out.raster.pixels.assign(frame, frame + pixels * 4);
    compact_raster_channels(out.raster);
    out.warnings.emplace_back("animated WebP was reduced to its first frame");
    return out;
  }
  // Alpha is asked for only when the bitstream declares it, which saves a quarter of the buffer
  // for opaque images. Rows are packed, so the stride is just width times channels.
  const unsigned channels = features.has_alpha ? 4 : 3;
  std::vector<std::uint8_t> decoded(pixels * channels);
  const int stride = static_cast<int>(width * channels);
  const std::uint8_t* done =
      features.has_alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), decoded.data(), decoded.size(), stride)
                         : WebPDecodeRGBInto(bytes.data(), bytes.size(), decoded.data(), decoded.size(), stride);
  // The Into functions return the buffer they were given, or null when decoding fails.
  if (done == nullptr) return ConvertError::invalid("WebP decode error: the image data does not decode");
  out.raster.channels = channels;
  out.raster.pixels = std::move(decoded);
  out.lossy = features.format == kLossyFormat;
  compact_raster_channels(out.raster);
  return out;
}

}  // namespace lq::raster
