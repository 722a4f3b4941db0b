// The PNG encoder of the raster map pages (see map_png.hpp).
#include "codec/png/png_encode.hpp"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/decoder_faults.hpp"
#include "codec/png/png_row_filter.hpp"

namespace lq {

namespace {

std::uint32_t channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    default: return 4;
  }
}

// The image written row by row, each row filtered by the type choose_png_row_filter gives
// it, which is the type the library's adaptive choice would give it: the same bytes, without
// the library trying every type on every row. Samples of 16 bits, which the library turns to
// its byte order before filtering, and a buffer not of the image's size (the library's
// error) go the library's own way.
int encode_rows(spng_ctx* ctx, const PngPixels& pixels) {
  const std::uint64_t stride =
      (std::uint64_t(pixels.width) * channels_of(pixels.color_type) * pixels.bit_depth + 7) / 8;
  void* whole = const_cast<std::uint8_t*>(pixels.samples.data());
  if (pixels.bit_depth > 8 || pixels.samples.size() != stride * pixels.height) {
    return spng_encode_image(ctx, whole, pixels.samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  if (int err = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
      err != 0) {
    return err;
  }
  const std::size_t bytes_per_pixel = std::max<std::size_t>(1, channels_of(pixels.color_type) * pixels.bit_depth / 8);
  const std::vector<std::uint8_t> zeros(stride, 0);
  const std::uint8_t* previous = zeros.data();
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* row = pixels.samples.data() + std::size_t(y) * stride;
    const int filter = choose_png_row_filter(row, previous, stride, bytes_per_pixel);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE << filter);
    // spng reads the row without writing it.
    const int err = spng_encode_row(ctx, const_cast<std::uint8_t*>(row), stride);
    if (err == SPNG_EOI) return 0;
    if (err != 0) return err;
    previous = row;
  }
  return 0;
}

}  // namespace

PngOutcome encode_rgba_png_fast(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  PngPixels pixels;
  pixels.samples = rgba;
  pixels.width = width;
  pixels.height = height;
  return encode_png_fast(pixels);
}

PngOutcome encode_png_fast(const PngPixels& pixels_in) {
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
  if (int err = encode_rows(ctx.get(), pixels_in); err != 0) {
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
