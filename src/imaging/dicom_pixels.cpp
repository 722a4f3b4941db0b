// DICOM pixel decoding: JPEG 2000 frames checked against the Image Pixel attributes before
// any decoding, JPEG 2000, JPEG-LS and RLE frames decoded into our own buffers, the other
// Pixel Data decoded by the toolkit's codecs, and each frame turned into an
// 8-bit display image with our own display steps (Modality rescale, VOI window, MONOCHROME1
// inversion, palette lookup, YCbCr to RGB), then encoded as PNG.
#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmPhotometricInterpretation.h>
#include <gdcmPixelFormat.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmTransferSyntax.h>

#include <charls/charls.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg2000/jpeg2000_decode.hpp"
#include "codec/png/png_encode.hpp"
#include "imaging/dicom_convert.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kMaxJpeg2000FramePixels = 20000000;

std::span<const std::uint8_t> fragment_bytes(const gdcm::Fragment& f) {
  const gdcm::ByteValue* bv = f.GetByteValue();
  if (bv == nullptr || bv->GetPointer() == nullptr) return {};
  return {reinterpret_cast<const std::uint8_t*>(bv->GetPointer()), bv->GetLength()};
}

// A JPEG 2000 frame written as a whole JP2 file instead of a raw codestream: its jp2c box's
// codestream, which is what the frame should have held. `wrapped` tells whether it was one.
void unwrap_jp2_frame(std::vector<std::uint8_t>& data, bool& wrapped) {
  if (const std::optional<std::span<const std::uint8_t>> codestream = codec::jp2_file_codestream(data)) {
    data = std::vector<std::uint8_t>(codestream->begin(), codestream->end());
    wrapped = true;
  }
}

// The bytes of frame i of encapsulated Pixel Data: fragment i when there is one fragment per
// frame, else the fragments the Basic Offset Table assigns to it; none when neither gives it.
std::optional<std::vector<std::uint8_t>> frame_data(const gdcm::SequenceOfFragments& sf, std::uint32_t frames,
                                                    std::uint32_t i) {
  const std::size_t n = sf.GetNumberOfFragments();
  std::vector<std::uint8_t> out;
  if (n == frames) {
    const std::span<const std::uint8_t> b = fragment_bytes(sf.GetFragment(static_cast<unsigned>(i)));
    out.assign(b.begin(), b.end());
    return out;
  }
  const std::span<const std::uint8_t> table = fragment_bytes(sf.GetTable());
  const std::size_t entries = table.size() / 4;
  if (entries == 0) {
    if (i != 0 || n == 0) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
      const std::span<const std::uint8_t> b = fragment_bytes(sf.GetFragment(static_cast<unsigned>(k)));
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
  if (i >= entries) return std::nullopt;
  const std::uint64_t begin = load_u32le(table, 4 * std::uint64_t{i});
  const std::uint64_t end =
      i + 1 < entries ? load_u32le(table, 4 * (std::uint64_t{i} + 1)) : std::numeric_limits<std::uint64_t>::max();
  std::uint64_t offset = 0;
  bool any = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::span<const std::uint8_t> b = fragment_bytes(sf.GetFragment(static_cast<unsigned>(k)));
    if (offset >= begin && offset < end) {
      out.insert(out.end(), b.begin(), b.end());
      any = true;
    }
    offset += 8 + b.size();
  }
  if (!any) return std::nullopt;
  return out;
}

std::vector<double> decimal_values(const DicomObject& ds, std::uint16_t group, std::uint16_t element) {
  std::vector<double> out;
  if (!ds.has(group, element)) return out;
  Result<std::vector<std::string>> values = ds.text_values(group, element);
  if (!values.ok()) return out;
  for (const std::string& v : *values) {
    const std::string_view t = trim_unicode_white_space(v);
    double d = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ec == std::errc() && end == t.data() + t.size() && std::isfinite(d)) out.push_back(d);
  }
  return out;
}

// One palette table reduced to 8-bit entries.
Result<std::vector<std::uint8_t>> palette_table(const DicomObject& ds, std::uint16_t descriptor, std::uint16_t data,
                                                std::string_view colour, std::int64_t& first) {
  const std::string label = std::string(colour) + " Palette Color Lookup Table";
  if (!ds.has(0x0028, descriptor))
    return ConvertError::invalid("DICOM " + label + " Descriptor " + dicom_hex_tag(0x0028, descriptor) +
                                 " is missing: " + dicom_missing_element_text(0x0028, descriptor));
  Result<std::span<const std::uint8_t>> d = ds.bytes(0x0028, descriptor);
  if (!d.ok() || d->size() < 6)
    return ConvertError::invalid("DICOM " + label + " Descriptor is invalid: " + std::string(kDicomNotConvertible));
  const std::uint64_t count = load_u16le(*d, 0) == 0 ? 65536 : load_u16le(*d, 0);
  first = load_u16le(*d, 2);
  const std::uint16_t bits = load_u16le(*d, 4);
  if (!ds.has(0x0028, data))
    return ConvertError::invalid("DICOM " + label + " Data " + dicom_hex_tag(0x0028, data) +
                                 " is missing: " + dicom_missing_element_text(0x0028, data));
  Result<std::span<const std::uint8_t>> table = ds.bytes(0x0028, data);
  if (!table.ok()) return ConvertError::invalid("DICOM " + label + " Data is invalid: " + table.error().message);
  std::vector<std::uint8_t> out(count);
  if (bits <= 8 && table->size() >= count && table->size() < 2 * count) {
    std::copy_n(table->begin(), count, out.begin());
    return out;
  }
  if (table->size() < 2 * count)
    return ConvertError::invalid("DICOM " + label + " Data is shorter than its descriptor declares");
  std::uint16_t largest = 0;
  for (std::uint64_t i = 0; i < count; ++i) largest = std::max(largest, load_u16le(*table, 2 * i));
  const bool bytes_in_words = bits <= 8 && largest < 256;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint16_t w = load_u16le(*table, 2 * i);
    out[i] = static_cast<std::uint8_t>(bytes_in_words ? w : w >> 8);
  }
  return out;
}

std::uint8_t clamp_byte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// The VOI window function onto 0..255.
double apply_window(double x, double c, double w, std::string_view function) {
  // The frame's own range: its minimum c shows black and its maximum c + w white; a constant
  // frame (w 1) is uniformly black before any MONOCHROME1 inversion.
  if (function == "MINMAX") return (x - c) / w * 255.0;
  if (function == "SIGMOID") return 255.0 / (1.0 + std::exp(-4.0 * (x - c) / std::max(w, 1e-9)));
  if (function == "LINEAR_EXACT") {
    if (w <= 0) w = 1e-9;
    if (x <= c - w / 2) return 0;
    if (x > c + w / 2) return 255;
    return ((x - c) / w + 0.5) * 255.0;
  }
  if (w < 1) w = 1;
  if (x <= c - 0.5 - (w - 1) / 2) return 0;
  if (x > c - 0.5 + (w - 1) / 2) return 255;
  if (w == 1) return 255;
  return ((x - (c - 0.5)) / (w - 1) + 0.5) * 255.0;
}

// Whether a VOI window can be applied: a width of at least 1 (above 0 for LINEAR_EXACT), as
// the window attributes require. Files from some scanners write centre 0 and width 0 for "no
// window"; applied as written, that shows every pixel white.
bool usable_window(double centre, double width, std::string_view function) {
  if (!std::isfinite(centre) || !std::isfinite(width)) return false;
  return function == "LINEAR_EXACT" ? width > 0 : width >= 1;
}

// The window of a frame, or nothing when it has none or the one it has cannot be applied.
std::optional<std::pair<double, double>> frame_window(const DecodedPixelData& d, std::uint32_t index) {
  if (d.windows.empty()) return std::nullopt;
  const std::pair<double, double> window = d.windows[d.windows.size() > index ? index : 0];
  if (!usable_window(window.first, window.second, d.voi_function)) return std::nullopt;
  return window;
}

// A stored sample's value: masked to Bits Stored, sign-extended for two's complement.
std::int64_t stored_value(std::uint32_t raw, const ImagePixelAttributes& a) {
  const std::uint32_t mask = a.bits_stored >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << a.bits_stored) - 1;
  const std::uint32_t v = raw & mask;
  if (a.pixel_representation == 1 && a.bits_stored > 0 && (v >> (a.bits_stored - 1)) & 1u)
    return static_cast<std::int64_t>(v) - (std::int64_t{1} << a.bits_stored);
  return v;
}

// The JPEG 2000 frames of an image decoded by our own codec path (each frame's codestream was
// checked against the attributes before), into interleaved stored samples.
Status decode_jpeg2000_frames(const gdcm::SequenceOfFragments& sf, const ImagePixelAttributes& a,
                              std::vector<char>& samples) {
  const auto fail = [](std::string reason) {
    return ConvertError::unsupported("DICOM pixel data cannot be decoded: " + reason);
  };
  const std::uint64_t pixels = std::uint64_t{a.rows} * a.columns;
  const std::uint64_t bytes = a.bits_allocated / 8;
  const std::uint64_t frame_bytes = pixels * a.samples_per_pixel * bytes;
  samples.assign(frame_bytes * a.number_of_frames, 0);
  for (std::uint32_t i = 0; i < a.number_of_frames; ++i) {
    std::optional<std::vector<std::uint8_t>> data = frame_data(sf, a.number_of_frames, i);
    if (!data) return fail("frame " + std::to_string(i + 1) + " has no data");
    bool wrapped = false;
    unwrap_jp2_frame(*data, wrapped);
    const Result<codec::Jpeg2000Image> image = codec::decode_jpeg2000(*data);
    if (!image.ok()) return fail("frame " + std::to_string(i + 1) + ": " + image.error().message);
    const std::span<const codec::Jpeg2000Plane> planes = image->planes();
    if (planes.size() != a.samples_per_pixel) return fail("the decoded component count differs from the attributes");
    for (const codec::Jpeg2000Plane& plane : planes)
      if (plane.width != a.columns || plane.height != a.rows)
        return fail("the decoded dimensions differ from the attributes");
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data()) + frame_bytes * i;
    for (std::uint64_t p = 0; p < pixels; ++p) {
      for (std::uint32_t k = 0; k < a.samples_per_pixel; ++k) {
        const auto v = static_cast<std::uint32_t>(planes[k].samples[p]);
        std::uint8_t* at = out + (p * a.samples_per_pixel + k) * bytes;
        for (std::uint64_t b = 0; b < bytes; ++b) at[b] = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
  }
  return ok_status();
}

// One PackBits segment of an RLE frame into `out` (exactly out.size() bytes): a header n of
// 0..127 copies n + 1 literal bytes, -1..-127 repeats the next byte 1 - n times, -128 is
// nothing. Bytes past the segment's end are padding.
bool unpack_rle_segment(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t at = 0, filled = 0;
  while (filled < out.size() && at < in.size()) {
    const auto n = static_cast<std::int8_t>(in[at++]);
    if (n >= 0) {
      const std::size_t count = static_cast<std::size_t>(n) + 1;
      if (count > in.size() - at) return false;
      const std::size_t take = std::min(count, out.size() - filled);
      std::memcpy(out.data() + filled, in.data() + at, take);
      at += count;
      filled += take;
    } else if (n != -128) {
      if (at >= in.size()) return false;
      const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(1 - n), out.size() - filled);
      std::memset(out.data() + filled, in[at++], count);
      filled += count;
    }
  }
  return filled == out.size();
}

// The RLE Lossless frames (PS3.5 Annex G) into interleaved little-endian stored samples. A
// frame holds one segment per sample byte: for each sample in turn, its most significant
// byte first.
Status decode_rle_frames(const gdcm::SequenceOfFragments& sf, const ImagePixelAttributes& a,
                         std::vector<char>& samples) {
  const auto fail = [](std::string reason) {
    return ConvertError::unsupported("DICOM pixel data cannot be decoded: " + reason);
  };
  const std::uint64_t pixels = std::uint64_t{a.rows} * a.columns;
  const unsigned bytes = a.bits_allocated / 8;
  const unsigned segments = a.samples_per_pixel * bytes;
  const std::uint64_t frame_bytes = pixels * segments;
  samples.assign(frame_bytes * a.number_of_frames, 0);
  std::vector<std::uint8_t> plane(pixels);
  for (std::uint32_t i = 0; i < a.number_of_frames; ++i) {
    const std::string frame = "frame " + std::to_string(i + 1);
    std::optional<std::vector<std::uint8_t>> data = frame_data(sf, a.number_of_frames, i);
    if (!data) return fail(frame + " has no data");
    if (data->size() < 64) return fail(frame + " is shorter than its RLE header");
    if (load_u32le(*data, 0) != segments)
      return fail(frame + " has " + std::to_string(load_u32le(*data, 0)) + " RLE segments; expected " +
                  std::to_string(segments));
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data()) + frame_bytes * i;
    for (unsigned k = 0; k < segments; ++k) {
      const std::uint64_t begin = load_u32le(*data, 4 + 4 * std::uint64_t{k});
      const std::uint64_t end = k + 1 < segments ? load_u32le(*data, 8 + 4 * std::uint64_t{k}) : data->size();
      if (begin < 64 || begin > end || end > data->size()) return fail(frame + " has an invalid RLE segment offset");
      if (!unpack_rle_segment(std::span<const std::uint8_t>(*data).subspan(begin, end - begin), plane))
        return fail(frame + " RLE segment " + std::to_string(k + 1) + " is shorter than the frame");
      // Segment k is byte (bytes - 1 - k % bytes) of sample k / bytes, stored little-endian.
      const unsigned sample = k / bytes;
      const unsigned byte = bytes - 1 - k % bytes;
      const std::uint64_t stride = segments;
      std::uint8_t* dst = out + sample * bytes + byte;
      for (std::uint64_t p = 0; p < pixels; ++p) dst[p * stride] = plane[p];
    }
  }
  return ok_status();
}

// Native 1-bit samples (packed eight to a byte, the first pixel in the least significant bit,
// frames following one another without padding) as one 8-bit sample of 0 or 1 each.
Status unpack_bitmap(std::span<const std::uint8_t> value, const ImagePixelAttributes& a, std::vector<char>& samples) {
  const std::uint64_t count = std::uint64_t{a.rows} * a.columns * a.number_of_frames;
  if (value.size() < (count + 7) / 8)
    return ConvertError::unsupported("DICOM pixel data cannot be decoded: the Pixel Data holds " +
                                     std::to_string(value.size()) + " bytes; the attributes require " +
                                     std::to_string((count + 7) / 8));
  samples.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) samples[i] = static_cast<char>((value[i / 8] >> (i % 8)) & 1);
  return ok_status();
}

// Native YBR_FULL_422 samples (each pair of pixels on a row stored Y1 Y2 Cb Cr) as three
// samples per pixel, each pixel of a pair taking the pair's chroma.
Status upsample_ybr_422(std::span<const std::uint8_t> value, const ImagePixelAttributes& a,
                        std::vector<char>& samples) {
  if (a.columns % 2 != 0) return ConvertError::invalid("DICOM YBR_FULL_422 image has an odd number of columns");
  const std::uint64_t bytes = a.bits_allocated / 8;
  const std::uint64_t pairs = std::uint64_t{a.rows} * a.columns / 2 * a.number_of_frames;
  if (value.size() / (4 * bytes) < pairs)
    return ConvertError::unsupported("DICOM pixel data cannot be decoded: the Pixel Data holds " +
                                     std::to_string(value.size()) + " bytes; the attributes require " +
                                     std::to_string(pairs * 4 * bytes));
  samples.resize(pairs * 6 * bytes);
  auto* out = reinterpret_cast<std::uint8_t*>(samples.data());
  for (std::uint64_t p = 0; p < pairs; ++p) {
    const std::uint8_t* in = value.data() + p * 4 * bytes;
    std::uint8_t* dst = out + p * 6 * bytes;
    // Pixel 1: Y1 Cb Cr; pixel 2: Y2 Cb Cr.
    const std::uint8_t* order[6] = {in, in + 2 * bytes, in + 3 * bytes, in + bytes, in + 2 * bytes, in + 3 * bytes};
    for (int k = 0; k < 6; ++k) std::memcpy(dst + k * bytes, order[k], bytes);
  }
  return ok_status();
}

// A frame of float samples: rescaled and windowed like integer ones; without a window its
// finite values are stretched from their minimum to their maximum. NaN and infinities show black.
FrameImage float_frame_image(const DecodedPixelData& d, std::span<const std::uint8_t> frame, std::uint32_t index) {
  const ImagePixelAttributes& a = d.attributes;
  const std::uint64_t pixels = std::uint64_t{a.rows} * a.columns;
  const bool wide = a.bits_allocated == 64;
  const auto& [slope, intercept] = d.rescale[d.rescale.size() > index ? index : 0];
  std::vector<double> values(pixels);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (std::uint64_t i = 0; i < pixels; ++i) {
    double v = 0;
    if (wide) {
      std::memcpy(&v, frame.data() + 8 * i, 8);
    } else {
      float f = 0;
      std::memcpy(&f, frame.data() + 4 * i, 4);
      v = f;
    }
    v = slope * v + intercept;
    values[i] = v;
    if (std::isfinite(v)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  double centre = 0, width = 1;
  std::string_view function = d.voi_function;
  if (const std::optional<std::pair<double, double>> window = frame_window(d, index)) {
    std::tie(centre, width) = *window;
  } else {
    if (!(lo <= hi)) lo = hi = 0;
    centre = lo;
    width = hi > lo ? hi - lo : 1.0;
    function = "MINMAX";
  }
  const bool invert = a.photometric_interpretation == "MONOCHROME1";
  FrameImage img;
  img.width = a.columns;
  img.height = a.rows;
  img.pixels.resize(pixels);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::uint8_t y = std::isfinite(values[i]) ? clamp_byte(apply_window(values[i], centre, width, function)) : 0;
    img.pixels[i] = invert && std::isfinite(values[i]) ? static_cast<std::uint8_t>(255 - y) : y;
  }
  return img;
}

// A JPEG-LS decoder, destroyed with its scope.
struct JpeglsDecoder {
  charls_jpegls_decoder* decoder = charls_jpegls_decoder_create();
  JpeglsDecoder() = default;
  JpeglsDecoder(const JpeglsDecoder&) = delete;
  JpeglsDecoder& operator=(const JpeglsDecoder&) = delete;
  ~JpeglsDecoder() { charls_jpegls_decoder_destroy(decoder); }
};

// The JPEG-LS frames of an image, each checked against the attributes from its header and
// then decoded into a buffer of ours, into interleaved little-endian stored samples. (The
// toolkit's JPEG-LS path kept its copy of every frame it failed to decode, so damaged
// frames never go there.) The decoded size is the attributes' size, bounded before.
Status decode_jpegls_frames(const gdcm::SequenceOfFragments& sf, const ImagePixelAttributes& a,
                            std::vector<char>& samples) {
  const auto fail = [](std::string reason) {
    return ConvertError::unsupported("DICOM pixel data cannot be decoded: " + reason);
  };
  using charls::jpegls_errc;
  const std::uint64_t pixels = std::uint64_t{a.rows} * a.columns;
  const unsigned bytes = a.bits_allocated / 8;
  const std::uint64_t frame_bytes = pixels * a.samples_per_pixel * bytes;
  samples.assign(frame_bytes * a.number_of_frames, 0);
  for (std::uint32_t i = 0; i < a.number_of_frames; ++i) {
    const std::string frame = "frame " + std::to_string(i + 1);
    std::optional<std::vector<std::uint8_t>> data = frame_data(sf, a.number_of_frames, i);
    if (!data) return fail(frame + " has no data");
    if (data->size() < 2 || (*data)[0] != 0xFF || (*data)[1] != 0xD8)
      return fail(frame + " is not a JPEG-LS codestream");
    JpeglsDecoder d;
    if (d.decoder == nullptr) return fail("the JPEG-LS decoder could not be created");
    charls_frame_info info{};
    charls_interleave_mode interleave = charls::interleave_mode::none;
    if (charls_jpegls_decoder_set_source_buffer(d.decoder, data->data(), data->size()) != jpegls_errc::success ||
        charls_jpegls_decoder_read_header(d.decoder) != jpegls_errc::success ||
        charls_jpegls_decoder_get_frame_info(d.decoder, &info) != jpegls_errc::success ||
        charls_jpegls_decoder_get_interleave_mode(d.decoder, &interleave) != jpegls_errc::success)
      return fail(frame + " has no valid JPEG-LS header");
    if (info.width != a.columns || info.height != a.rows)
      return fail(frame + " dimensions " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                  " do not match declared " + std::to_string(a.columns) + "x" + std::to_string(a.rows));
    if (info.component_count < 0 || static_cast<std::uint32_t>(info.component_count) != a.samples_per_pixel)
      return fail(frame + " has " + std::to_string(info.component_count) + " JPEG-LS components; expected " +
                  std::to_string(a.samples_per_pixel));
    if (info.bits_per_sample < 2 || info.bits_per_sample > static_cast<std::int32_t>(a.bits_allocated))
      return fail(frame + " has " + std::to_string(info.bits_per_sample) + "-bit JPEG-LS samples in " +
                  std::to_string(a.bits_allocated) + " allocated bits");
    const unsigned coded = info.bits_per_sample <= 8 ? 1 : 2;
    std::size_t size = 0;
    if (charls_jpegls_decoder_get_destination_size(d.decoder, 0, &size) != jpegls_errc::success ||
        size != pixels * a.samples_per_pixel * coded)
      return fail(frame + " does not decode to the declared size");
    std::vector<std::uint8_t> decoded(size);
    const jpegls_errc decoded_status = charls_jpegls_decoder_decode_to_buffer(d.decoder, decoded.data(), size, 0);
    if (decoded_status == jpegls_errc::source_buffer_too_small) return fail(frame + " JPEG-LS data is cut short");
    if (decoded_status != jpegls_errc::success) return fail(frame + " JPEG-LS data is damaged");
    // Without interleaving the components come one plane after another; by line or by
    // sample, the decoder gives them pixel by pixel.
    const bool planes = interleave == charls::interleave_mode::none && a.samples_per_pixel > 1;
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data()) + frame_bytes * i;
    for (std::uint64_t p = 0; p < pixels; ++p) {
      for (std::uint32_t k = 0; k < a.samples_per_pixel; ++k) {
        const std::uint64_t at = planes ? k * pixels + p : p * a.samples_per_pixel + k;
        const std::uint32_t v = coded == 1 ? decoded[at] : load_u16le(decoded, 2 * at);
        std::uint8_t* dst = out + (p * a.samples_per_pixel + k) * bytes;
        dst[0] = static_cast<std::uint8_t>(v);
        if (bytes == 2) dst[1] = static_cast<std::uint8_t>(v >> 8);
      }
    }
  }
  return ok_status();
}

}  // namespace

Status check_jpeg2000_frames(const DicomObject& ds, ImagePixelAttributes& a, std::vector<std::string>& notes) {
  const gdcm::DataElement* pixels = ds.element(0x7FE0, 0x0010);
  const gdcm::SequenceOfFragments* sf = pixels != nullptr ? pixels->GetSequenceOfFragments() : nullptr;
  bool wrapped = false, mismatched = false, unsigned_patterns = false;
  for (std::uint32_t i = 1; i <= a.number_of_frames; ++i) {
    std::optional<std::vector<std::uint8_t>> data;
    if (sf != nullptr) data = frame_data(*sf, a.number_of_frames, i - 1);
    if (!data)
      return ConvertError::invalid("DICOM JPEG 2000 frame " + std::to_string(i) +
                                   " could not be assembled from its fragments");
    unwrap_jp2_frame(*data, wrapped);
    LQ_ASSIGN_OR_RETURN(codec::Jpeg2000Header header, codec::read_jpeg2000_main_header(*data));
    const std::uint64_t p = std::uint64_t{header.width} * header.height;
    if (p > kMaxJpeg2000FramePixels)
      return ConvertError::limit("DICOM JPEG 2000 frame contains " + std::to_string(p) +
                                 " pixels; maximum is 20000000");
    if (header.width != a.columns || header.height != a.rows)
      return ConvertError::invalid("DICOM JPEG 2000 frame " + std::to_string(i) + " dimensions " +
                                   std::to_string(header.width) + "x" + std::to_string(header.height) +
                                   " do not match declared " + std::to_string(a.columns) + "x" +
                                   std::to_string(a.rows));
    if (header.components.size() != a.samples_per_pixel)
      return ConvertError::invalid("DICOM JPEG 2000 frame " + std::to_string(i) + " has " +
                                   std::to_string(header.components.size()) + " codestream components; expected " +
                                   std::to_string(a.samples_per_pixel));
    for (const codec::Jpeg2000Component& c : header.components) {
      if (c.width != a.columns || c.height != a.rows)
        return ConvertError::unsupported("subsampled DICOM JPEG 2000 components are not supported");
      // Encoders commonly write the allocated depth as the codestream precision (12 bits stored in
      // a 16-bit codestream); samples of that precision still fit the allocated bits. A
      // codestream of another precision or signedness that still fits them is decoded as it
      // says: its samples are what the encoder wrote.
      if (c.precision > a.bits_allocated)
        return ConvertError::invalid(
            "DICOM JPEG 2000 component precision or signedness does not match Image Pixel attributes");
      // A signed data set whose codestream says unsigned at the precision of Bits Stored holds
      // the two's-complement patterns as unsigned samples (encoders fed the stored bits): read
      // them as two's complement at Bits Stored, as the data set declares.
      if (!c.is_signed && a.pixel_representation == 1 && c.precision == a.bits_stored) {
        unsigned_patterns = true;
      } else if (c.precision < a.bits_stored || c.is_signed != (a.pixel_representation == 1)) {
        mismatched = true;
        a.bits_stored = c.precision;
        a.high_bit = static_cast<std::uint16_t>(c.precision - 1);
        a.pixel_representation = c.is_signed ? 1 : 0;
      }
    }
  }
  if (wrapped)
    notes.emplace_back(
        "DICOM JPEG 2000 frames hold whole JP2 files instead of raw codestreams; their codestreams "
        "were read");
  if (mismatched)
    notes.emplace_back(
        "DICOM JPEG 2000 codestream precision or signedness differs from Bits Stored or Pixel "
        "Representation; the frames were decoded as the codestream declares");
  if (unsigned_patterns)
    notes.emplace_back(
        "DICOM JPEG 2000 codestream precision or signedness differs from Bits Stored or Pixel "
        "Representation; its unsigned samples were read as two's complement at Bits Stored");
  return ok_status();
}

namespace {

ConvertError pixel_data_failure(std::string reason) {
  return ConvertError::unsupported("DICOM pixel data cannot be decoded: " + reason);
}

// PALETTE COLOR: the red, green and blue lookup tables.
Status read_palette_tables(const DicomObject& ds, const ImagePixelAttributes& a, DecodedPixelData& out) {
  if (a.photometric_interpretation != "PALETTE COLOR") return ok_status();
  static constexpr std::string_view kColours[3] = {"Red", "Green", "Blue"};
  for (int k = 0; k < 3; ++k) {
    std::int64_t first = 0;
    LQ_ASSIGN_OR_RETURN(out.palette[k], palette_table(ds, static_cast<std::uint16_t>(0x1101 + k),
                                                      static_cast<std::uint16_t>(0x1201 + k), kColours[k], first));
    if (k == 0) out.palette_first = first;
  }
  return ok_status();
}

// Float or Double Float Pixel Data: native little-endian IEEE samples, copied as they are.
Status copy_float_samples(const DicomObject& ds, const ImagePixelAttributes& a, DecodedPixelData& out) {
  const gdcm::DataElement* floats = ds.element(0x7FE0, a.bits_allocated == 32 ? 0x0008 : 0x0009);
  const gdcm::ByteValue* bv = floats != nullptr ? floats->GetByteValue() : nullptr;
  const std::uint64_t expected = std::uint64_t{a.rows} * a.columns * a.number_of_frames * (a.bits_allocated / 8);
  const std::uint64_t held =
      bv == nullptr || bv->GetPointer() == nullptr ? 0 : static_cast<std::uint64_t>(bv->GetLength());
  if (held < expected)
    return pixel_data_failure("the float Pixel Data holds " + std::to_string(held) + " bytes; the attributes require " +
                              std::to_string(expected));
  out.samples.assign(bv->GetPointer(), bv->GetPointer() + expected);
  out.photometric = a.photometric_interpretation;
  return ok_status();
}

// Native 1-bit samples unpacked to bytes, or native YBR_FULL_422 samples upsampled to
// YBR_FULL.
Status unpack_native_samples(const gdcm::DataElement& pixels, const ImagePixelAttributes& a, DecodedPixelData& out) {
  const gdcm::ByteValue* bv = pixels.GetByteValue();
  const std::span<const std::uint8_t> value =
      bv == nullptr || bv->GetPointer() == nullptr
          ? std::span<const std::uint8_t>()
          : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bv->GetPointer()), bv->GetLength());
  if (a.bits_allocated == 1) {
    LQ_TRY(unpack_bitmap(value, a, out.samples));
    out.attributes.bits_allocated = 8;
    out.photometric = a.photometric_interpretation;
  } else {
    LQ_TRY(upsample_ybr_422(value, a, out.samples));
    out.photometric = "YBR_FULL";
    out.attributes.photometric_interpretation = "YBR_FULL";
  }
  out.planar_configuration = 0;
  return ok_status();
}

// Every other transfer syntax through the toolkit's codecs, whose exceptions become the
// failure here.
Status decode_with_toolkit(const gdcm::DataElement& pixels, const ImagePixelAttributes& a,
                           const gdcm::TransferSyntax& ts, DecodedPixelData& out) {
  try {
    gdcm::Image image;
    image.SetNumberOfDimensions(a.number_of_frames > 1 ? 3 : 2);
    image.SetDimension(0, a.columns);
    image.SetDimension(1, a.rows);
    if (a.number_of_frames > 1) image.SetDimension(2, a.number_of_frames);
    image.SetPixelFormat(
        gdcm::PixelFormat(a.samples_per_pixel, a.bits_allocated, a.bits_stored, a.high_bit, a.pixel_representation));
    const gdcm::PhotometricInterpretation::PIType pi =
        gdcm::PhotometricInterpretation::GetPIType(a.photometric_interpretation.c_str());
    image.SetPhotometricInterpretation(pi);
    if (a.samples_per_pixel == 3) image.SetPlanarConfiguration(a.planar_configuration);
    image.SetTransferSyntax(ts);
    const std::uint64_t expected =
        std::uint64_t{a.rows} * a.columns * a.number_of_frames * a.samples_per_pixel * (a.bits_allocated / 8);
    // Native Pixel Data shorter than its attributes declare (a file cut short, or a writer
    // that counted wrongly) is drawn as far as it goes, the rest padded with zeros.
    gdcm::DataElement padded;
    const gdcm::DataElement* value = &pixels;
    if (!ts.IsEncapsulated()) {
      const gdcm::ByteValue* bv = pixels.GetByteValue();
      const std::uint64_t held =
          bv == nullptr || bv->GetPointer() == nullptr ? 0 : static_cast<std::uint64_t>(bv->GetLength());
      if (held == 0)
        return pixel_data_failure("the Pixel Data holds 0 bytes; the attributes require " + std::to_string(expected));
      if (held < expected) {
        std::vector<char> bytes(static_cast<std::size_t>(expected), 0);
        std::copy_n(bv->GetPointer(), static_cast<std::size_t>(held), bytes.begin());
        padded = pixels;
        padded.SetByteValue(bytes.data(), static_cast<gdcm::VL::Type>(bytes.size()));
        value = &padded;
        out.notes.push_back("DICOM Pixel Data holds " + std::to_string(held) + " bytes; the attributes require " +
                            std::to_string(expected) + "; the missing samples are drawn as 0");
      }
    }
    image.SetDataElement(*value);
    const unsigned long length = image.GetBufferLength();
    if (length != expected) return pixel_data_failure("the decoder's buffer does not match the declared attributes");
    out.samples.resize(length);
    if (!image.GetBuffer(out.samples.data())) return pixel_data_failure("the codec could not decode the frames");
    out.photometric = image.GetPhotometricInterpretation().GetString() != nullptr
                          ? std::string(trim_unicode_white_space(image.GetPhotometricInterpretation().GetString()))
                          : a.photometric_interpretation;
    out.planar_configuration =
        a.samples_per_pixel == 3 ? static_cast<std::uint16_t>(image.GetPlanarConfiguration()) : 0;
    // A codec that decodes into interleaved RGB leaves the planar flag as it was declared.
    if (ts.IsEncapsulated()) out.planar_configuration = 0;
    return ok_status();
  } catch (const std::exception& e) {
    return pixel_data_failure(e.what());
  } catch (...) {
    return pixel_data_failure("the codec failed");
  }
}

// The samples of (integer) Pixel Data, by the decoder its transfer syntax and depth call for.
Status decode_pixel_samples(const gdcm::DataElement& pixels, const ImagePixelAttributes& a,
                            const gdcm::TransferSyntax& ts, DecodedPixelData& out) {
  if (ts == gdcm::TransferSyntax::JPEG2000Lossless || ts == gdcm::TransferSyntax::JPEG2000) {
    LQ_TRY(decode_jpeg2000_frames(*pixels.GetSequenceOfFragments(), a, out.samples));
    // The decoder undoes the codestream's reversible or irreversible colour transform.
    const bool transformed = a.photometric_interpretation == "YBR_RCT" || a.photometric_interpretation == "YBR_ICT";
    out.photometric = transformed ? "RGB" : a.photometric_interpretation;
    out.planar_configuration = 0;
  } else if (!ts.IsEncapsulated() && (a.bits_allocated == 1 || a.photometric_interpretation == "YBR_FULL_422")) {
    LQ_TRY(unpack_native_samples(pixels, a, out));
  } else if (a.bits_allocated == 1) {
    return pixel_data_failure("1-bit samples are read from native Pixel Data only");
  } else if (ts == gdcm::TransferSyntax::JPEGLSLossless || ts == gdcm::TransferSyntax::JPEGLSNearLossless) {
    LQ_TRY(decode_jpegls_frames(*pixels.GetSequenceOfFragments(), a, out.samples));
    out.photometric = a.photometric_interpretation;
    out.planar_configuration = 0;
  } else if (ts == gdcm::TransferSyntax::RLELossless &&
             (a.bits_allocated == 8 || a.bits_allocated == 16 || a.bits_allocated == 32)) {
    LQ_TRY(decode_rle_frames(*pixels.GetSequenceOfFragments(), a, out.samples));
    out.photometric = a.photometric_interpretation;
    out.planar_configuration = 0;
  } else {
    return decode_with_toolkit(pixels, a, ts, out);
  }
  return ok_status();
}

// The display attributes: Modality rescales (one per frame or one for all), VOI windows and
// the VOI LUT function.
void read_display_attributes(const DicomObject& ds, DecodedPixelData& out) {
  const std::vector<double> slopes = decimal_values(ds, 0x0028, 0x1053);
  const std::vector<double> intercepts = decimal_values(ds, 0x0028, 0x1052);
  const std::size_t pairs = std::max(slopes.size(), intercepts.size());
  for (std::size_t i = 0; i < std::max<std::size_t>(pairs, 1); ++i)
    out.rescale.emplace_back(i < slopes.size() ? slopes[i] : 1.0, i < intercepts.size() ? intercepts[i] : 0.0);
  const std::vector<double> centres = decimal_values(ds, 0x0028, 0x1050);
  const std::vector<double> widths = decimal_values(ds, 0x0028, 0x1051);
  for (std::size_t i = 0; i < std::min(centres.size(), widths.size()); ++i)
    out.windows.emplace_back(centres[i], widths[i]);
  if (ds.has(0x0028, 0x1056)) {
    Result<std::string> f = ds.text(0x0028, 0x1056);
    if (f.ok()) out.voi_function = std::string(trim_unicode_white_space(*f));
  }
  for (const auto& [centre, width] : out.windows) {
    if (usable_window(centre, width, out.voi_function)) continue;
    out.notes.push_back("DICOM VOI window (center " + format_shortest_decimal(centre) + ", width " +
                        format_shortest_decimal(width) +
                        ") has a width below 1 and was ignored; the frame is shown from its minimum to its maximum");
    break;
  }
}

}  // namespace

Result<DecodedPixelData> decode_dicom_pixel_data(const DicomObject& ds, const ImagePixelAttributes& a,
                                                 std::string_view transfer_syntax_uid) {
  DecodedPixelData out;
  out.attributes = a;
  LQ_TRY(read_palette_tables(ds, a, out));
  if (a.float_samples) LQ_TRY(copy_float_samples(ds, a, out));
  const gdcm::DataElement* pixels = ds.element(0x7FE0, 0x0010);
  if (pixels == nullptr && !a.float_samples) return pixel_data_failure("the data set has no Pixel Data");
  const gdcm::TransferSyntax ts = gdcm::TransferSyntax::GetTSType(std::string(transfer_syntax_uid).c_str());
  if (ts == gdcm::TransferSyntax::TS_END) return pixel_data_failure("the transfer syntax has no decoder");
  if (a.float_samples) {
    if (ts.IsEncapsulated()) return pixel_data_failure("float pixel data is never encapsulated");
  } else if (ts.IsEncapsulated() && pixels->GetSequenceOfFragments() == nullptr)
    return pixel_data_failure("the Pixel Data of a compressed transfer syntax is not encapsulated");
  // Float samples were read above.
  if (!a.float_samples) LQ_TRY(decode_pixel_samples(*pixels, a, ts, out));
  read_display_attributes(ds, out);
  return out;
}

Result<FrameImage> dicom_frame_image(const DecodedPixelData& d, std::uint32_t index) {
  const ImagePixelAttributes& a = d.attributes;
  const std::uint64_t pixels = std::uint64_t{a.rows} * a.columns;
  const std::uint64_t bytes_per_sample = a.bits_allocated / 8;
  const std::uint64_t frame_bytes = pixels * a.samples_per_pixel * bytes_per_sample;
  if (frame_bytes * (std::uint64_t{index} + 1) > d.samples.size())
    return ConvertError::invalid("DICOM frame " + std::to_string(index + 1) +
                                 " cannot be converted to an image: the decoded data is shorter than the frame");
  const std::span<const std::uint8_t> frame(
      reinterpret_cast<const std::uint8_t*>(d.samples.data()) + frame_bytes * index, frame_bytes);
  const auto raw = [&](std::uint64_t i) -> std::uint32_t {
    if (bytes_per_sample == 1) return frame[i];
    return bytes_per_sample == 2 ? load_u16le(frame, 2 * i) : load_u32le(frame, 4 * i);
  };
  FrameImage img;
  img.width = a.columns;
  img.height = a.rows;
  if (a.samples_per_pixel == 1 && a.photometric_interpretation == "PALETTE COLOR") {
    img.channels = 3;
    img.pixels.resize(pixels * 3);
    const std::int64_t n = static_cast<std::int64_t>(d.palette[0].size());
    for (std::uint64_t i = 0; i < pixels; ++i) {
      const std::int64_t v = stored_value(raw(i), a) - d.palette_first;
      for (int k = 0; k < 3; ++k) {
        const std::vector<std::uint8_t>& t = d.palette[k];
        const std::int64_t at = std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(t.size()) - 1);
        img.pixels[3 * i + k] = t.empty() ? 0 : t[static_cast<std::size_t>(at)];
      }
      (void)n;
    }
    return img;
  }
  if (a.float_samples) return float_frame_image(d, frame, index);
  if (a.samples_per_pixel == 1) {
    // Named copies, not a structured binding: the lambda below captures them.
    const auto& rescale = d.rescale[d.rescale.size() > index ? index : 0];
    const double slope = rescale.first, intercept = rescale.second;
    double centre = 0, width = 1;
    const std::optional<std::pair<double, double>> window = frame_window(d, index);
    if (window) {
      std::tie(centre, width) = *window;
    } else {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (std::uint64_t i = 0; i < pixels; ++i) {
        const double x = slope * static_cast<double>(stored_value(raw(i), a)) + intercept;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      if (pixels == 0) lo = hi = 0;
      centre = lo;
      width = std::max(hi - lo, 1.0);
      // A bitmap shows its 0 black and its 1 white, whatever one frame holds.
      if (a.bits_stored == 1) {
        centre = std::min(intercept, slope + intercept);
        width = std::max(std::abs(slope), 1e-9);
      }
    }
    const std::string_view function = window ? std::string_view(d.voi_function) : std::string_view("MINMAX");
    const bool invert = a.photometric_interpretation == "MONOCHROME1";
    const auto display = [&](std::uint32_t v) {
      const double x = slope * static_cast<double>(stored_value(v, a)) + intercept;
      const std::uint8_t y = clamp_byte(apply_window(x, centre, width, function));
      return invert ? static_cast<std::uint8_t>(255 - y) : y;
    };
    img.pixels.resize(pixels);
    if (a.bits_stored > 16) {
      for (std::uint64_t i = 0; i < pixels; ++i) img.pixels[i] = display(raw(i));
      return img;
    }
    // One table over every stored value (at most 65536 entries) instead of the formulas per pixel.
    const std::uint64_t levels = std::uint64_t{1} << a.bits_stored;
    std::vector<std::uint8_t> table(levels);
    const std::uint32_t mask = static_cast<std::uint32_t>(levels - 1);
    for (std::uint64_t v = 0; v < levels; ++v) table[v] = display(static_cast<std::uint32_t>(v));
    for (std::uint64_t i = 0; i < pixels; ++i) img.pixels[i] = table[raw(i) & mask];
    return img;
  }
  img.channels = 3;
  img.pixels.resize(pixels * 3);
  const bool planar = d.planar_configuration == 1;
  const double max = static_cast<double>((std::uint64_t{1} << a.bits_stored) - 1);
  const bool ybr = d.photometric == "YBR_FULL" || d.photometric == "YBR_FULL_422";
  for (std::uint64_t i = 0; i < pixels; ++i) {
    double s[3];
    for (int k = 0; k < 3; ++k) {
      const std::uint64_t at = planar ? k * pixels + i : 3 * i + k;
      const std::uint32_t v = raw(at) & static_cast<std::uint32_t>(max);  // max is below 2^32
      s[k] = bytes_per_sample == 1 && a.bits_stored == 8 ? v : v * 255.0 / max;
    }
    if (ybr) {
      const double y = s[0], cb = s[1] - 128, cr = s[2] - 128;
      s[0] = y + 1.402 * cr;
      s[1] = y - 0.344136 * cb - 0.714136 * cr;
      s[2] = y + 1.772 * cb;
    }
    for (int k = 0; k < 3; ++k) img.pixels[3 * i + k] = clamp_byte(s[k]);
  }
  return img;
}

Result<std::string> encode_frame_png(const FrameImage& image, std::uint32_t index) {
  PngPixels pixels;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.color_type = image.channels == 1 ? 0 : 2;
  pixels.samples = image.pixels;
  PngOutcome png = encode_png_fast(pixels);
  if (!png.error.empty())
    return ConvertError::invalid("DICOM frame " + std::to_string(index + 1) + " PNG encoding failed: " + png.error);
  return std::move(png.png);
}

}  // namespace lq
