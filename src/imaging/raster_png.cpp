// PNG input of the raster converter through libspng: palettes and transparency chunks are
// expanded and every depth is delivered as 8-bit RGBA, then narrowed to the channels in use.
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/decoder_faults.hpp"
#include "core/error.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

constexpr std::size_t kPngMemoryBudget = 67108864;
// The image data a picture may inflate to: four times the bytes of a picture of the pixel
// budget in 8-bit RGBA. A picture decoded reduced still inflates every row, so past this a
// few megabytes of zeros would cost a minute; the declared size bounds the work, as the
// decoder reads no row past the last.
constexpr std::uint64_t kPngInflateBudget = 4 * kRasterMaxPixels * 4;

// The bytes the image data of a picture of this header inflates to: a filter byte and the
// packed samples for each row. An interlaced picture's passes hold the same samples in
// fewer than twice as many rows, each with its filter byte and at most a byte of padding.
std::uint64_t png_inflated_bytes(const spng_ihdr& ihdr) {
  static constexpr std::uint8_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  const std::uint64_t channels = ihdr.color_type < std::size(kChannels) ? kChannels[ihdr.color_type] : 4;
  const std::uint64_t row = (std::uint64_t{ihdr.width} * channels * ihdr.bit_depth + 7) / 8 + 1;
  const std::uint64_t passes_extra = ihdr.interlace_method == 0 ? 0 : std::uint64_t{ihdr.height} * 4;
  return std::uint64_t{ihdr.height} * row + passes_extra;
}

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// The stored gamma of the picture applied to its colour samples (RGBA8, before the channels
// are narrowed), as a viewer draws them on an sRGB display: each sample is taken back to its
// light intensity by the file's gamma and written with the sRGB curve. A gAMA of 1/2.2
// (45455) changes nothing; 1.0 (100000, linear samples) lifts a grey of 128 to 188. An sRGB
// chunk or colour profile, which take precedence over gAMA, leaves the samples as they are,
// as does a gamma of 0.
void apply_png_gamma(spng_ctx* ctx, RasterImage& image) {
  std::uint8_t intent = 0;
  spng_iccp iccp{};
  if (spng_get_srgb(ctx, &intent) == 0 || spng_get_iccp(ctx, &iccp) == 0) return;
  std::uint32_t gama = 0;
  if (spng_get_gama_int(ctx, &gama) != 0 || gama == 0) return;
  const double file_gamma = gama / 100000.0;
  if (std::fabs(file_gamma * 2.2 - 1.0) < 0.01) return;
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double light = std::pow(static_cast<double>(i) / 255.0, 1.0 / file_gamma);
    const double srgb = light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
    table[i] = static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(srgb, 0.0, 1.0)));
  }
  for (std::size_t at = 0; at + 4 <= image.pixels.size(); at += 4) {
    for (std::size_t c = 0; c < 3; ++c) image.pixels[at + c] = table[image.pixels[at + c]];
  }
}

Result<DecodedRaster> decode_png_reduced(spng_ctx* ctx, const spng_ihdr& ihdr, std::uint64_t factor) {
  if (int rc = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
      rc != 0) {
    return ConvertError::invalid(std::string("PNG frame error: ") + png_fault_text(rc));
  }
  RasterRowReducer reducer(ihdr.width, ihdr.height, 4, factor);
  std::vector<std::uint8_t> row(std::size_t{ihdr.width} * 4);
  // An interlaced picture gives its rows in seven passes; the last (every other row, whole)
  // is the one averaged, the rows of the others are decoded and passed over.
  constexpr int kLastPass = 6;
  for (;;) {
    spng_row_info info{};
    if (const int rc = spng_get_row_info(ctx, &info); rc != 0) {
      if (rc == SPNG_EOI) break;
      return ConvertError::invalid(std::string("PNG frame error: ") + png_fault_text(rc));
    }
    const int rc = spng_decode_row(ctx, row.data(), row.size());
    if (rc != 0 && rc != SPNG_EOI) return ConvertError::invalid(std::string("PNG frame error: ") + png_fault_text(rc));
    if (ihdr.interlace_method == 0 || info.pass == kLastPass) reducer.add_row_at(info.row_num, row.data());
    if (rc == SPNG_EOI) break;
  }
  DecodedRaster out;
  out.raster = reducer.finish();
  apply_png_gamma(ctx, out.raster);
  out.warnings.push_back(raster_reduced_notice("PNG", ihdr.width, ihdr.height, out.raster.width, out.raster.height));
  compact_raster_channels(out.raster);
  return out;
}

}  // namespace

bool png_shows_as_decoded(std::span<const std::uint8_t> bytes) {
  // The chunks before the image data: no animation (which a browser would play) and no
  // colour profile, chromaticities or gamma other than sRGB's, which a browser applies and
  // the decoder does not.
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                 std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (type == "IDAT") return true;
    if (type == "acTL" || type == "iCCP" || type == "cHRM" || type == "cICP") return false;
    if (type == "gAMA") {
      if (length != 4) return false;
      const std::uint32_t gamma = std::uint32_t{bytes[at + 8]} << 24 | std::uint32_t{bytes[at + 9]} << 16 |
                                  std::uint32_t{bytes[at + 10]} << 8 | std::uint32_t{bytes[at + 11]};
      if (gamma != 45454 && gamma != 45455) return false;  // 1 / 2.2
    }
    if (length > bytes.size() - at - 12) return false;
    at += 12 + std::size_t{length};
  }
  return false;
}

Result<DecodedRaster> decode_png(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return ConvertError::invalid("PNG error: out of memory");
  // The chunk limits bound what the decoder keeps of ancillary and compressed data.
  spng_set_chunk_limits(ctx.get(), kPngMemoryBudget, kPngMemoryBudget);
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()); rc != 0) {
    return ConvertError::invalid(std::string("PNG error: ") + png_fault_text(rc));
  }
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr); rc != 0) {
    return ConvertError::invalid(std::string("PNG error: ") + png_fault_text(rc));
  }
  if (const std::uint64_t inflated = png_inflated_bytes(ihdr); inflated > kPngInflateBudget) {
    return ConvertError::limit("PNG image of " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                               " pixels inflates to " + std::to_string(inflated) + " bytes, over the " +
                               std::to_string(kPngInflateBudget) + "-byte budget of a picture's image data");
  }
  // A picture over the pixel budget is decoded row by row and reduced as its rows arrive; the
  // side limit still refuses.
  if (ihdr.width > 0 && ihdr.height > 0 && ihdr.width <= kRasterMaxSide && ihdr.height <= kRasterMaxSide) {
    const std::uint64_t factor = raster_reduction_factor(ihdr.width, ihdr.height);
    if (factor > 1) return decode_png_reduced(ctx.get(), ihdr, factor);
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_raster_dimensions(ihdr.width, ihdr.height));
  std::size_t frame_size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &frame_size); rc != 0) {
    return ConvertError::invalid(std::string("PNG error: ") + png_fault_text(rc));
  }
  if (frame_size / 4 > pixels) return ConvertError::limit("PNG output buffer exceeds the supported pixel limit");
  DecodedRaster out;
  out.raster.width = ihdr.width;
  out.raster.height = ihdr.height;
  out.raster.channels = 4;
  out.raster.pixels.assign(pixels * 4, 0);
  std::vector<std::uint8_t>& frame = out.raster.pixels;
  if (int rc = spng_decode_image(ctx.get(), frame.data(), frame.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); rc != 0) {
    return ConvertError::invalid(std::string("PNG frame error: ") + png_fault_text(rc));
  }
  apply_png_gamma(ctx.get(), out.raster);
  compact_raster_channels(out.raster);
  return out;
}

}  // namespace lq::raster
