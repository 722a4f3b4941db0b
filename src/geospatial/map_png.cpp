// The PNG encoder of the raster map pages (see map_png.hpp).
#include "geospatial/map_png.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace lq {

// On failure png stays empty and error holds the text; header_failed tells a failure before the
// pixel step from one in it. rgba must hold exactly four bytes per pixel, so 2 by 3 pixels take
// 24; spng refuses another length in the pixel step.
PngOutcome encode_rgba_png_fast(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  PngOutcome out;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) {
    out.header_failed = true;
    out.error = "cannot create the encoder";
    return out;
  }
  // Must be set before encoding: without it spng expects a stream or file to write to and has no
  // buffer to hand back.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_ALL);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr); err != 0) {
    out.header_failed = true;
    out.error = spng_strerror(err);
    return out;
  }
  // spng reads the pixels without writing them.
  void* pixels = const_cast<std::uint8_t*>(rgba.data());
  if (int err = spng_encode_image(ctx.get(), pixels, rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); err != 0) {
    out.error = spng_strerror(err);
    return out;
  }
  std::size_t len = 0;
  int err = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &err);
  if (buffer == nullptr) {
    out.error = spng_strerror(err);
    return out;
  }
  // The buffer now belongs to the caller, not to the context, so it is copied and then freed here.
  out.png.assign(static_cast<const char*>(buffer), len);
  std::free(buffer);
  return out;
}

}  // namespace lq
