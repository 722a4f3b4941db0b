// The "raster" format: its content sniffer and its converter entry, which decodes the image
// and draws it as one picture page, or traces its dark pixels into rectangles when the caller
// asks for the stencil (`trace_raster`).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/base64.hpp"
#include "base/path_names.hpp"
#include "codec/png/png_encode.hpp"
#include "core/read_input.hpp"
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
// The data URI a viewer still opens: larger ones (an attribute value past 10 MB) are refused
// by common SVG renderers, so a picture that would need one is reduced to fit.
constexpr std::uint64_t kViewerUriLimit = 10485760;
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
  if (kJpegUriHead.size() + (bytes.size() + 2) / 3 * 4 > kViewerUriLimit) return std::nullopt;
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

// The picture as a PNG data URI, or its encoder's error.
Result<std::string> png_uri(const RasterImage& image) {
  PngPixels pixels;
  pixels.width = static_cast<std::uint32_t>(image.width);
  pixels.height = static_cast<std::uint32_t>(image.height);
  pixels.color_type = png_color_type(image.channels);
  pixels.samples = image.pixels;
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
  return href;
}

// The picture reduced by a whole factor on each side, each pixel the average of its block.
RasterImage reduced_picture(const RasterImage& image, std::uint64_t factor) {
  RasterRowReducer reducer(image.width, image.height, image.channels, factor);
  const std::size_t row = image.width * image.channels;
  for (std::uint64_t y = 0; y < image.height; ++y) reducer.add_row(image.pixels.data() + y * row);
  return reducer.finish();
}

// One page of one point per pixel holding the decoded picture as an embedded PNG. A picture
// whose data URI would pass what viewers open is reduced until it fits, drawn at its full
// size, with a warning naming both sizes.
Result<Page> picture_page(const RasterImage& image, RasterWarnings& warnings) {
  LQ_ASSIGN_OR_RETURN(std::string href, png_uri(image));
  // A picture decoded reduced is drawn at its full size.
  const std::uint64_t full_w = image.full_width != 0 ? image.full_width : image.width;
  const std::uint64_t full_h = image.full_height != 0 ? image.full_height : image.height;
  if (href.size() > kViewerUriLimit) {
    const std::uint64_t needed = href.size();
    std::uint64_t factor = 1;
    while (factor == 1 || href.size() > kViewerUriLimit) {
      // The factor whose pixel count would shrink the URI below the limit, at least one more
      // than the last one tried.
      const double shrink = std::sqrt(static_cast<double>(href.size()) / static_cast<double>(kViewerUriLimit));
      factor = std::max(factor + 1, static_cast<std::uint64_t>(std::ceil(static_cast<double>(factor) * shrink)));
      if (factor > std::max(image.width, image.height)) break;
      const RasterImage smaller = reduced_picture(image, factor);
      LQ_ASSIGN_OR_RETURN(href, png_uri(smaller));
      if (href.size() <= kViewerUriLimit) {
        warnings.push_back("raster picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " pixels would need a data URI of " + std::to_string(needed) + " bytes, over the " +
                           std::to_string(kViewerUriLimit) + " bytes viewers open; it was reduced to " +
                           std::to_string(smaller.width) + " x " + std::to_string(smaller.height) + " pixels");
      }
    }
  }
  return picture_page_of(std::move(href), static_cast<double>(full_w), static_cast<double>(full_h));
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
    LQ_ASSIGN_OR_RETURN(page, picture_page(raster, decoded.warnings));
  }
  for (const std::string& warning : decoded.warnings) add_warning_str(page, warning);
  LQ_TRY(sink.emit_page(std::move(page)));
  return std::move(decoded.warnings);
}

}  // namespace lq
