// Raster pictures of SVG pages: the PNG fallback of the office and PDF targets, and the PNG
// and WebP targets themselves. A page is rendered at most at 96 pixels per inch, at most
// 4096 pixels a side and 16777216 pixels in all, onto a transparent raster.
//
// The renderer is given the page's bytes only after the sanitizer accepted them, and it
// gets no base location: it can load nothing outside the document (the sanitizer already
// refuses such references; this is the second line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

inline constexpr std::uint32_t kMaxFallbackSide = 4096;
inline constexpr double kMaxFallbackPixels = 16777216.0;

// RGBA, 8 bits a channel, colour premultiplied by alpha, rows top to bottom.
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the renderer needs for every page of one call; built on the first page that needs a
// raster. The fonts are the machine's, loaded once per process by the renderer's font layer.
struct RendererOptions {
  bool ready = false;
};

// The raster size of a page of width x height points under the limits above.
struct RasterSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
RasterSize fallback_raster_size(double width_points, double height_points);

Result<Raster> rasterize_svg_page(std::string_view svg, const RendererOptions& options, double width_points,
                                  double height_points);
Result<std::string> render_fallback_png(std::string_view svg, const RendererOptions& options, double width_points,
                                        double height_points);
Result<std::string> render_fallback_webp(std::string_view svg, const RendererOptions& options, double width_points,
                                         double height_points);

// Straight-alpha copy of premultiplied RGBA: alpha 0 gives 0,0,0,0, alpha 255 keeps the
// pixel, else each colour becomes min(255, (c * 255 + a / 2) / a).
std::vector<std::uint8_t> unpremultiply_rgba(const std::vector<std::uint8_t>& rgba);

// An 8-bit RGBA PNG of straight-alpha pixels; the encoder's message on failure.
Result<std::string> encode_rgba_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

}  // namespace lq
