// The "jpeg2000" format: its content sniffer and its converter. A raw codestream or a JP2
// file becomes one page showing the picture as an embedded PNG at one point per pixel. The
// container header is validated and every size limit applied from it before the codec runs;
// the decoded image is checked against that header, reduced to 8-bit samples and encoded.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "codec/jpeg2000/jpeg2000_decode.hpp"
#include "codec/png/png_encode.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "imaging/imaging.hpp"

namespace lq {

namespace {

using codec::Jpeg2000ColorSpace;

// 128 MiB, applied only when the input is read from a path; the bytes entry takes whatever its
// caller has already bounded.
constexpr std::uint64_t kJpeg2000InputCap = 134217728;
// Bounding each side first keeps width times height at or below 10^10, so the 64-bit product
// cannot wrap.
constexpr std::uint64_t kJpeg2000MaxSide = 100000;
constexpr std::uint64_t kJpeg2000MaxPixels = 20000000;
// Counted in samples, not bytes: at four bytes each, 33554432 samples are the 134217728 bytes that
// the error message spells out as text.
constexpr std::uint64_t kJpeg2000MaxSamples = 33554432;
constexpr std::uint64_t kJpeg2000MaxHref = 201326592;
constexpr std::string_view kTimes = "\u00D7";

// How the codec's colour space decides the alpha channel of an unflagged image and whether
// its colour metadata goes unapplied.
struct ColorSpaceRule {
  bool gray_alpha = false;
  bool rgb_alpha = false;
  bool not_applied = false;
};

// The alpha answers matter only when no component is flagged as alpha. Other gives neither an
// alpha guess nor a warning.
ColorSpaceRule color_space_rule(Jpeg2000ColorSpace space) {
  switch (space) {
    case Jpeg2000ColorSpace::Unknown:
    case Jpeg2000ColorSpace::Unspecified: return {true, true, false};
    case Jpeg2000ColorSpace::Srgb: return {false, true, false};
    case Jpeg2000ColorSpace::Gray: return {true, false, false};
    case Jpeg2000ColorSpace::Sycc:
    case Jpeg2000ColorSpace::Eycc:
    case Jpeg2000ColorSpace::Cmyk: return {false, false, true};
    case Jpeg2000ColorSpace::Other: break;
  }
  return {false, false, false};
}

}  // namespace

// A raw codestream is known by its first two bytes, a JP2 file by its whole 12-byte signature box.
// Each length test comes before the bytes are touched, so a short or empty head answers no.
bool sniff_jpeg2000(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::uint8_t, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                                 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0x4F) return true;
  return head.size() >= kJp2Signature.size() &&
         std::memcmp(head.data(), kJp2Signature.data(), kJp2Signature.size()) == 0;
}

// Rescales to 0..255, rounding to nearest by adding half the divisor. With 12 bits the maximum is
// 4095, and sample 2048 gives (522240 + 2047) / 4095 = 128. The maximum must not be zero.
Result<std::uint8_t> scale_jpeg2000_sample(bool present, std::int32_t sample, std::uint32_t maximum) {
  if (!present) return ConvertError::invalid("JPEG 2000 decoder returned an incomplete component");
  // A negative sample wraps to a huge unsigned value, so the one comparison below refuses both
  // ends: -1 becomes 4294967295.
  const auto value = static_cast<std::uint32_t>(sample);
  if (value > maximum) return ConvertError::invalid("JPEG 2000 sample is outside its declared precision");
  return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + maximum / 2) / maximum);
}

ConvertResult convert_jpeg2000_bytes(std::span<const std::uint8_t> bytes, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(codec::Jpeg2000Header header, codec::extract_jp2_codestream(bytes));
  const std::uint64_t w = header.width, h = header.height, n = header.components.size();
  if (w < 1 || w > kJpeg2000MaxSide || h < 1 || h > kJpeg2000MaxSide)
    return ConvertError::limit("JPEG 2000 dimensions " + std::to_string(w) + std::string(kTimes) + std::to_string(h) +
                               " exceed the supported range");
  const std::uint64_t pixels = w * h;
  if (pixels > kJpeg2000MaxPixels)
    return ConvertError::limit("JPEG 2000 image contains " + std::to_string(pixels) + " pixels; maximum is 20000000");
  // This is the tighter limit from two components up: three components allow 11184810 pixels and
  // four allow 8388608, while a single component meets the pixel limit first.
  if (pixels * n > kJpeg2000MaxSamples)
    return ConvertError::limit("JPEG 2000 decoded samples need " + std::to_string(pixels * n * 4) +
                               " bytes; maximum is 134217728");

  // The decoder parses the whole input again, so its result is compared with the header before
  // anything is indexed by it.
  Result<codec::Jpeg2000Image> decoded = codec::decode_jpeg2000(bytes);
  if (!decoded.ok()) return ConvertError::invalid("JPEG 2000 decode failed: " + decoded.error().message);
  const codec::Jpeg2000Image& image = *decoded;
  const std::span<const codec::Jpeg2000Plane> planes = image.planes();
  if (planes.empty() || planes[0].width != w || planes[0].height != h)
    return ConvertError::invalid("JPEG 2000 decoder dimensions do not match the validated header");
  if (planes.size() != n)
    return ConvertError::invalid("JPEG 2000 decoder component count does not match the validated header");
  // Component 0 exists here: there is at least one plane, and as many components as planes.
  const std::uint32_t precision = header.components[0].precision;
  // The lower bound keeps the scaling divisor above zero. Requiring the full image size of every
  // component excludes subsampled ones, so one index addresses the same pixel in all planes.
  bool shared = precision >= 1 && precision <= 16;
  for (const codec::Jpeg2000Component& c : header.components)
    shared = shared && c.precision == precision && !c.is_signed && c.width == w && c.height == h;
  if (!shared)
    return ConvertError::unsupported("JPEG 2000 requires unsigned components with a shared 1\u201316-bit precision");

  std::vector<std::string> warnings;
  const ColorSpaceRule rule = color_space_rule(image.color_space());
  std::optional<std::size_t> alpha;
  const std::vector<std::size_t> flagged = codec::alpha_component_indices(image);
  if (flagged.size() > 1)
    return ConvertError::unsupported("JPEG 2000 images with multiple alpha components are unsupported");
  // A flagged component wins over the colour-space guess and adds no warning; the guesses below
  // do, since they may be wrong.
  if (flagged.size() == 1) {
    alpha = flagged[0];
  } else if (n == 2 && rule.gray_alpha) {
    alpha = 1;
    warnings.emplace_back("JPEG 2000 two-component image was interpreted as grayscale plus alpha");
  } else if (n == 4 && rule.rgb_alpha) {
    alpha = 3;
    warnings.emplace_back("JPEG 2000 four-component image was interpreted as RGB plus alpha");
  }
  std::vector<std::size_t> channels = codec::color_component_indices(image, alpha);
  if (channels.size() != 1 && channels.size() != 3)
    return ConvertError::unsupported("JPEG 2000 component count " + std::to_string(n) +
                                     " is unsupported; expected grayscale or RGB with optional alpha");
  // PNG colour types: 0 is gray, 2 RGB, 4 gray with alpha, 6 RGB with alpha. It is chosen while
  // the list still holds colour channels only.
  const std::uint8_t color_type = channels.size() == 1 ? (alpha ? 4 : 0) : (alpha ? 6 : 2);
  // PNG stores alpha after the colours, whatever its component index was. It must join the list
  // before the buffer below is sized from it.
  if (alpha) channels.push_back(*alpha);

  const std::uint32_t maximum = (std::uint32_t{1} << precision) - 1;
  PngPixels png_pixels;
  png_pixels.width = static_cast<std::uint32_t>(w);
  png_pixels.height = static_cast<std::uint32_t>(h);
  png_pixels.color_type = color_type;
  png_pixels.samples.resize(pixels * channels.size());
  std::uint8_t* out = png_pixels.samples.data();
  // Interleaves the separate planes pixel by pixel, writing exactly the number of bytes reserved
  // above.
  for (std::uint64_t i = 0; i < pixels; ++i) {
    for (std::size_t k : channels) {
      const std::span<const std::int32_t> s = planes[k].samples;
      // A plane shorter than the image yields an error rather than a read past its end.
      const bool present = i < s.size();
      LQ_ASSIGN_OR_RETURN(std::uint8_t byte, scale_jpeg2000_sample(present, present ? s[i] : 0, maximum));
      *out++ = byte;
    }
  }
  if (precision != 8)
    warnings.push_back("JPEG 2000 " + std::to_string(precision) + "-bit samples were reduced to 8-bit PNG");
  if (rule.not_applied) warnings.emplace_back("JPEG 2000 color space metadata was not applied");

  const PngOutcome png = encode_png_fast(png_pixels);
  if (!png.error.empty())
    return ConvertError::invalid(
        (png.header_failed ? "could not encode JPEG 2000 PNG header: " : "could not encode JPEG 2000 PNG data: ") +
        png.error);
  // 22 is the length of the URI prefix, and base64 turns each started group of 3 bytes into 4
  // characters: 10 bytes give 22 + 16 = 38. Computing it first refuses an oversized result before
  // the string is built.
  const std::uint64_t href_length = 22 + (png.png.size() + 2) / 3 * 4;
  if (href_length > kJpeg2000MaxHref) return ConvertError::limit("JPEG 2000 PNG data URI exceeds 201326592 bytes");
  std::string href = "data:image/png;base64,";
  href.reserve(href_length);
  append_base64(href,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.png.data()), png.png.size()));

  Page page = new_page(1, "jpeg2000", static_cast<double>(w), static_cast<double>(h));
  page.title = "JPEG 2000 image";
  page.description = "JPEG 2000 image " + std::to_string(w) + std::string(kTimes) + std::to_string(h);
  for (const std::string& warning : warnings) add_warning_str(page, warning);
  ImageNode node;
  node.id = "jpeg2000-image-1";
  node.href = std::move(href);
  node.width = static_cast<double>(w);
  node.height = static_cast<double>(h);
  node.meta.semantic_role = "jpeg2000:image";
  page.nodes.emplace_back(std::move(node));
  // The page is moved away here, and a sink failure returns at once without the warnings.
  LQ_TRY(sink.emit_page(std::move(page)));
  // Sorting brings equal warnings together, which unique needs to drop duplicates. The page
  // already holds them in the order they arose.
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

ConvertResult convert_jpeg2000(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller's limit can lower the cap but not raise it.
  LQ_ASSIGN_OR_RETURN(
      std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kJpeg2000InputCap), "JPEG 2000 input"));
  return convert_jpeg2000_bytes(bytes, sink);
}

}  // namespace lq
