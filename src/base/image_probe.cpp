// The pixel size of a PNG or JPEG payload, read from its header through the PNG and JPEG
// decoders; no pixel data is decoded.
#include <spng.h>
#include <turbojpeg.h>

#include <limits>
#include <memory>

#include "base/image_mime.hpp"

namespace lq {
namespace {

// The PNG decoder's usual memory limit, applied to single chunks and to the chunk cache.
constexpr std::size_t kPngChunkLimit = 67108864;

using Size = std::pair<std::uint32_t, std::uint32_t>;

std::optional<Size> probe_png(std::string_view bytes) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return std::nullopt;
  if (spng_set_chunk_limits(ctx.get(), kPngChunkLimit, kPngChunkLimit) != 0) return std::nullopt;
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return std::nullopt;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return std::nullopt;
  return Size{ihdr.width, ihdr.height};
}

std::optional<Size> probe_jpeg(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return std::nullopt;
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), &tjDestroy);
  if (!handle) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // The decoder reads the markers up to the frame header; it does not modify the buffer.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colorspace) != 0) {
    return std::nullopt;
  }
  // A stream that ends before its frame header reads as tables only and reports 0 x 0; the
  // decoder refuses a frame header with a zero size, so zero means no frame was found.
  if (width <= 0 || height <= 0) return std::nullopt;
  return Size{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> probe_image_dimensions(std::string_view bytes,
                                                                              std::string_view mime) {
  if (mime == "image/png") return probe_png(bytes);
  if (mime == "image/jpeg") return probe_jpeg(bytes);
  return std::nullopt;
}

}  // namespace lq
