// The "raster" format: its content sniffer and its converter entry, which decodes the image
// and draws it as one picture page, or traces its dark pixels into rectangles when the caller
// asks for the stencil (`trace_raster`).
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/base64.hpp"
#include "base/path_names.hpp"
#include "base/read_input.hpp"
#include "geospatial/map_png.hpp"
#include "imaging/imaging.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

bool begins_with_bytes(std::span<const std::uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

constexpr std::uint8_t kDarkThreshold = 128;
constexpr std::uint64_t kPageUriLimit = 134217728;
constexpr std::string_view kUriHead = "data:image/png;base64,";
constexpr std::string_view kJpegUriHead = "data:image/jpeg;base64,";

// The PNG colour type of 1 to 4 interleaved channels.
std::uint8_t png_color_type(unsigned channels) {
  switch (channels) {
    case 1: return 0;
    case 2: return 4;
    case 3: return 2;
    default: return 6;
  }
}

// The page of a picture of w x h pixels whose data URI is `href`.
Page picture_page_of(std::string href, double w, double h) {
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

// The head of the data URI that embeds the file as it is: a PNG or JPEG decoded whole,
// without a warning, that a browser shows as decoded and that is smaller than its decoded
// samples (a picture of a few pixels is smaller encoded again); nothing for any other file,
// whose pixels are encoded again.
std::optional<std::string_view> own_bytes_uri(std::span<const std::uint8_t> bytes, const DecodedRaster& decoded) {
  const RasterImage& image = decoded.raster;
  if (!decoded.warnings.empty() || image.full_width != 0 || image.full_height != 0) return std::nullopt;
  if (bytes.size() >= image.pixels.size()) return std::nullopt;
  if (begins_with_bytes(bytes, "\x89PNG\r\n\x1A\n")) {
    return raster::png_shows_as_decoded(bytes) ? std::optional(kUriHead) : std::nullopt;
  }
  if (begins_with_bytes(bytes, "\xFF\xD8\xFF") && raster::jpeg_shows_as_decoded(bytes)) return kJpegUriHead;
  return std::nullopt;
}

// One page of one point per pixel holding the file's own PNG or JPEG bytes.
Result<Page> own_bytes_page(std::span<const std::uint8_t> bytes, std::string_view uri_head, const RasterImage& image) {
  if (uri_head.size() + (bytes.size() + 2) / 3 * 4 > kPageUriLimit) {
    return ConvertError::limit(std::string(uri_head == kUriHead ? "raster PNG" : "raster JPEG") +
                               " data URI would exceed 134217728 bytes");
  }
  std::string href(uri_head);
  href.reserve(uri_head.size() + (bytes.size() + 2) / 3 * 4);
  append_base64(href, bytes);
  return picture_page_of(std::move(href), static_cast<double>(image.width), static_cast<double>(image.height));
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
  return picture_page_of(std::move(href), w, h);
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
  } else if (const std::optional<std::string_view> uri_head = own_bytes_uri(bytes, decoded)) {
    LQ_ASSIGN_OR_RETURN(page, own_bytes_page(bytes, *uri_head, raster));
  } else {
    LQ_ASSIGN_OR_RETURN(page, picture_page(raster));
  }
  for (const std::string& warning : decoded.warnings) add_warning_str(page, warning);
  LQ_TRY(sink.emit_page(std::move(page)));
  return std::move(decoded.warnings);
}

}  // namespace lq
