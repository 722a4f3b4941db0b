// JPEG input of the raster converter through the turbojpeg API. The frame header is read
// by our own marker walk for its component count and precision, which pick the pixel
// format; the library converts YCbCr to RGB itself. Lossless frames of one component go to
// our own predictive decoder instead, which the 8-bit library cannot replace.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "core/error.hpp"
#include "imaging/jpeg_lossless.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

struct TjFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};

struct JpegFrame {
  unsigned precision = 0;
  unsigned components = 0;
  std::uint8_t marker = 0;  // the start-of-frame marker: C3 is the lossless process
  // An Adobe APP14 segment came first: its CMYK samples are stored inverted (255 is no ink).
  bool adobe = false;
};

// The first start-of-frame segment before the first scan, or nothing when the markers end
// or a scan starts first.
std::optional<JpegFrame> find_frame(std::span<const std::uint8_t> bytes) {
  ByteCursor cur(bytes, Endian::Big);
  if (cur.u16() != 0xFFD8) return std::nullopt;
  bool adobe = false;
  while (cur.ok() && !cur.at_end()) {
    if (cur.u8() != 0xFF) return std::nullopt;
    std::uint8_t marker = cur.u8();
    while (cur.ok() && marker == 0xFF) marker = cur.u8();
    if (!cur.ok()) return std::nullopt;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    const std::uint16_t length = cur.u16();
    if (!cur.ok() || length < 2) return std::nullopt;
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (length < 8) return std::nullopt;
      JpegFrame frame;
      frame.adobe = adobe;
      frame.marker = marker;
      frame.precision = cur.u8();
      cur.skip(4);
      frame.components = cur.u8();
      if (!cur.ok()) return std::nullopt;
      return frame;
    }
    if (marker == 0xEE && length >= 7) {
      const auto id = cur.rest().first(std::min<std::size_t>(5, cur.remaining()));
      adobe = adobe || (id.size() == 5 && std::memcmp(id.data(), "Adobe", 5) == 0);
    }
    if (!cur.skip(length - 2u)) return std::nullopt;
  }
  return std::nullopt;
}

// The orientation an Exif APP1 segment records (1, upright, when it records none), or
// nothing when the segment cannot be read.
std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> segment) {
  static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  if (segment.size() < sizeof kExif || std::memcmp(segment.data(), kExif, sizeof kExif) != 0) return 1;
  const std::span<const std::uint8_t> tiff = segment.subspan(sizeof kExif);
  if (tiff.size() < 8) return std::nullopt;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return std::nullopt;
  ByteCursor cur(tiff, little ? Endian::Little : Endian::Big);
  cur.skip(2);
  if (cur.u16() != 42) return std::nullopt;
  const std::uint32_t ifd = cur.u32();
  if (!cur.ok() || !cur.seek(ifd)) return std::nullopt;
  const std::uint16_t entries = cur.u16();
  for (std::uint16_t i = 0; i < entries && cur.ok(); ++i) {
    const std::uint16_t tag = cur.u16();
    const std::uint16_t type = cur.u16();
    const std::uint32_t count = cur.u32();
    const std::uint16_t value = cur.u16();
    cur.skip(2);
    if (!cur.ok()) return std::nullopt;
    if (tag == 0x0112) {
      if (type != 3 || count != 1) return std::nullopt;
      return value;
    }
  }
  if (!cur.ok()) return std::nullopt;
  return 1;
}

std::string tj_error(void* handle) { return tjGetErrorStr2(handle); }

ConvertError unsupported_frame(const JpegFrame& frame) {
  // Deeper gray samples of the DCT processes and other component counts: the 8-bit decoder
  // cannot read them, and a frame of another layout has no colour model to reduce.
  return ConvertError::invalid("JPEG frame of " + std::to_string(frame.components) + " components at " +
                               std::to_string(frame.precision) +
                               "-bit precision is not supported; only 8-bit gray, RGB and CMYK frames are read");
}

// Lossless gray samples are scaled from their declared precision to the full byte range,
// rounded, so a 12-bit image spans 0 to 255 as a 16-bit one does.
Result<DecodedRaster> decode_lossless_gray(std::span<const std::uint8_t> bytes) {
  LQ_ASSIGN_OR_RETURN(LosslessJpegImage image, decode_lossless_jpeg(bytes));
  if (image.samples.size() != image.width * image.height) {
    return ConvertError::invalid("16-bit JPEG output buffer size does not match its dimensions");
  }
  DecodedRaster out;
  out.raster.width = image.width;
  out.raster.height = image.height;
  out.raster.pixels.resize(image.samples.size());
  const std::uint32_t top = (1u << image.precision) - 1u;
  for (std::size_t i = 0; i < image.samples.size(); ++i) {
    out.raster.pixels[i] = static_cast<std::uint8_t>((image.samples[i] * 255u + top / 2u) / top);
  }
  if (image.precision > 8) out.warnings.emplace_back("16-bit lossless JPEG samples were reduced to 8-bit grayscale");
  return out;
}

}  // namespace

bool jpeg_shows_as_decoded(std::span<const std::uint8_t> bytes) {
  // An 8-bit Huffman-coded frame (baseline, extended or progressive) of gray or colour
  // samples, which a browser decodes as the library does: not lossless, arithmetic-coded,
  // deeper or CMYK, and not turned by an Exif orientation the decoder does not apply.
  const std::optional<JpegFrame> frame = find_frame(bytes);
  if (!frame || frame->precision != 8 || (frame->components != 1 && frame->components != 3)) return false;
  if (frame->marker != 0xC0 && frame->marker != 0xC1 && frame->marker != 0xC2) return false;
  ByteCursor cur(bytes, Endian::Big);
  cur.skip(2);
  while (cur.ok() && !cur.at_end()) {
    if (cur.u8() != 0xFF) return false;
    std::uint8_t marker = cur.u8();
    while (cur.ok() && marker == 0xFF) marker = cur.u8();
    if (!cur.ok()) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return true;  // the scans start: every header segment was seen
    const std::uint16_t length = cur.u16();
    if (!cur.ok() || length < 2 || cur.remaining() < length - 2u) return false;
    if (marker == 0xE1 && exif_orientation(cur.rest().first(length - 2u)) != std::optional<std::uint16_t>(1)) {
      return false;
    }
    cur.skip(length - 2u);
  }
  return false;
}

Result<DecodedRaster> decode_jpeg(std::span<const std::uint8_t> bytes) {
  // The library refuses the lossless process outright, so its frames are picked out first.
  if (const auto lossless = find_frame(bytes); lossless && lossless->marker == 0xC3) {
    if (lossless->components == 1 && lossless->precision >= 2 && lossless->precision <= 16) {
      return decode_lossless_gray(bytes);
    }
    return unsupported_frame(*lossless);
  }
  std::unique_ptr<void, TjFree> tj(tjInitDecompress());
  if (!tj) return ConvertError::invalid(std::string("JPEG metadata error: ") + tjGetErrorStr2(nullptr));
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  const auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj.get(), bytes.data(), size, &width, &height, &subsamp, &colorspace) != 0) {
    return ConvertError::invalid("JPEG metadata error: " + tj_error(tj.get()));
  }
  const auto frame = find_frame(bytes);
  if (!frame) return ConvertError::invalid("JPEG metadata missing");
  int pixel_format = 0;
  unsigned channels = 0;
  if (frame->components == 1 && frame->precision >= 2 && frame->precision <= 8) {
    pixel_format = TJPF_GRAY;
    channels = 1;
  } else if (frame->components == 3) {
    pixel_format = TJPF_RGB;
    channels = 3;
  } else if (frame->components == 4) {
    pixel_format = TJPF_CMYK;
    channels = 4;
  } else {
    return unsupported_frame(*frame);
  }
  // A photo over the pixel budget is decoded reduced by the decoder's own scaling (1/2, 1/4
  // or 1/8, whichever first fits) and drawn at its full size; the side limit still refuses.
  int decoded_w = width, decoded_h = height;
  std::optional<std::string> reduced;
  if (width > 0 && height > 0 && static_cast<std::uint64_t>(width) <= kRasterMaxSide &&
      static_cast<std::uint64_t>(height) <= kRasterMaxSide &&
      std::uint64_t(width) * std::uint64_t(height) > kRasterMaxPixels) {
    for (const int denominator : {2, 4, 8}) {
      const tjscalingfactor factor{1, denominator};
      const int w = TJSCALED(width, factor), h = TJSCALED(height, factor);
      if (std::uint64_t(w) * std::uint64_t(h) <= kRasterMaxPixels) {
        decoded_w = w;
        decoded_h = h;
        reduced = raster_reduced_notice("JPEG", width, height, w, h);
        break;
      }
    }
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_raster_dimensions(static_cast<std::uint64_t>(decoded_w),
                                                                          static_cast<std::uint64_t>(decoded_h)));
  DecodedRaster out;
  out.raster.width = static_cast<std::uint64_t>(decoded_w);
  out.raster.height = static_cast<std::uint64_t>(decoded_h);
  if (reduced) {
    out.raster.full_width = static_cast<std::uint64_t>(width);
    out.raster.full_height = static_cast<std::uint64_t>(height);
    out.warnings.push_back(*reduced);
  }
  out.raster.channels = channels == 4 ? 3 : channels;
  std::vector<std::uint8_t> decoded(pixels * channels);
  if (tjDecompress2(tj.get(), bytes.data(), size, decoded.data(), decoded_w, 0, decoded_h, pixel_format, 0) != 0 &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL) {
    return ConvertError::invalid("JPEG error: " + tj_error(tj.get()));
  }
  if (channels != 4) {
    out.raster.pixels = std::move(decoded);
    return out;
  }
  // Adobe files store the inks inverted; the formula takes 0 as no ink.
  out.raster.pixels.resize(pixels * 3);
  const std::uint8_t flip = frame->adobe ? 255 : 0;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = decoded.data() + 4 * i;
    std::uint8_t* d = out.raster.pixels.data() + 3 * i;
    const unsigned c = p[0] ^ flip, m = p[1] ^ flip, y = p[2] ^ flip, k = 255u - (p[3] ^ flip);
    d[0] = static_cast<std::uint8_t>((255u - c) * k / 255u);
    d[1] = static_cast<std::uint8_t>((255u - m) * k / 255u);
    d[2] = static_cast<std::uint8_t>((255u - y) * k / 255u);
  }
  out.warnings.emplace_back("CMYK JPEG pixels were approximated in RGB; embedded color profiles are not applied");
  return out;
}

}  // namespace lq::raster
