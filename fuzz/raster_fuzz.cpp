// Runs the raster decoders and the rectangle tracer over arbitrary bytes. The first byte
// picks the extension the decoder choice sees (none, or one of the decoder paths'), so that
// a signature-less input still reaches every reader. Every input must end in a buffer of
// exactly width x height pixels of 1 to 4 channels within the limits, traced into a page,
// or an error. A PNG's copy for a page (its metadata chunks left out) must be a PNG file of
// no metadata chunk, no longer than the input and an end chunk.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/png/png_metadata.hpp"
#include "fuzz_support.hpp"
#include "imaging/raster_luma.hpp"

namespace {

void check_png_copy(std::span<const std::uint8_t> bytes) {
  if (!lq::png::is_png_stream(bytes)) return;
  const std::vector<std::uint8_t> copy = lq::png::png_without_metadata(bytes);
  lq::fuzz::check(lq::png::is_png_stream(copy) && copy.size() <= bytes.size() + 12);
  std::size_t at = 8;
  while (at + 12 <= copy.size()) {
    const std::size_t length = std::size_t{copy[at]} << 24 | std::size_t{copy[at + 1]} << 16 |
                               std::size_t{copy[at + 2]} << 8 | std::size_t{copy[at + 3]};
    lq::fuzz::check(length <= copy.size() - at - 12);
    const std::string_view type(reinterpret_cast<const char*>(copy.data() + at + 4), 4);
    lq::fuzz::check(!lq::png::is_metadata_chunk(type));
    at += 12 + length;
  }
  lq::fuzz::check(at == copy.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kExtensions[] = {"", "png", "jpg", "bmp", "gif", "tif", "webp", "pgm", "pam"};
  const std::string_view ext = kExtensions[data[0] % std::size(kExtensions)];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  check_png_copy(bytes);
  auto decoded = lq::decode_raster_bytes(bytes, ext);
  if (!decoded.ok()) return 0;
  const lq::RasterImage& raster = decoded->raster;
  lq::fuzz::check(raster.width >= 1 && raster.height >= 1 && raster.width * raster.height <= lq::kRasterMaxPixels);
  lq::fuzz::check(raster.channels >= 1 && raster.channels <= 4);
  lq::fuzz::check(raster.pixels.size() == raster.width * raster.height * raster.channels);
  lq::fuzz::WritingSink sink;
  const std::vector<std::uint8_t> luma = lq::raster_luma(raster);
  auto page = lq::vectorize_luma(raster.width, raster.height, luma, 128);
  if (page.ok()) (void)sink.emit_page(std::move(page).value());
  return 0;
}
