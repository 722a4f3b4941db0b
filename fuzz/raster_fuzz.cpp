// Runs the raster decoders and the rectangle tracer over arbitrary bytes. The first byte
// picks the extension the decoder choice sees (none, or one of the decoder paths'), so that
// a signature-less input still reaches every reader. Every input must end in a buffer of
// exactly width x height pixels of 1 to 4 channels within the limits, traced into a page,
// or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "imaging/raster_luma.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kExtensions[] = {"", "png", "jpg", "bmp", "gif", "tif", "webp", "pgm", "pam"};
  const std::string_view ext = kExtensions[data[0] % std::size(kExtensions)];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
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
