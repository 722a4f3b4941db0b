/*
 * Names an image's MIME type by file extension, falling back to PNG, or by leading bytes, where an
 * unknown signature gives nothing.
 */
#include "image_mime.hpp"

#include <cstring>
#include <string>

#include "ascii.hpp"
#include "path_names.hpp"

namespace lq {

namespace {

// The size test comes first, so memcmp never reads past the end and short input simply fails to
// match.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view sig) {
  return bytes.size() >= at + sig.size() && std::memcmp(bytes.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

std::string_view image_mime_from_extension(std::string_view path) {
  // A leading point starts a hidden name, not an extension.
  const std::optional<std::string_view> extension = path_extension(path);
  if (!extension) return "image/png";
  const std::string_view ext = *extension;
  if (equals_ascii_ci(ext, "jpg") || equals_ascii_ci(ext, "jpeg")) return "image/jpeg";
  if (equals_ascii_ci(ext, "gif")) return "image/gif";
  if (equals_ascii_ci(ext, "svg")) return "image/svg+xml";
  if (equals_ascii_ci(ext, "webp")) return "image/webp";
  return "image/png";
}

std::optional<std::string_view> sniff_image_mime(std::span<const std::uint8_t> b) {
  if (b.size() < 3) return std::nullopt;
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "image/jpeg";
  // From here on at least four bytes exist, which the metafile tests below index without a further
  // check.
  if (b.size() == 3) return std::nullopt;
  if (starts_with(b, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
  if (b.size() >= 12 && starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP")) return "image/webp";
  if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x00 && b[3] == 0x00) return "image/x-emf";
  if (b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A) return "image/x-wmf";
  return std::nullopt;
}

}  // namespace lq
