// Uncompressed Windows bitmaps (and bit-field bitmaps with the standard masks) read into
// 8-bit RGB (RGBA when the fourth bytes carry alpha), behind the one bounded byte reader.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

struct Masks {
  std::uint32_t r = 0, g = 0, b = 0, a = 0;
};

std::uint64_t padded4(std::uint64_t n) { return (n + 3) / 4 * 4; }

// Scales a masked channel to 8 bits (5 and 6 bits by bit replication).
std::uint8_t channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  const std::uint32_t v = (value & mask) >> shift;
  if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
  const std::uint32_t low = bits >= 4 ? v >> (2 * bits - 8) : 0;
  return static_cast<std::uint8_t>((v << (8 - bits)) | low);
}

// The fields of the file and info headers that the decoder reads.
struct BmpHeader {
  std::uint32_t data_offset = 0;
  std::uint32_t header_size = 0;
  std::int32_t height = 0;
  std::uint16_t bpp = 0;
  std::uint32_t colors_used = 0;
  bool bitfields = false;
  std::uint64_t w = 0;
  std::uint64_t abs_height = 0;
  std::uint64_t pixels = 0;  // of the picture as decoded
  std::uint64_t factor = 1;  // the reduction to the pixel budget
};

Result<BmpHeader> read_bmp_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    return ConvertError::invalid("invalid BMP signature or header");
  }
  BmpHeader h;
  ByteCursor cur(bytes);
  cur.seek(10);
  h.data_offset = cur.u32le();
  h.header_size = cur.u32le();
  const auto width = static_cast<std::int32_t>(cur.u32le());
  h.height = static_cast<std::int32_t>(cur.u32le());
  cur.skip(2);
  h.bpp = cur.u16le();
  const std::uint32_t compression = cur.u32le();
  cur.seek(46);
  h.colors_used = cur.u32le();
  if (width <= 0 || h.height == 0) return ConvertError::invalid("invalid BMP dimensions");
  // Refused before any arithmetic on it: the palette ramp divides by 2^bpp - 1.
  if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) {
    return ConvertError::unsupported("unsupported BMP bpp: " + std::to_string(h.bpp));
  }
  // Bit fields are a layout of uncompressed pixels, not a compression.
  h.bitfields = compression == kBiBitfields && (h.bpp == 16 || h.bpp == 32);
  if (compression != kBiRgb && !h.bitfields) return ConvertError::unsupported("compressed BMP not supported");
  // Widened before the sign is dropped: a height of -2^31 has no 32-bit absolute value.
  h.abs_height = static_cast<std::uint64_t>(h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height);
  h.w = static_cast<std::uint64_t>(width);
  LQ_ASSIGN_OR_RETURN(h.factor, checked_raster_reduction(h.w, h.abs_height));
  h.pixels = ((h.w + h.factor - 1) / h.factor) * ((h.abs_height + h.factor - 1) / h.factor);
  return h;
}

// The RGB of each palette entry, three bytes each; entries past the palette's bytes are a
// grey ramp.
std::vector<std::uint8_t> bmp_palette(std::span<const std::uint8_t> bytes, const BmpHeader& h) {
  std::vector<std::uint8_t> palette;
  if (h.bpp >= 9) return palette;
  const std::uint64_t full = std::uint64_t{1} << h.bpp;
  const std::uint64_t entries = h.colors_used == 0 ? full : std::min<std::uint64_t>(h.colors_used, full);
  const std::uint64_t limit = std::min<std::uint64_t>(h.data_offset, bytes.size());
  palette.resize(entries * 3);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t at = 14 + std::uint64_t{h.header_size} + 4 * i;
    std::uint8_t* d = palette.data() + 3 * i;
    if (at + 4 <= limit) {
      d[0] = bytes[at + 2];
      d[1] = bytes[at + 1];
      d[2] = bytes[at];
    } else {
      d[0] = d[1] = d[2] = static_cast<std::uint8_t>(i * 255 / (full - 1));
    }
  }
  return palette;
}

Result<std::uint64_t> bmp_stride(std::uint16_t bpp, std::uint64_t w) {
  switch (bpp) {
    case 1: return padded4((w + 7) / 8);
    case 4: return padded4((w + 1) / 2);
    case 8: return padded4(w);
    case 16: return padded4(2 * w);
    case 24: return padded4(3 * w);
    case 32: return 4 * w;
    default: return ConvertError::unsupported("unsupported BMP bpp: " + std::to_string(bpp));
  }
}

// Channel masks: the bit-field masks after a 40-byte header or inside a V4/V5 header,
// else the standard layouts (5-5-5 for 16 bits, BGRA bytes for 32 bits).
Result<Masks> bmp_masks(std::span<const std::uint8_t> bytes, const BmpHeader& h) {
  Masks masks = h.bpp == 16 ? Masks{0x7C00, 0x03E0, 0x001F, 0} : Masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  if (h.bitfields) {
    masks.r = load_u32le(bytes, 54);
    masks.g = load_u32le(bytes, 58);
    masks.b = load_u32le(bytes, 62);
  }
  if (h.bpp == 32 && h.header_size >= 56) masks.a = load_u32le(bytes, 66);
  if (h.bitfields) {
    const bool standard16 = h.bpp == 16 && masks.b == 0x001F &&
                            ((masks.r == 0xF800 && masks.g == 0x07E0) || (masks.r == 0x7C00 && masks.g == 0x03E0));
    const bool standard32 = h.bpp == 32 && masks.r == 0x00FF0000 && masks.g == 0x0000FF00 && masks.b == 0x000000FF;
    if (!standard16 && !standard32)
      return ConvertError::unsupported("BMP bit-field masks other than the standard ones are not supported");
  }
  return masks;
}

// A plain 32-bit bitmap leaves its fourth bytes 0; they are alpha only when a header
// declares an alpha mask or some pixel sets them.
bool bmp_uses_alpha(std::span<const std::uint8_t> bytes, const BmpHeader& h, std::uint64_t end, Masks& masks) {
  if (h.bpp != 32) return false;
  if (masks.a != 0) return true;
  bool use_alpha = false;
  for (std::uint64_t at = h.data_offset + 3; at < end && !use_alpha; at += 4) use_alpha = bytes[at] != 0;
  if (use_alpha) masks.a = 0xFF000000;
  return use_alpha;
}

// The pixels of one row in the file's layout, read into RGB (RGBA with alpha); one loop per
// layout, so that the layout is chosen once a row.
struct RowDecoder {
  std::uint16_t bpp = 0;
  const std::vector<std::uint8_t>& palette;
  Masks masks;
  bool use_alpha = false;

  // An index past the palette is the grey of the index scaled to the depth.
  static void indexed(std::uint8_t* d, unsigned index, const std::uint8_t* pal, std::size_t n_palette, unsigned scale) {
    if (index < n_palette) {
      d[0] = pal[3 * index];
      d[1] = pal[3 * index + 1];
      d[2] = pal[3 * index + 2];
    } else {
      d[0] = d[1] = d[2] = static_cast<std::uint8_t>(index * scale);
    }
  }

  void decode(const std::uint8_t* row, std::uint8_t* dst, std::uint64_t w) const {
    // Copied to locals: the byte stores through `dst` may alias any member, which would
    // reload each one per pixel.
    const Masks m = masks;
    const bool alpha = use_alpha;
    const std::uint8_t* const pal = palette.data();
    const std::size_t n_palette = palette.size() / 3;
    switch (bpp) {
      case 1:
        for (std::uint64_t x = 0; x < w; ++x)
          indexed(dst + 3 * x, (row[x / 8] >> (7 - x % 8)) & 1u, pal, n_palette, 255);
        return;
      case 4:
        for (std::uint64_t x = 0; x < w; ++x) {
          const unsigned index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
          indexed(dst + 3 * x, index, pal, n_palette, 17);
        }
        return;
      case 8:
        for (std::uint64_t x = 0; x < w; ++x) indexed(dst + 3 * x, row[x], pal, n_palette, 1);
        return;
      case 16:
        for (std::uint64_t x = 0; x < w; ++x) {
          const std::uint32_t v =
              static_cast<std::uint32_t>(row[2 * x]) | (static_cast<std::uint32_t>(row[2 * x + 1]) << 8);
          std::uint8_t* d = dst + 3 * x;
          d[0] = channel(v, m.r);
          d[1] = channel(v, m.g);
          d[2] = channel(v, m.b);
        }
        return;
      case 24:
        for (std::uint64_t x = 0; x < w; ++x) {
          std::uint8_t* d = dst + 3 * x;
          d[0] = row[3 * x + 2];
          d[1] = row[3 * x + 1];
          d[2] = row[3 * x];
        }
        return;
      default: {
        const unsigned c = alpha ? 4 : 3;
        for (std::uint64_t x = 0; x < w; ++x) {
          const std::uint8_t* p = row + 4 * x;
          const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                  (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
          std::uint8_t* d = dst + c * x;
          d[0] = channel(v, m.r);
          d[1] = channel(v, m.g);
          d[2] = channel(v, m.b);
          if (alpha) d[3] = channel(v, m.a);
        }
        return;
      }
    }
  }
};

}  // namespace

Result<RasterImage> decode_bmp(std::span<const std::uint8_t> bytes) {
  LQ_ASSIGN_OR_RETURN(const BmpHeader h, read_bmp_header(bytes));
  const std::vector<std::uint8_t> palette = bmp_palette(bytes, h);
  LQ_ASSIGN_OR_RETURN(const std::uint64_t stride, bmp_stride(h.bpp, h.w));
  LQ_ASSIGN_OR_RETURN(Masks masks, bmp_masks(bytes, h));
  const auto body = checked_mul(stride, h.abs_height);
  const auto end = body ? checked_add(std::uint64_t{h.data_offset}, *body) : std::nullopt;
  if (!end || *end > bytes.size()) return ConvertError::invalid("BMP file truncated");
  const bool use_alpha = bmp_uses_alpha(bytes, h, *end, masks);

  const RowDecoder decoder{h.bpp, palette, masks, use_alpha};
  const unsigned channels = use_alpha ? 4 : 3;
  if (h.factor > 1) {
    // Over the pixel budget: each row is decoded into one buffer and averaged into the
    // reduced picture.
    RasterRowReducer reducer(h.w, h.abs_height, channels, h.factor);
    std::vector<std::uint8_t> row(h.w * channels);
    for (std::uint64_t y = 0; y < h.abs_height; ++y) {
      const std::uint64_t file_row = h.height < 0 ? y : h.abs_height - 1 - y;
      decoder.decode(bytes.data() + h.data_offset + file_row * stride, row.data(), h.w);
      reducer.add_row(row.data());
    }
    RasterImage out = reducer.finish();
    compact_raster_channels(out);
    return out;
  }
  RasterImage out;
  out.width = h.w;
  out.height = h.abs_height;
  out.channels = channels;
  out.pixels.resize(h.pixels * out.channels);
  for (std::uint64_t y = 0; y < h.abs_height; ++y) {
    const std::uint64_t file_row = h.height < 0 ? y : h.abs_height - 1 - y;
    decoder.decode(bytes.data() + h.data_offset + file_row * stride, out.pixels.data() + y * h.w * out.channels, h.w);
  }
  compact_raster_channels(out);
  return out;
}

}  // namespace lq
