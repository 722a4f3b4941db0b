// The pictures an SVG `image` element embeds: a data URI of a PNG or JPEG file, checked and
// written out again in the one form the page carries. Nothing is ever fetched or read from
// anywhere else; a reference to another file never reaches this reader (the sanitizer of
// the input path leaves it out).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

struct SvgPicture {
  std::string href;                     // "data:image/png;base64," or "data:image/jpeg;base64," and the payload
  std::uint32_t width = 0, height = 0;  // in pixels, both above 0, as shown (a JPEG turned)
  std::uint16_t orientation = 1;        // a JPEG's Exif orientation, applied by the page
  std::optional<std::string> notice;    // a JPEG that did not decode in full, encoded again
};

// The picture of an href as written, or nothing when it is not a data URI of a PNG or JPEG
// picture in Base64 whose header can be read. White space around and inside the payload
// (long Base64 texts are wrapped) is ignored; the media type is matched in any case and
// may carry parameters before ";base64". A JPEG is carried as the shared JPEG path keeps it
// (its metadata left out; encoded again when it does not decode in full); one it cannot
// read, or of more than `max_pixels`, is nothing.
std::optional<SvgPicture> read_svg_picture(std::string_view href, std::uint64_t max_pixels);

}  // namespace lq
