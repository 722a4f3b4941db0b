/*
 * Turns one SVG page into pixels and encodes them as PNG or lossless WebP. Both encoders are
 * reached by the same path: a pixel size is chosen within the raster budget, the page is drawn at
 * that size, the pixels are reordered to RGBA bytes, and the alpha is divided out of the colours.
 * That last step must come before encoding, since both formats store colours that are not
 * multiplied by alpha. Failures at any stage come back as the error of the Result.
 */
#include "reverse/raster_fallback.hpp"

#include <spng.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/decoder_faults.hpp"
#include "reverse/svg_renderer.hpp"

namespace lq {

namespace {

constexpr double kCssPixelsPerInch = 96.0;
// 4/3 pixels to the point: a width of 612 points is 816 pixels.
constexpr double kPixelsPerPoint = kCssPixelsPerInch / 72.0;

// The smaller operand, a not-a-number one ignored.
double min_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

// Rounds half away from zero, clamps to the 32-bit range and truncates.
std::uint32_t to_pixels(double value) {
  double rounded = std::round(value);
  // Written as a negated test so that a not-a-number value enters it too and becomes 1. The result
  // is therefore at least 1: 0.4 rounds to 0 and is raised to 1. Both bounds must be applied
  // before the cast, which is undefined for values out of range.
  if (!(rounded >= 1)) rounded = std::isnan(rounded) ? 1 : std::max(rounded, 1.0);
  if (rounded > 4294967295.0) rounded = 4294967295.0;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

// One scale serves both sides, the smallest of the two side limits, the area limit and 1, so a
// page is shrunk to the budget but never enlarged. Sides below one pixel count as one, which also
// keeps the divisions from meeting zero.
RasterSize fallback_raster_size(double width_points, double height_points) {
  const double nw = std::max(width_points * kPixelsPerPoint, 1.0);
  const double nh = std::max(height_points * kPixelsPerPoint, 1.0);
  double s = min_ignoring_nan(kMaxFallbackSide / nw, kMaxFallbackSide / nh);
  // The scale applies to both sides and so counts twice in the area, hence the root: a page with
  // four times the allowed pixels is scaled by 0.5.
  s = min_ignoring_nan(s, std::sqrt(kMaxFallbackPixels / (nw * nh)));
  s = min_ignoring_nan(s, 1.0);
  return {to_pixels(nw * s), to_pixels(nh * s)};
}

// The raster returned still has its colours multiplied by alpha; pass it through
// unpremultiply_rgba before encoding. Its size comes from fallback_raster_size, not from the SVG.
Result<Raster> rasterize_svg_page(std::string_view svg, const RendererOptions& /*options*/, double width_points,
                                  double height_points) {
  LQ_ASSIGN_OR_RETURN(const ParsedSvg page, parse_svg_for_rendering(svg, true));
  const SvgRenderer& lib = svg_renderer();
  const RasterSize size = fallback_raster_size(width_points, height_points);
  LQ_ASSIGN_OR_RETURN(const CairoSurface surface, draw_svg_picture(page, size.width, size.height));
  Raster raster;
  raster.width = size.width;
  raster.height = size.height;
  // The cast comes first so that the product is computed in std::size_t and not in 32 bits.
  raster.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
  const unsigned char* data = lib.image_surface_get_data(surface.get());
  const int stride = lib.image_surface_get_stride(surface.get());
  std::uint8_t* out = raster.rgba.data();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    // Rows are found by the surface's stride, which may be larger than four bytes per pixel times
    // the width.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (std::uint32_t x = 0; x < size.width; ++x) {
      // Shifting the value, instead of copying its bytes, gives the same order on any machine:
      // 0x80402010 is written as 40, 20, 10, 80 (hexadecimal).
      const std::uint32_t argb = row[x];  // premultiplied, native-endian
      *out++ = static_cast<std::uint8_t>(argb >> 16);
      *out++ = static_cast<std::uint8_t>(argb >> 8);
      *out++ = static_cast<std::uint8_t>(argb);
      *out++ = static_cast<std::uint8_t>(argb >> 24);
    }
  }
  return raster;
}

std::vector<std::uint8_t> unpremultiply_rgba(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out(rgba.size());
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 0) continue;  // stays 0, 0, 0, 0
    // Dividing by 255 would give the same bytes back, so opaque pixels are copied.
    if (a == 255) {
      std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 4, out.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    for (std::size_t c = 0; c < 3; ++c) {
      // Adding half of alpha rounds to the nearest value: 64 at alpha 128 gives (16320 + 64) / 128
      // = 128. The limit matters when a colour exceeds its alpha: 200 at alpha 100 gives 510,
      // which would wrap in a byte.
      out[i + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

// Expects four bytes per pixel with alpha not multiplied in. The context is owned by a unique_ptr,
// so each early return frees it.
Result<std::string> encode_rgba_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  const auto fail = [](int err) {
    return ConvertError::invalid(std::string("SVG fallback PNG encoding failed: ") + png_fault_text(err));
  };
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return ConvertError::invalid("SVG fallback PNG encoding failed: cannot create the encoder");
  // Makes spng collect the file in memory, where spng_get_png_buffer picks it up after encoding.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Encoding took half of a page's time with every row filter tried and zlib's default
  // strategy. Rows of drawn pages (flat fills, anti-aliased edges, blank margins) are served
  // by the Sub and Up filters, and their runs by run-length matching: measured on a page of
  // 400 paths and 100 texts and on a set of real SVG files, this encodes in about a third of
  // the time, in files of the same size for the page and a fifth larger for small icons.
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr); err != 0) return fail(err);
  // spng reads the pixels without writing them.
  void* pixels = const_cast<std::uint8_t*>(rgba.data());
  // SPNG_FMT_PNG says that the pixels are already in the header's format, 8-bit RGBA. Finalizing
  // writes the end chunk, without which the file would be incomplete.
  if (int err = spng_encode_image(ctx.get(), pixels, rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); err != 0) {
    return fail(err);
  }
  std::size_t len = 0;
  int err = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &err);
  if (buffer == nullptr) return fail(err);
  // The buffer now belongs to the caller, so it is copied and then released with free.
  std::string png(static_cast<const char*>(buffer), len);
  std::free(buffer);
  return png;
}

Result<std::string> render_fallback_png(std::string_view svg, const RendererOptions& options, double width_points,
                                        double height_points) {
  LQ_ASSIGN_OR_RETURN(Raster raster, rasterize_svg_page(svg, options, width_points, height_points));
  std::vector<std::uint8_t> straight = unpremultiply_rgba(raster.rgba);
  raster.rgba = {};
  return encode_rgba_png(straight, raster.width, raster.height);
}

Result<std::string> render_fallback_webp(std::string_view svg, const RendererOptions& options, double width_points,
                                         double height_points) {
  LQ_ASSIGN_OR_RETURN(Raster raster, rasterize_svg_page(svg, options, width_points, height_points));
  std::vector<std::uint8_t> straight = unpremultiply_rgba(raster.rgba);
  raster.rgba = {};
  // Tested before the casts to int below.
  if (raster.width == 0 || raster.height == 0 || raster.width > WEBP_MAX_DIMENSION ||
      raster.height > WEBP_MAX_DIMENSION) {
    return ConvertError::invalid("SVG fallback WebP encoding failed: image of " + std::to_string(raster.width) + "x" +
                                 std::to_string(raster.height) + " pixels is outside the encoder's range");
  }
  std::uint8_t* output = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(straight.data(), static_cast<int>(raster.width), static_cast<int>(raster.height),
                             static_cast<int>(raster.width) * 4, &output);
  if (size == 0 || output == nullptr) {
    if (output != nullptr) WebPFree(output);
    return ConvertError::invalid("SVG fallback WebP encoding failed: the encoder refused the image");
  }
  // The encoder allocated the output, so it is copied first and then released with WebPFree.
  std::string webp(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return webp;
}

}  // namespace lq
