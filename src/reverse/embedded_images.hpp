// The pixel budget of the pictures a page embeds, checked before the page is rendered: the
// renderer decodes every embedded PNG, GIF, JPEG or WebP picture into memory at its full
// size, so a few bytes that announce a huge picture would otherwise cost gigabytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace lq {

inline constexpr std::uint64_t kMaxEmbeddedImagePixels = 16777216;         // one picture
inline constexpr std::uint64_t kMaxEmbeddedImagePixelsPerPage = 67108864;  // all pictures of a page

// LimitExceeded "SVG fallback embedded image of {w}x{h} pixels exceeds {max} pixels" or
// "SVG fallback embedded images exceed {max} pixels in all". Pictures inside embedded SVG
// pictures count too. A picture whose size cannot be read is left to the renderer, which
// refuses it.
Status check_embedded_image_pixels(std::string_view svg);

// The pixel size that the header of a PNG, GIF, JPEG or WebP file announces, if readable.
struct ImageExtent {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};
std::optional<ImageExtent> probe_image_extent(std::string_view bytes);

}  // namespace lq
