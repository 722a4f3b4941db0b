// The JPEG a page carries (see page_jpeg.hpp): the structure is read first, so that the scan
// limit and the metadata are known before anything is decoded; then the completeness check
// decodes every scan at the smallest scale; only a picture that fails it is decoded at size
// and encoded again.
#include "codec/jpeg/page_jpeg.hpp"

#include <algorithm>
#include <utility>

#include "codec/jpeg/jpeg_codec.hpp"
#include "codec/jpeg/jpeg_segments.hpp"

namespace lq::jpeg {
namespace {

bool quarter_turn(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

// The picture's samples as far as they decode, encoded again; the frame's own size stays.
Result<PageJpeg> encoded_again(std::span<const std::uint8_t> source, const JpegLayout& layout, std::string notice,
                               std::uint64_t max_pixels) {
  LQ_ASSIGN_OR_RETURN(const JpegSamples samples,
                      decode_jpeg_samples(source, std::min(max_pixels, kMaxReencodedPixels)));
  PageJpeg out;
  LQ_ASSIGN_OR_RETURN(out.bytes, encode_jpeg_samples(samples, kReencodeQuality));
  out.width = layout.width != 0 ? layout.width : samples.width;
  out.height = layout.height != 0 ? layout.height : samples.height;
  out.orientation = layout.orientation;
  out.notice = std::move(notice);
  return out;
}

}  // namespace

std::uint32_t shown_width(const PageJpeg& picture) {
  return quarter_turn(picture.orientation) ? picture.height : picture.width;
}

std::uint32_t shown_height(const PageJpeg& picture) {
  return quarter_turn(picture.orientation) ? picture.width : picture.height;
}

bool is_jpeg_stream(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

Result<PageJpeg> jpeg_for_page(std::span<const std::uint8_t> bytes, std::string_view label, std::uint64_t max_pixels) {
  const JpegLayout layout = read_jpeg_layout(bytes);
  // The check decodes every scan (a progressive stream into coefficients of its full size),
  // so the frame is bounded before anything is decoded.
  if (std::uint64_t{layout.width} * layout.height > max_pixels) {
    return ConvertError::limit(std::string(label) + " is " + std::to_string(layout.width) + " x " +
                               std::to_string(layout.height) + " pixels; at most " + std::to_string(max_pixels) +
                               " are embedded");
  }
  if (layout.scans > kMaxJpegScans) {
    const std::vector<std::uint8_t> first = jpeg_first_scans(bytes, layout);
    return encoded_again(first, layout,
                         std::string(label) + " holds " + std::to_string(layout.scans) + " scans, more than the " +
                             std::to_string(kMaxJpegScans) + " read; it was decoded from its first " +
                             std::to_string(kMaxJpegScans) + " and encoded again",
                         max_pixels);
  }
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> warning, jpeg_decoder_warning(bytes));
  // A stream whose segments do not run whole to its end is never carried as its own bytes,
  // whatever the decoder says: the copy without metadata is only sure of whole streams.
  if (!warning && !layout.complete) warning = "its segments break off before the end of the image";
  if (warning) {
    return encoded_again(
        bytes, layout,
        std::string(label) + " does not decode in full (" + *warning + "); what decoded was encoded again", max_pixels);
  }
  PageJpeg out;
  out.bytes =
      layout.has_metadata ? jpeg_without_metadata(bytes) : std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  out.width = layout.width;
  out.height = layout.height;
  out.orientation = layout.orientation;
  out.kept = true;
  return out;
}

}  // namespace lq::jpeg
