/*
 * Turns the data URI of an embedded picture into the href, pixel size and orientation the page
 * carries. The URI is split at its first comma: the head must reduce to one of two media types,
 * and the payload is decoded and its header probed for dimensions. A JPEG then takes its bytes and
 * size from the shared JPEG path, while a PNG keeps the probed size. A step that fails gives
 * nothing, with no reason attached.
 */
#include "svg/reader/svg_pictures.hpp"
#include "codec/png/png_metadata.hpp"

#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "svg/svg_sanitizer.hpp"

namespace lq {

namespace {

// The media type of a data URI head ("image/png;base64" and the like) as the page writes
// it, when the head names a PNG or JPEG picture in Base64.
std::optional<std::string_view> picture_type(std::string_view head) {
  const std::string lower = ascii_lower(trim_unicode_white_space(head));
  if (!lower.ends_with(";base64")) return std::nullopt;
  // The suffix test above guarantees a ';', so the cut is at the first one:
  // "image/png;name=a;base64" gives "image/png".
  const std::string_view type = std::string_view(lower).substr(0, lower.find(';'));
  // Literals are returned because `type` views `lower`, which ends with this call.
  if (type == "image/png") return "image/png";
  if (type == "image/jpeg") return "image/jpeg";
  return std::nullopt;
}

}  // namespace

std::optional<SvgPicture> read_svg_picture(std::string_view href, std::uint64_t max_pixels) {
  const std::string_view value = trim_unicode_white_space(href);
  if (!starts_with_ascii_ci(value, "data:")) return std::nullopt;
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The "data:" prefix puts the comma at 5 or later, so comma - 5 cannot wrap.
  const std::optional<std::string_view> type = picture_type(value.substr(5, comma - 5));
  if (!type) return std::nullopt;
  const std::string payload = strip_ascii_whitespace(value.substr(comma + 1));
  if (payload.empty()) return std::nullopt;
  auto decoded = decode_base64_strict(payload);
  const std::string* bytes = std::get_if<std::string>(&decoded);
  if (bytes == nullptr) return std::nullopt;
  const auto size = probe_image_dimensions(*bytes, *type);
  if (!size || size->first == 0 || size->second == 0) return std::nullopt;
  SvgPicture picture;
  if (*type == "image/jpeg") {
    Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, "SVG image", max_pixels);
    if (!kept.ok()) return std::nullopt;
    picture.href = "data:image/jpeg;base64,";
    append_base64(picture.href, kept->bytes);
    picture.width = jpeg::shown_width(*kept);
    picture.height = jpeg::shown_height(*kept);
    picture.orientation = kept->orientation;
    picture.notice = std::move(kept->notice);
    return picture;
  }
  picture.href.reserve(5 + type->size() + 8 + payload.size());
  picture.href.append("data:").append(*type).append(";base64,");
  if (png::is_png_stream({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()})) {
    // A PNG is carried without its metadata chunks.
    png::append_picture_base64(picture.href, *bytes);
  } else {
    picture.href.append(payload);
  }
  // `max_pixels` is not applied on this branch; add_image compares the product of width and height
  // with its limits itself.
  picture.width = size->first;
  picture.height = size->second;
  return picture;
}

}  // namespace lq
