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
#include "codec/jpeg/jpeg_codec.hpp"
#include "codec/jpeg/jpeg_segments.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "codec/png/png_encode.hpp"
#include "codec/png/png_metadata.hpp"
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

std::uint64_t base64_uri_length(std::string_view head, std::uint64_t bytes) {
  return head.size() + (bytes + 2) / 3 * 4;
}

// The PNG colour type of 1 to 4 interleaved channels.
std::uint8_t png_color_type(unsigned channels) {
  switch (channels) {
    case 1: return 0;
    case 2: return 4;
    case 3: return 2;
    default: return 6;
  }
}

// The page of a picture stored w x h pixels, drawn one point per pixel as its orientation
// shows it (the page takes the shown size), whose data URI is `href`.
Page picture_page_of(std::string href, double w, double h, std::uint16_t orientation) {
  const bool turned = orientation_turns_quarter(orientation);
  Page page = new_page(1, "raster", turned ? h : w, turned ? w : h);
  ImageNode node;
  node.id = "raster-image";
  node.href = std::move(href);
  node.width = page.width;
  node.height = page.height;
  node.meta.kind = "raster:image";
  orient_image_node(node, orientation);
  page.nodes.emplace_back(std::move(node));
  return page;
}

// The page of the file's own bytes as the data URI `uri_head` names.
Result<Page> own_bytes_page(std::span<const std::uint8_t> bytes, std::string_view uri_head, double w, double h,
                            std::uint16_t orientation) {
  if (base64_uri_length(uri_head, bytes.size()) > kPageUriLimit) {
    return ConvertError::limit(std::string(uri_head == kUriHead ? "raster PNG" : "raster JPEG") +
                               " data URI would exceed 134217728 bytes");
  }
  std::string href(uri_head);
  href.reserve(base64_uri_length(uri_head, bytes.size()));
  append_base64(href, bytes);
  return picture_page_of(std::move(href), w, h, orientation);
}

// The page of a JPEG file that a page may hold as its own compressed picture (its metadata
// left out), without decoding its pixels: a frame a browser shows as decoded, that decodes
// in full without a warning, is smaller than its samples and fits in a data URI viewers open.
// Nothing for any other file, whose pixels are decoded and encoded again.
Result<std::optional<Page>> kept_jpeg_page(std::span<const std::uint8_t> bytes) {
  const jpeg::JpegLayout layout = jpeg::read_jpeg_layout(bytes);
  if (!raster::jpeg_shows_as_decoded(layout)) return std::optional<Page>();
  const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
  if (pixels == 0 || pixels > jpeg::kMaxPagePicturePixels || bytes.size() >= pixels * layout.components) {
    return std::optional<Page>();
  }
  if (base64_uri_length(kJpegUriHead, bytes.size()) > kViewerUriLimit) return std::optional<Page>();
  const Result<std::optional<std::string>> warning = jpeg::jpeg_decoder_warning(bytes);
  if (!warning.ok() || *warning) return std::optional<Page>();
  const std::vector<std::uint8_t> copy =
      layout.has_metadata ? jpeg::jpeg_without_metadata(bytes) : std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  LQ_ASSIGN_OR_RETURN(Page page, own_bytes_page(copy, kJpegUriHead, layout.width, layout.height, layout.orientation));
  return std::optional<Page>(std::move(page));
}

// The head of the data URI that embeds a PNG file as it is: decoded whole, without a
// warning, shown by a browser as decoded and smaller than its decoded samples (a picture of
// a few pixels is smaller encoded again); nothing for any other file.
std::optional<std::string_view> own_png_uri(std::span<const std::uint8_t> bytes, const DecodedRaster& decoded) {
  const RasterImage& image = decoded.raster;
  if (!decoded.warnings.empty() || image.full_width != 0 || image.full_height != 0) return std::nullopt;
  if (bytes.size() >= image.pixels.size()) return std::nullopt;
  if (base64_uri_length(kUriHead, bytes.size()) > kViewerUriLimit) return std::nullopt;
  if (!begins_with_bytes(bytes, "\x89PNG\r\n\x1A\n") || !raster::png_shows_as_decoded(bytes)) return std::nullopt;
  return kUriHead;
}

// The picture encoded as PNG, or as JPEG (grey or colour without alpha only), as a data URI,
// or its encoder's error.
Result<std::string> encoded_uri(const RasterImage& image, bool as_jpeg) {
  std::string_view head = kUriHead;
  std::vector<std::uint8_t> jpeg_bytes;
  PngOutcome png;
  if (as_jpeg) {
    head = kJpegUriHead;
    jpeg::JpegSamples samples;
    samples.width = static_cast<std::uint32_t>(image.width);
    samples.height = static_cast<std::uint32_t>(image.height);
    samples.channels = image.channels;
    samples.samples = image.pixels;
    LQ_ASSIGN_OR_RETURN(jpeg_bytes, jpeg::encode_jpeg_samples(samples, jpeg::kReencodeQuality));
  } else {
    PngPixels pixels;
    pixels.width = static_cast<std::uint32_t>(image.width);
    pixels.height = static_cast<std::uint32_t>(image.height);
    pixels.color_type = png_color_type(image.channels);
    pixels.samples = image.pixels;
    png = encode_png_fast(pixels);
    pixels.samples = {};
    if (!png.error.empty()) {
      return ConvertError::invalid(
          (png.header_failed ? "could not encode raster PNG header: " : "could not encode raster PNG data: ") +
          png.error);
    }
  }
  const std::span<const std::uint8_t> data =
      as_jpeg ? std::span<const std::uint8_t>(jpeg_bytes)
              : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.png.data()), png.png.size());
  if (base64_uri_length(head, data.size()) > kPageUriLimit) {
    return ConvertError::limit(std::string(as_jpeg ? "raster JPEG" : "raster PNG") +
                               " data URI would exceed 134217728 bytes");
  }
  std::string href(head);
  href.reserve(base64_uri_length(head, data.size()));
  append_base64(href, data);
  return href;
}

// The picture reduced by a whole factor on each side, each pixel the average of its block.
RasterImage reduced_picture(const RasterImage& image, std::uint64_t factor) {
  RasterRowReducer reducer(image.width, image.height, image.channels, factor);
  const std::size_t row = image.width * image.channels;
  for (std::uint64_t y = 0; y < image.height; ++y) reducer.add_row(image.pixels.data() + y * row);
  return reducer.finish();
}

// One page of one point per pixel holding the decoded picture: as JPEG when its source
// stored it with loss and it has no transparency (unless its samples are smaller), as PNG
// otherwise. A picture whose data URI
// would pass what viewers open is reduced until it fits, drawn at its full size, with a
// warning naming both sizes.
Result<Page> picture_page(const DecodedRaster& decoded, RasterWarnings& warnings) {
  const RasterImage& image = decoded.raster;
  bool as_jpeg = decoded.lossy && (image.channels == 1 || image.channels == 3);
  std::string href;
  if (as_jpeg) {
    LQ_ASSIGN_OR_RETURN(href, encoded_uri(image, true));
    // A picture of a few pixels is smaller as a PNG, as its samples are.
    if (href.size() - kJpegUriHead.size() >= base64_uri_length("", image.pixels.size())) as_jpeg = false;
  }
  if (!as_jpeg) {
    LQ_ASSIGN_OR_RETURN(href, encoded_uri(image, false));
  }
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
      LQ_ASSIGN_OR_RETURN(href, encoded_uri(smaller, as_jpeg));
      if (href.size() <= kViewerUriLimit) {
        warnings.push_back("raster picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " pixels would need a data URI of " + std::to_string(needed) + " bytes, over the " +
                           std::to_string(kViewerUriLimit) + " bytes viewers open; it was reduced to " +
                           std::to_string(smaller.width) + " x " + std::to_string(smaller.height) + " pixels");
      }
    }
  }
  return picture_page_of(std::move(href), static_cast<double>(full_w), static_cast<double>(full_h),
                         decoded.orientation);
}

// The luminance of a picture turned as its orientation shows it, with its shown size.
std::vector<std::uint8_t> oriented_luma(const RasterImage& image, std::uint16_t orientation, std::uint64_t& width,
                                        std::uint64_t& height) {
  std::vector<std::uint8_t> luma = raster_luma(image);
  width = image.width;
  height = image.height;
  if (orientation < 2 || orientation > 8) return luma;
  const bool turned = orientation_turns_quarter(orientation);
  const std::uint64_t w = image.width, h = image.height;
  const std::uint64_t out_w = turned ? h : w, out_h = turned ? w : h;
  // The orientation's transform at one unit a pixel, applied to each pixel's centre.
  const Transform t = orientation_transform(orientation, 1, 1, static_cast<double>(w), static_cast<double>(h));
  std::vector<std::uint8_t> out(luma.size());
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      const double cx = static_cast<double>(x) + 0.5, cy = static_cast<double>(y) + 0.5;
      const auto ox = static_cast<std::uint64_t>(t[0] * cx + t[2] * cy + t[4]);
      const auto oy = static_cast<std::uint64_t>(t[1] * cx + t[3] * cy + t[5]);
      out[oy * out_w + ox] = luma[y * w + x];
    }
  }
  width = out_w;
  height = out_h;
  return out;
}

}  // namespace

bool sniff_raster(std::span<const std::uint8_t> head) {
  return begins_with_bytes(head, "GIF87a") || begins_with_bytes(head, "GIF89a");
}

ConvertResult convert_raster(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "raster input"));
  const std::string ext = lower_path_extension(input_path);
  // A JPEG that a page may hold as it is needs none of its pixels decoded.
  if (!options.trace_raster && ext != "png" && jpeg::is_jpeg_stream(bytes)) {
    LQ_ASSIGN_OR_RETURN(std::optional<Page> kept, kept_jpeg_page(bytes));
    if (kept) {
      LQ_TRY(sink.emit_page(std::move(*kept)));
      return RasterWarnings();
    }
  }
  LQ_ASSIGN_OR_RETURN(DecodedRaster decoded, decode_raster_bytes(bytes, ext));
  RasterImage& raster = decoded.raster;
  Page page;
  if (options.trace_raster) {
    std::uint64_t width = 0, height = 0;
    const std::vector<std::uint8_t> luma = oriented_luma(raster, decoded.orientation, width, height);
    LQ_ASSIGN_OR_RETURN(page, vectorize_luma(width, height, luma, kDarkThreshold));
  } else if (const std::optional<std::string_view> uri_head = own_png_uri(bytes, decoded)) {
    // The file's picture is kept, its metadata chunks (Exif, text, time) left out.
    LQ_ASSIGN_OR_RETURN(page,
                        own_bytes_page(png::png_without_metadata(bytes), *uri_head, static_cast<double>(raster.width),
                                       static_cast<double>(raster.height), decoded.orientation));
  } else {
    LQ_ASSIGN_OR_RETURN(page, picture_page(decoded, decoded.warnings));
  }
  for (const std::string& warning : decoded.warnings) add_warning_str(page, warning);
  LQ_TRY(sink.emit_page(std::move(page)));
  return std::move(decoded.warnings);
}

}  // namespace lq
