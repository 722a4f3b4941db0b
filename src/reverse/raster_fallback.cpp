#include "reverse/raster_fallback.hpp"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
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
#include "base/process_library.hpp"
#include "reverse/embedded_images.hpp"
#include "reverse/text_chunks.hpp"

namespace lq {

namespace {

constexpr double kCssPixelsPerInch = 96.0;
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
  if (!(rounded >= 1)) rounded = std::isnan(rounded) ? 1 : std::max(rounded, 1.0);
  if (rounded > 4294967295.0) rounded = 4294967295.0;
  return static_cast<std::uint32_t>(rounded);
}

// The SVG renderer (librsvg with cairo, GObject and GLib under it) is loaded on the first
// fallback raster, not with the module: those libraries and the ones they pull in cost most
// of the module's start-up, and only this file uses them. The names are looked up in the
// renderer's library, whose dependencies hold the cairo and GLib functions.
constexpr const char* kSvgRendererLibrary = "librsvg-2.so.2";

struct SvgRenderer {
  decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
  decltype(&rsvg_handle_set_dpi) handle_set_dpi = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions = nullptr;
  decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_scale) scale = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  std::string fault;  // why the renderer is unavailable; empty when every name was found
};

SvgRenderer load_svg_renderer() {
  SvgRenderer r;
  // Never closed: the renderer's own libraries keep state for the life of the process.
  void* library = open_process_library(kSvgRendererLibrary, r.fault);
  if (library == nullptr) return r;
  look_up_symbol(library, kSvgRendererLibrary, "rsvg_handle_new_from_data", r.handle_new_from_data, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "rsvg_handle_set_dpi", r.handle_set_dpi, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "rsvg_handle_get_intrinsic_size_in_pixels",
                 r.handle_get_intrinsic_size_in_pixels, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "rsvg_handle_get_intrinsic_dimensions",
                 r.handle_get_intrinsic_dimensions, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "rsvg_handle_render_document", r.handle_render_document, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "g_error_free", r.error_free, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "g_object_unref", r.object_unref, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_image_surface_create", r.image_surface_create, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_surface_status", r.surface_status, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_surface_flush", r.surface_flush, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_surface_destroy", r.surface_destroy, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_image_surface_get_data", r.image_surface_get_data, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_image_surface_get_stride", r.image_surface_get_stride, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_create", r.create, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_scale", r.scale, r.fault);
  look_up_symbol(library, kSvgRendererLibrary, "cairo_destroy", r.destroy, r.fault);
  return r;
}

// Loaded once, by the first caller; later callers wait for it and share the table.
const SvgRenderer& svg_renderer() {
  static const SvgRenderer renderer = load_svg_renderer();
  return renderer;
}

struct GErrorFree {
  void operator()(GError* e) const { svg_renderer().error_free(e); }
};
struct GObjectUnref {
  void operator()(RsvgHandle* h) const { svg_renderer().object_unref(h); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { svg_renderer().surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { svg_renderer().destroy(c); }
};

// The number that follows `key` in `text` ("code 73", "line 2"), if any.
std::optional<unsigned long> number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + key.size();
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  unsigned long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000ul; ++i) {
    value = value * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  return value;
}

// What the renderer's parser found wrong, in our words: "invalid SVG: " and the fault, with
// the line and column where the parser gave them. The parser's own text is not passed on.
std::string svg_parse_fault_text(const GError* error) {
  const std::string_view text = error != nullptr && error->message != nullptr ? error->message : "";
  const std::optional<unsigned long> code = number_after(text, " code ");
  const char* fault = code ? "malformed XML" : "the document could not be read";
  if (code) {
    switch (*code) {
      case 4: fault = "no root element"; break;
      case 5: fault = "content after the root element"; break;
      case 9: fault = "invalid character"; break;
      case 26:
      case 27: fault = "undefined entity"; break;
      case 38:
      case 39:
      case 40: fault = "malformed attribute"; break;
      case 41: fault = "attribute without a value"; break;
      case 42: fault = "duplicate attribute"; break;
      case 68: fault = "missing name"; break;
      case 73: fault = "unterminated start tag"; break;
      case 74:
      case 76: fault = "end tag does not match its start tag"; break;
      case 77: fault = "unexpected end of document inside an element"; break;
      case 201: fault = "undeclared namespace prefix"; break;
      default: break;
    }
  }
  std::string out = std::string("invalid SVG: ") + fault;
  const std::optional<unsigned long> line = number_after(text, " line ");
  const std::optional<unsigned long> column = number_after(text, " column ");
  if (code && line && column) out += " at line " + std::to_string(*line) + " column " + std::to_string(*column);
  return out;
}

// The document size as the renderer sees it: its intrinsic size in pixels, else the
// viewBox, else the raster itself.
void tree_size(const SvgRenderer& lib, RsvgHandle* handle, double raster_w, double raster_h, double& w, double& h) {
  double iw = 0, ih = 0;
  if (lib.handle_get_intrinsic_size_in_pixels(handle, &iw, &ih) && iw > 0 && ih > 0) {
    w = static_cast<float>(iw);
    h = static_cast<float>(ih);
    return;
  }
  gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
  RsvgLength lw{}, lh{};
  RsvgRectangle viewbox{};
  lib.handle_get_intrinsic_dimensions(handle, &has_width, &lw, &has_height, &lh, &has_viewbox, &viewbox);
  if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) {
    w = static_cast<float>(viewbox.width);
    h = static_cast<float>(viewbox.height);
    return;
  }
  w = raster_w;
  h = raster_h;
}

}  // namespace

RasterSize fallback_raster_size(double width_points, double height_points) {
  const double nw = std::max(width_points * kPixelsPerPoint, 1.0);
  const double nh = std::max(height_points * kPixelsPerPoint, 1.0);
  double s = min_ignoring_nan(kMaxFallbackSide / nw, kMaxFallbackSide / nh);
  s = min_ignoring_nan(s, std::sqrt(kMaxFallbackPixels / (nw * nh)));
  s = min_ignoring_nan(s, 1.0);
  return {to_pixels(nw * s), to_pixels(nh * s)};
}

Result<Raster> rasterize_svg_page(std::string_view svg, const RendererOptions& /*options*/, double width_points,
                                  double height_points) {
  // The renderer decodes embedded pictures at their full size: their budget comes first.
  LQ_TRY(check_embedded_image_pixels(svg));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> chunked, chunk_long_svg_texts(svg));
  if (chunked) svg = *chunked;
  const SvgRenderer& lib = svg_renderer();
  if (!lib.fault.empty()) return ConvertError::unsupported("SVG fallback renderer is not available: " + lib.fault);
  GError* raw_error = nullptr;
  // No base file: the renderer refuses every reference to a resource outside the bytes.
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      lib.handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &raw_error));
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (!handle) return ConvertError::invalid("SVG fallback parse failed: " + svg_parse_fault_text(error.get()));
  // A user unit is one CSS pixel, 1/96 inch (0.75 pt), whatever the renderer's own default
  // resolution: absolute units (pt, in, cm) then mean what they say.
  lib.handle_set_dpi(handle.get(), kCssPixelsPerInch);
  const RasterSize size = fallback_raster_size(width_points, height_points);
  if (size.width == 0 || size.height == 0 || size.width > 536870911u) {
    return ConvertError::limit("SVG fallback raster allocation failed for " + std::to_string(size.width) + "x" +
                               std::to_string(size.height) + " pixels");
  }
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      lib.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width), static_cast<int>(size.height)));
  if (lib.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return ConvertError::limit("SVG fallback raster allocation failed for " + std::to_string(size.width) + "x" +
                               std::to_string(size.height) + " pixels");
  }
  double tree_w = 0, tree_h = 0;
  tree_size(lib, handle.get(), size.width, size.height, tree_w, tree_h);
  {
    std::unique_ptr<cairo_t, CairoFree> cr(lib.create(surface.get()));
    lib.scale(cr.get(), size.width / tree_w, size.height / tree_h);
    const RsvgRectangle viewport{0, 0, tree_w, tree_h};
    GError* render_error = nullptr;
    // A drawing the renderer gives up on part-way keeps what it drew, as a viewer would.
    if (!lib.handle_render_document(handle.get(), cr.get(), &viewport, &render_error) && render_error != nullptr) {
      lib.error_free(render_error);
    }
  }
  lib.surface_flush(surface.get());
  Raster raster;
  raster.width = size.width;
  raster.height = size.height;
  raster.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
  const unsigned char* data = lib.image_surface_get_data(surface.get());
  const int stride = lib.image_surface_get_stride(surface.get());
  std::uint8_t* out = raster.rgba.data();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (std::uint32_t x = 0; x < size.width; ++x) {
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
    if (a == 255) {
      std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(i), 4, out.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    for (std::size_t c = 0; c < 3; ++c) {
      out[i + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

Result<std::string> encode_rgba_png(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  const auto fail = [](int err) {
    return ConvertError::invalid(std::string("SVG fallback PNG encoding failed: ") + png_fault_text(err));
  };
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return ConvertError::invalid("SVG fallback PNG encoding failed: cannot create the encoder");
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
  if (int err = spng_encode_image(ctx.get(), pixels, rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE); err != 0) {
    return fail(err);
  }
  std::size_t len = 0;
  int err = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &err);
  if (buffer == nullptr) return fail(err);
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
  std::string webp(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return webp;
}

}  // namespace lq
