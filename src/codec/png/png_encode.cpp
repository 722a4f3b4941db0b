// The PNG encoder of the raster map pages (see map_png.hpp).
#include "codec/png/png_encode.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

#include "base/decoder_faults.hpp"

namespace lq {

PngOutcome encode_rgba_png_fast(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  PngPixels pixels;
  pixels.samples = rgba;
  pixels.width = width;
  pixels.height = height;
  return encode_png_fast(pixels);
}

PngOutcome encode_png_fast(const PngPixels& pixels_in) {
  const std::vector<std::uint8_t>& rgba = pixels_in.samples;
  PngOutcome out;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) {
    out.header_failed = true;
    out.error = "cannot create the encoder";
    return out;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  spng_ihdr ihdr{};
  ihdr.width = pixels_in.width;
  ihdr.height = pixels_in.height;
  ihdr.bit_depth = pixels_in.bit_depth;
  ihdr.color_type = pixels_in.color_type;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr); err != 0) {
    out.header_failed = true;
    out.error = png_fault_text(err);
    return out;
  }
  if (!pixels_in.transparent.empty()) {
    spng_trns trns{};
    if (pixels_in.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
      trns.gray = pixels_in.transparent[0];
    } else if (pixels_in.transparent.size() >= 3) {
      trns.red = pixels_in.transparent[0];
      trns.green = pixels_in.transparent[1];
      trns.blue = pixels_in.transparent[2];
    }
    if (int err = spng_set_trns(ctx.get(), &trns); err != 0) {
      out.error = png_fault_text(err);
      return out;
    }
  }
  // spng reads the pixels without writing them.
  void* pixels = const_cast<std::uint8_t*>(rgba.data());
  if (int err = spng_encode_image(ctx.get(), pixels, rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); err != 0) {
    out.error = png_fault_text(err);
    return out;
  }
  std::size_t len = 0;
  int err = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &err);
  if (buffer == nullptr) {
    out.error = png_fault_text(err);
    return out;
  }
  out.png.assign(static_cast<const char*>(buffer), len);
  std::free(buffer);
  return out;
}

}  // namespace lq
