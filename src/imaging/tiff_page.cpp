// The page of one TIFF image directory (see tiff_page.hpp): the samples as an embedded PNG,
// drawn at the directory's physical size with its orientation applied by the image's
// transform, so that the pixels stay as stored.
#include "imaging/tiff_page.hpp"

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "base/base64.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "codec/png/png_encode.hpp"
#include "core/page.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::tiff {
namespace {

// Both limits are also spelled out as numbers in the error texts below, so a changed value must be
// changed there too.
constexpr std::uint64_t kPageUriLimit = 134217728;
constexpr std::uint64_t kFileUriLimit = 536870912;
constexpr double kMaxPageSide = 1000000;
constexpr std::string_view kUriHead = "data:image/png;base64,";

}  // namespace

// The page number is added here only, so a step that returns Unsupported or LimitExceeded has to
// name the page in its own text if it is to appear.
ConvertError tiff_page_error(std::uint64_t number, ConvertError error) {
  if (error.kind == ErrorKind::Unsupported || error.kind == ErrorKind::LimitExceeded) return error;
  return ConvertError::invalid("TIFF page " + std::to_string(number) + ": " + convert_error_message(error));
}

// Takes the image by value so that its samples can be moved into the encoder's input. The page is
// emitted last, so no failure before that leaves a partial page in the sink.
Status render_tiff_page(TiffPageImage image, std::uint64_t& uri_total, PageSink& sink) {
  const std::uint64_t n = image.number;
  const std::string page_label = "TIFF page " + std::to_string(n);

  PngPixels pixels;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.color_type = static_cast<std::uint8_t>(image.color);
  pixels.samples = std::move(image.samples);
  PngOutcome png = encode_png_fast(pixels);
  pixels.samples = {};
  if (!png.error.empty()) {
    const std::string step =
        png.header_failed ? "could not encode TIFF PNG header: " : "could not encode TIFF PNG data: ";
    return tiff_page_error(n, ConvertError::invalid(step + png.error));
  }

  // Base64 length without padding, checked before the text is built.
  const std::uint64_t length = png.png.size();
  // This is 4/3 of the length rounded up: 4 bytes give 18 / 3 = 6 characters. A length whose
  // product would overflow becomes the largest value and fails the limit below.
  const std::uint64_t unpadded = length > (UINT64_MAX - 2) / 4 ? UINT64_MAX : (4 * length + 2) / 3;
  if (unpadded > kPageUriLimit) return ConvertError::limit("TIFF PNG data URI would exceed 134217728 bytes");
  std::string href(kUriHead);
  // The reserved size includes padding, in whole groups of four: 4 bytes take 8 characters.
  href.reserve(kUriHead.size() + (length + 2) / 3 * 4);
  append_base64(href,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.png.data()), png.png.size()));
  png.png = {};
  // The earlier check left out the 22-character head and the padding, so the finished string is
  // measured again.
  if (href.size() > kPageUriLimit) return ConvertError::limit(page_label + " PNG data URI exceeds 134217728 bytes");
  // The total is the caller's and carries over from page to page, so it must not be reset between
  // directories of one file.
  uri_total += href.size();
  if (uri_total > kFileUriLimit) return ConvertError::limit("TIFF pages exceed the 536870912-byte total image limit");

  // Orientations 5 to 8 swap the axes, so the stored rows run down the page.
  const bool turned = image.orientation >= 5 && image.orientation <= 8;
  const bool reduced = image.full_width != 0 && image.full_height != 0;
  const std::uint32_t drawn_w = reduced ? image.full_width : image.width;
  const std::uint32_t drawn_h = reduced ? image.full_height : image.height;
  const double w = drawn_w, h = drawn_h;
  // rx and ry belong to the page's axes, not the stored ones. A 3000x2000 image at 300 by 100 dots
  // per inch with orientation 6 gets rx = 100 and ry = 300, so the page is 2000 * 72 / 100 = 1440
  // wide and 3000 * 72 / 300 = 720 high.
  const double rx = turned ? image.y_resolution : image.x_resolution;
  const double ry = turned ? image.x_resolution : image.y_resolution;
  const double page_w = (turned ? h : w) * (72 / rx);
  const double page_h = (turned ? w : h) * (72 / ry);
  // A resolution of 0 makes the side infinite or NaN and a negative one makes it negative; all of
  // these are refused here.
  const auto in_range = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxPageSide; };
  if (!in_range(page_w) || !in_range(page_h))
    return ConvertError::limit(page_label + " physical dimensions exceed the supported range");

  Page page = new_page(n, "tiff", page_w, page_h);
  page.description = "TIFF image directory " + std::to_string(n) + " (" + std::to_string(drawn_w) + "x" +
                     std::to_string(drawn_h) + ")";
  if (reduced) {
    add_warning(page, raster_reduced_notice(page_label, drawn_w, drawn_h, image.width, image.height));
  }
  // The order matters: graded and floating-point samples usually have 9 bits or more too, and the
  // chain gives them only the more exact notice.
  if (image.graded)
    add_warning(page,
                page_label + " signed or floating-point samples were scaled from their value range to 8-bit gray");
  else if (image.float_colour)
    add_warning(page, page_label + " floating-point samples were scaled from their value range to 8 bits per channel");
  else if (image.bit_depth >= 9)
    add_warning(page, page_label + " sample channels were reduced from " + std::to_string(image.bit_depth) +
                          "-bit to 8-bit PNG");
  if (image.bands != 0) {
    const std::string drawn =
        image.color == TiffPngColor::RGB ? " shows the first three of its " : " shows the first of its ";
    const std::string as = image.color == TiffPngColor::RGB ? " bands as RGB" : " bands as gray";
    add_warning(page, page_label + drawn + std::to_string(image.bands) + as + "; the other bands were left out");
  }
  if (image.cmyk)
    add_warning(
        page, page_label + " CMYK samples were converted with a generic RGB formula; color management is not applied");
  if (image.icc) add_warning(page, page_label + " embeds an ICC profile that was not applied");

  ImageNode node;
  node.id = "tiff-image-" + std::to_string(n);
  node.href = std::move(href);
  // The node keeps the drawn size even when the PNG holds fewer pixels, so a reduced picture
  // covers the same area. The transform then takes these units to points.
  node.width = w;
  node.height = h;
  node.transform = orientation_transform(image.orientation, 72 / rx, 72 / ry, w, h);
  node.meta.kind = "tiff:image";
  page.nodes.emplace_back(std::move(node));
  return sink.emit_page(std::move(page));
}

}  // namespace lq::tiff
