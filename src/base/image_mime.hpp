// Image MIME types from a file name or from leading bytes, and the pixel size a PNG or JPEG
// header gives. Pure functions; never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace lq {

// From the extension of the last path component, ASCII case folded: jpg and jpeg
// "image/jpeg", gif "image/gif", svg "image/svg+xml", webp "image/webp"; anything else,
// or no extension, "image/png".
std::string_view image_mime_from_extension(std::string_view path);

// From the signature: JPEG (FF D8 FF, even alone), PNG, GIF87a/GIF89a, RIFF....WEBP, an
// enhanced metafile (first 32-bit little-endian word 1) or a placeable Windows metafile
// (D7 CD C6 9A); nothing otherwise.
std::optional<std::string_view> sniff_image_mime(std::span<const std::uint8_t> bytes);

// The pixel size of a PNG ("image/png") or JPEG ("image/jpeg") payload, read from its
// header only; nothing for any other type or an unreadable header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> probe_image_dimensions(std::string_view bytes,
                                                                              std::string_view mime);

}  // namespace lq
