/*
 * Limits how many pixels the images embedded in an SVG page may hold, reading their sizes from the
 * file headers without decoding a picture. check_embedded_image_pixels starts a running total at
 * zero and check_document walks the tags, unpacks the data URIs found in attributes and calls
 * itself for nested SVG. probe_image_extent recognises PNG, GIF, JPEG and WebP by their first
 * bytes. The total is passed by reference, so nested documents count towards the same page limit.
 */
#include "reverse/embedded_images.hpp"

#include <optional>
#include <string>
#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "svg/svg_sanitizer.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

constexpr std::string_view kDataImage = "data:image/";

// Like the two readers below, it checks no bounds; the caller must have made sure that the bytes
// it reads exist.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
std::uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t le24(std::string_view b, std::size_t at) {
  return le16(b, at) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16);
}

// Walks the marker segments until a frame header gives the size. It starts at 2, just after the
// start-of-image marker that probe_image_extent has already matched.
std::optional<ImageExtent> jpeg_extent(std::string_view b) {
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[pos]) != 0xFF) return std::nullopt;
    const unsigned marker = static_cast<unsigned char>(b[pos + 1]);
    // Extra 0xFF bytes may pad the space before a marker, so it steps one byte and looks again.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // These markers stand alone without a length field; reading one would take the next marker for
    // a length.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(b[pos + 2])) << 8) |
                               static_cast<unsigned char>(b[pos + 3]);
    // The range from C0 to CF holds the frame headers, except C4, C8 and CC, which have other uses
    // and carry no image size.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (pos + 9 > b.size()) return std::nullopt;
      // The frame header stores the height before the width, after the length and one precision
      // byte.
      const std::uint64_t h = (static_cast<std::uint64_t>(static_cast<unsigned char>(b[pos + 5])) << 8) |
                              static_cast<unsigned char>(b[pos + 6]);
      const std::uint64_t w = (static_cast<std::uint64_t>(static_cast<unsigned char>(b[pos + 7])) << 8) |
                              static_cast<unsigned char>(b[pos + 8]);
      return ImageExtent{w, h};
    }
    if (length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker, hence the extra 2: a segment at 2
    // with length 16 leads to 20. A length below 2 is rejected above as malformed.
    pos += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageExtent> webp_extent(std::string_view b) {
  // The furthest byte read below is at index 29, so this one check covers all three chunk layouts.
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  // The extended and the lossless layout store each side less one, so a stored 799 means 800; the
  // lossy layout further down stores the side itself.
  if (chunk == "VP8X") return ImageExtent{le24(b, 24) + 1ull, le24(b, 27) + 1ull};
  if (chunk == "VP8L" && static_cast<unsigned char>(b[20]) == 0x2F) {
    const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<unsigned char>(b[21])) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(b[22])) << 8) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(b[23])) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(b[24])) << 24);
    // Two 14-bit fields packed from the lowest bit up, width first.
    return ImageExtent{(bits & 0x3FFF) + 1ull, ((bits >> 14) & 0x3FFF) + 1ull};
  }
  if (chunk == "VP8 ") return ImageExtent{le16(b, 26) & 0x3FFFu, le16(b, 28) & 0x3FFFu};
  return std::nullopt;
}

// The bytes of a data URI's payload: Base64 after ";base64,", else percent-decoded.
std::optional<std::string> data_uri_bytes(std::string_view uri) {
  const std::size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view head = uri.substr(0, comma);
  const std::string_view payload = uri.substr(comma + 1);
  if (head.size() >= 7 && equals_ascii_ci(head.substr(head.size() - 7), ";base64")) {
    auto decoded = decode_base64_strict(strip_ascii_whitespace(payload));
    if (auto* bytes = std::get_if<std::string>(&decoded)) return std::move(*bytes);
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // Both digits must lie within the payload; a '%' without two hexadecimal digits is kept as it
    // stands. %3Csvg becomes <svg.
    if (payload[i] == '%' && i + 2 < payload.size() && is_ascii_hex_digit(payload[i + 1]) &&
        is_ascii_hex_digit(payload[i + 2])) {
      out += static_cast<char>(ascii_hex_value(payload[i + 1]) * 16 + ascii_hex_value(payload[i + 2]));
      i += 2;
    } else {
      out += payload[i];
    }
  }
  return out;
}

// Returns an error just for a broken limit. Malformed XML ends the walk with success, and
// attributes that cannot be read or decoded are passed over.
Status check_document(std::string_view svg, std::uint64_t depth, std::uint64_t& total) {
  xml::XmlReader reader(svg);
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return {};
    if (!event->is_tag()) continue;
    xml::XmlAttrIter it = event->tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string value = xml::attr_value_text(item->attr);
      // uri is a view into value, so value has to live as long as uri is used.
      const std::string_view uri = trim_unicode_white_space(value);
      if (!starts_with_ascii_ci(uri, kDataImage)) continue;
      std::optional<std::string> bytes = data_uri_bytes(uri);
      if (!bytes) continue;
      if (starts_with_ascii_ci(uri, "data:image/svg+xml")) {
        // Nested pictures were checked by the sanitizer to its own depth limit.
        if (depth < kMaxNestedSvgDepth) LQ_TRY(check_document(*bytes, depth + 1, total));
        continue;
      }
      const std::optional<ImageExtent> extent = probe_image_extent(*bytes);
      if (!extent) continue;
      const std::uint64_t pixels = extent->width * extent->height;  // each side below 2^32
      // Checked before the addition, so what is added to total is bounded by the limit for one
      // image. An image embedded twice counts twice.
      if (pixels > kMaxEmbeddedImagePixels) {
        return ConvertError::limit("SVG fallback embedded image of " + std::to_string(extent->width) + "x" +
                                   std::to_string(extent->height) + " pixels exceeds " +
                                   std::to_string(kMaxEmbeddedImagePixels) + " pixels");
      }
      total += pixels;
      if (total > kMaxEmbeddedImagePixelsPerPage) {
        return ConvertError::limit("SVG fallback embedded images exceed " +
                                   std::to_string(kMaxEmbeddedImagePixelsPerPage) + " pixels in all");
      }
    }
  }
}

}  // namespace

std::optional<ImageExtent> probe_image_extent(std::string_view b) {
  // The width follows the 8-byte signature and the first chunk's length and type, 4 bytes each,
  // which puts it at 16 and the height at 20.
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
    return ImageExtent{be32(b, 16), be32(b, 20)};
  }
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
    return ImageExtent{le16(b, 6), le16(b, 8)};
  }
  if (b.size() >= 3 && b.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3)) return jpeg_extent(b);
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return webp_extent(b);
  return std::nullopt;
}

Status check_embedded_image_pixels(std::string_view svg) {
  std::uint64_t total = 0;
  return check_document(svg, 0, total);
}

}  // namespace lq
