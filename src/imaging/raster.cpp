// The "raster" format: its content sniffer and its converter entry, which decodes the image
// and draws it as one picture page, or traces its dark pixels into rectangles when the caller
// asks for the stencil (`trace_raster`).
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/base64.hpp"
#include "base/path_names.hpp"
#include "base/read_input.hpp"
#include "geospatial/map_png.hpp"
#include "imaging/imaging.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

bool begins_with_bytes(std::span<const std::uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

constexpr std::uint8_t kDarkThreshold = 128;
constexpr std::uint64_t kPageUriLimit = 134217728;
constexpr std::string_view kUriHead = "data:image/png;base64,";

// The PNG colour type of 1 to 4 interleaved channels.
std::uint8_t png_color_type(unsigned channels) {
  switch (channels) {
    case 1: return 0;
    case 2: return 4;
    case 3: return 2;
    default: return 6;
  }
}

// One page of one point per pixel holding the decoded picture as an embedded PNG.
Result<Page> picture_page(RasterImage& image) {
  PngPixels pixels;
  pixels.width = static_cast<std::uint32_t>(image.width);
  pixels.height = static_cast<std::uint32_t>(image.height);
  pixels.color_type = png_color_type(image.channels);
  pixels.samples = std::move(image.pixels);
  PngOutcome png = encode_png_fast(pixels);
  pixels.samples = {};
  if (!png.error.empty()) {
    return ConvertError::invalid(
        (png.header_failed ? "could not encode raster PNG header: " : "could not encode raster PNG data: ") +
        png.error);
  }
  const std::uint64_t length = png.png.size();
  if (kUriHead.size() + (length + 2) / 3 * 4 > kPageUriLimit) {
    return ConvertError::limit("raster PNG data URI would exceed 134217728 bytes");
  }
  std::string href(kUriHead);
  href.reserve(kUriHead.size() + (length + 2) / 3 * 4);
  append_base64(href, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.png.data()), length));
  png.png = {};
  // A picture decoded reduced is drawn at its full size.
  const auto w = static_cast<double>(image.full_width != 0 ? image.full_width : image.width);
  const auto h = static_cast<double>(image.full_height != 0 ? image.full_height : image.height);
  Page page = new_page(1, "raster", w, h);
  ImageNode node;
  node.id = "raster-image";
  node.href = std::move(href);
  node.width = w;
  node.height = h;
  node.meta.kind = "raster:image";
  page.nodes.emplace_back(std::move(node));
  return page;
}

}  // namespace

bool sniff_raster(std::span<const std::uint8_t> head) {
  return begins_with_bytes(head, "GIF87a") || begins_with_bytes(head, "GIF89a");
}

ConvertResult convert_raster(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "raster input"));
  LQ_ASSIGN_OR_RETURN(DecodedRaster decoded, decode_raster_bytes(bytes, lower_path_extension(input_path)));
  RasterImage& raster = decoded.raster;
  Page page;
  if (options.trace_raster) {
    const std::vector<std::uint8_t> luma = raster_luma(raster);
    LQ_ASSIGN_OR_RETURN(page, vectorize_luma(raster.width, raster.height, luma, kDarkThreshold));
  } else {
    LQ_ASSIGN_OR_RETURN(page, picture_page(raster));
  }
  for (const std::string& warning : decoded.warnings) add_warning_str(page, warning);
  LQ_TRY(sink.emit_page(std::move(page)));
  return std::move(decoded.warnings);
}

}  // namespace lq
