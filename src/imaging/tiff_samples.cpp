// Reduction of decoded TIFF samples to 8-bit PNG samples (see tiff_samples.hpp). Every
// sample position is computed with checked arithmetic against the buffer. A row whose every
// sample is known to lie inside the buffer, aligned and of the expected element type, is read
// without per-sample checks; any other row is read sample by sample through
// read_tiff_sample, which names the first fault.
#include "imaging/tiff_samples.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/byte_cursor.hpp"
#include "imaging/tiff_graded.hpp"

namespace lq::tiff {
namespace {

// Five is the channel count of CMYK with alpha. It sizes the row pointers of RowReader and the
// range arrays of float_samples_as_bytes, so both depend on it.
constexpr std::uint32_t kMaxChannels = 5;
// The number is repeated in the error text of reduce_tiff_directory.
constexpr std::uint64_t kMaxPngRawBytes = 100663296;

bool is_unsigned(TiffElement e) {
  return e == TiffElement::U8 || e == TiffElement::U16 || e == TiffElement::U32 || e == TiffElement::U64;
}

// Going through memcpy avoids reading a byte buffer through a pointer of another type.
template <class T>
T load_native(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// v x 255 / max rounded to nearest, halves up, for each unsigned element width.
inline std::uint8_t scale16(std::uint64_t v) { return static_cast<std::uint8_t>((v * 255 + 32767) / 65535); }
inline std::uint8_t scale32(std::uint64_t v) {
  return static_cast<std::uint8_t>((v * 255 + 2147483647ULL) / 4294967295ULL);
}
// A 64-bit value times 255 does not fit in 64 bits, so the product is taken in 128.
inline std::uint8_t scale64(std::uint64_t v) {
  const unsigned __int128 wide = static_cast<unsigned __int128>(v) * 255 + 9223372036854775807ULL;
  return static_cast<std::uint8_t>(wide / 18446744073709551615ULL);
}
// The mask is the largest value of the width. For 4 bits the step is 17, so 7 gives (1785 + 7) /
// 15 = 119; for 1 bit, 1 gives 255.
inline std::uint8_t scale_packed(std::uint32_t v, std::uint32_t mask) {
  return static_cast<std::uint8_t>((v * 255 + mask / 2) / mask);
}

ConvertError buffer_type_error(std::uint32_t bits, TiffElement element = TiffElement::U8) {
  const bool floating = element == TiffElement::F16 || element == TiffElement::F32 || element == TiffElement::F64;
  return ConvertError::unsupported("TIFF " + std::to_string(bits) +
                                   (floating ? "-bit floating-point" : "-bit integer") +
                                   " samples use an unsupported decoder buffer type");
}

// The unscaled value of one sample and the largest value of its width: the positions and
// faults of read_tiff_sample.
struct RawSample {
  std::uint64_t value = 0;
  std::uint64_t max = 255;
};

// The fully checked path to one sample. The checks run from offsets to type to bounds, and that
// order decides which error is reported when several apply.
Result<RawSample> read_raw_sample(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g, std::uint64_t x,
                                  std::uint64_t y, std::uint32_t c) {
  // Chunky storage has a single plane, so the channel moves the position within the row instead.
  const std::uint64_t plane = g.planes >= 2 ? c : 0;
  const auto plane_offset = checked_mul(plane, g.plane_stride);
  if (!plane_offset) return ConvertError::limit("TIFF plane offset overflowed");
  const auto row_part = checked_mul(y, g.row_stride);
  const auto row_offset = row_part ? checked_add(*plane_offset, *row_part) : std::nullopt;
  if (!row_offset) return ConvertError::limit("TIFF row offset overflowed");
  const std::uint64_t size = buffer.bytes.size();
  if (g.packed) {
    const auto bit = checked_mul(x, std::uint64_t{g.bits});
    const auto at = bit ? checked_add(*row_offset, *bit / 8) : std::nullopt;
    if (!at) return ConvertError::limit("TIFF packed sample offset overflowed");
    if (buffer.element != TiffElement::U8)
      return ConvertError::unsupported("packed TIFF samples were not decoded as 8-bit values");
    if (*at >= size) return ConvertError::invalid("TIFF sample buffer ended early");
    // The first sample sits in the high bits of its byte. With 4 bits, x = 3 starts at bit 12,
    // which is byte 1 with shift 0, the low half; x = 2 has shift 4. The shift holds for widths of
    // 1, 2 and 4, where no sample crosses a byte boundary.
    const std::uint32_t mask = (1u << g.bits) - 1;
    const std::uint32_t shift = 8 - g.bits - static_cast<std::uint32_t>(*bit % 8);
    return RawSample{(static_cast<std::uint32_t>(buffer.bytes[static_cast<std::size_t>(*at)]) >> shift) & mask, mask};
  }
  const std::uint64_t index = g.planes >= 2 ? x : x * g.channels + c;
  // The product in the line above may already have wrapped for a huge x; this test discards it in
  // that case before it is used.
  const auto element_at = (g.planes >= 2 || x <= std::numeric_limits<std::uint64_t>::max() / g.channels)
                              ? checked_mul(index, g.bytes_per_sample)
                              : std::nullopt;
  const auto at = element_at ? checked_add(*row_offset, *element_at) : std::nullopt;
  if (!at) return ConvertError::limit("TIFF sample offset overflowed");
  const std::size_t width = tiff_element_size(buffer.element);
  // Signed and floating-point elements stop here, half-precision ones included. Those with a
  // reduction of their own must be converted or graded before they reach this function.
  if (!is_unsigned(buffer.element) || width != g.bytes_per_sample) return buffer_type_error(g.bits, buffer.element);
  if (width > 1 && *row_offset % width != 0)
    return ConvertError::invalid("TIFF " + std::to_string(width * 8) + "-bit sample is misaligned");
  // Written as a subtraction, after the first comparison has ruled out a negative result, so that
  // adding the width cannot overflow.
  if (*at > size || size - *at < width) return ConvertError::invalid("TIFF sample buffer ended early");
  const std::uint8_t* p = buffer.bytes.data() + *at;
  switch (buffer.element) {
    case TiffElement::U8: return RawSample{*p, 255};
    case TiffElement::U16: return RawSample{load_native<std::uint16_t>(p), 65535};
    case TiffElement::U32: return RawSample{load_native<std::uint32_t>(p), 4294967295ULL};
    default: return RawSample{load_native<std::uint64_t>(p), std::numeric_limits<std::uint64_t>::max()};
  }
}

// The maximum identifies the width. Packed masks are at most 127, so they never collide with the
// 8-bit case and reach the default.
std::uint8_t scale_raw(const RawSample& s) {
  switch (s.max) {
    case 255: return static_cast<std::uint8_t>(s.value);
    case 65535: return scale16(s.value);
    case 4294967295ULL: return scale32(s.value);
    case std::numeric_limits<std::uint64_t>::max(): return scale64(s.value);
    default: return scale_packed(static_cast<std::uint32_t>(s.value), static_cast<std::uint32_t>(s.max));
  }
}

// Per-row access: when every sample of row y lies inside the buffer, aligned and of the
// expected type, samples are read without checks; otherwise through read_raw_sample.
class RowReader {
 public:
  // `used` is the number of leading channels read (planes checked, when planar).
  RowReader(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g, std::uint32_t width, std::uint32_t used)
      : buffer_(buffer), g_(g), min_row_(tiff_minimum_row_bytes(g, width)), used_(used) {
    const std::size_t w = tiff_element_size(buffer.element);
    // The type test is the same for every row, so it is made once; a mismatch sends every row to
    // the checked path, which returns the matching error.
    typed_ = g.packed ? buffer.element == TiffElement::U8 : is_unsigned(buffer.element) && w == g.bytes_per_sample;
  }

  // Decides for the whole row whether unchecked reads are allowed. One plane that fails turns the
  // fast path off for all of them, and reading then finds the first bad sample.
  void begin_row(std::uint64_t y) {
    y_ = y;
    fast_ = typed_;
    // Only the planes of the leading `used` channels get a pointer, so sample must not be asked
    // for a channel beyond them.
    const std::uint32_t planes = g_.planes >= 2 ? std::min(used_, kMaxChannels) : 1;
    for (std::uint32_t p = 0; p < planes && fast_; ++p) {
      const auto po = checked_mul(std::uint64_t{p}, g_.plane_stride);
      const auto ro = checked_mul(y, g_.row_stride);
      const auto off = po && ro ? checked_add(*po, *ro) : std::nullopt;
      const auto end = off ? checked_add(*off, min_row_) : std::nullopt;
      // The full minimum row must fit, not just its start, since fast_sample tests nothing. The
      // order matters too: the end is tested for overflow before it is dereferenced.
      fast_ = end && *end <= buffer_.bytes.size() && (g_.packed || *off % g_.bytes_per_sample == 0);
      if (fast_) rows_[p] = buffer_.bytes.data() + *off;
    }
  }

  Result<std::uint8_t> sample(std::uint64_t x, std::uint32_t c) const {
    if (!fast_) return read_tiff_sample(buffer_, g_, x, y_, c);
    return fast_sample(x, c);
  }
  // Gives the unscaled value of the first channel, as a colour map index needs it. The fast path
  // knows packed, 16-bit and 8-bit samples only; expand_palette refuses other widths before it
  // reads.
  Result<std::uint64_t> raw(std::uint64_t x) const {
    if (!fast_) {
      LQ_ASSIGN_OR_RETURN(const RawSample s, read_raw_sample(buffer_, g_, x, y_, 0));
      return s.value;
    }
    if (g_.packed) return packed_value(x);
    if (buffer_.element == TiffElement::U16) return std::uint64_t{load_native<std::uint16_t>(rows_[0] + x * 2)};
    return std::uint64_t{rows_[0][x]};
  }

 private:
  std::uint32_t packed_value(std::uint64_t x) const {
    const std::uint64_t bit = x * g_.bits;
    const std::uint32_t shift = 8 - g_.bits - static_cast<std::uint32_t>(bit % 8);
    return (static_cast<std::uint32_t>(rows_[0][bit / 8]) >> shift) & ((1u << g_.bits) - 1);
  }
  std::uint8_t fast_sample(std::uint64_t x, std::uint32_t c) const {
    if (g_.packed) return scale_packed(packed_value(x), (1u << g_.bits) - 1);
    const std::uint8_t* row = rows_[g_.planes >= 2 ? c : 0];
    // Chunky channels interleave: with 3 channels, x = 2 and c = 1 is element 7. In a plane the
    // column alone is the index.
    const std::uint64_t i = g_.planes >= 2 ? x : x * g_.channels + c;
    switch (buffer_.element) {
      case TiffElement::U8: return row[i];
      case TiffElement::U16: return scale16(load_native<std::uint16_t>(row + i * 2));
      case TiffElement::U32: return scale32(load_native<std::uint32_t>(row + i * 4));
      default: return scale64(load_native<std::uint64_t>(row + i * 8));
    }
  }

  const TiffSampleBuffer& buffer_;
  const TiffSampleGeometry& g_;
  std::uint64_t y_ = 0;
  std::uint64_t min_row_;
  std::uint32_t used_;
  bool typed_ = false;
  bool fast_ = false;
  std::array<const std::uint8_t*, kMaxChannels> rows_{};
};

// Red, green and blue from cyan, magenta, yellow and black inks.
inline std::uint8_t ink(std::uint32_t colour, std::uint32_t black) {
  // Each ink leaves a share of the light and the shares multiply, rounded to nearest. With colour
  // 51 and black 51 this is (204 * 204 + 127) / 255 = 163; full black gives 0 whatever the colour.
  return static_cast<std::uint8_t>(((255 - colour) * (255 - black) + 127) / 255);
}

// Four or five input samples become three or four output bytes, so `out` must have room for what
// tiff_png_channels gives for the model. On an error the rows written so far stay in `out`, which
// the caller drops.
Status reduce_cmyk(RowReader& rows, bool alpha, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.begin_row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      LQ_ASSIGN_OR_RETURN(const std::uint8_t c, rows.sample(x, 0));
      LQ_ASSIGN_OR_RETURN(const std::uint8_t m, rows.sample(x, 1));
      LQ_ASSIGN_OR_RETURN(const std::uint8_t ye, rows.sample(x, 2));
      LQ_ASSIGN_OR_RETURN(const std::uint8_t k, rows.sample(x, 3));
      *out++ = ink(c, k);
      *out++ = ink(m, k);
      *out++ = ink(ye, k);
      if (alpha) {
        // Alpha is copied as scaled, since black ink does not affect it.
        LQ_ASSIGN_OR_RETURN(const std::uint8_t a, rows.sample(x, 4));
        *out++ = a;
      }
    }
  }
  return ok_status();
}

// Needs 8-bit chunky samples whose channels already match the PNG's. It copies only the pixel
// bytes of each row, so padding up to the stride is dropped.
Status copy_rows(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* out) {
  if (buffer.element != TiffElement::U8)
    return ConvertError::unsupported("8-bit TIFF samples were not decoded into a byte buffer");
  const std::uint64_t row_bytes = std::uint64_t{width} * g.channels;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto start = checked_mul(std::uint64_t{y}, g.row_stride);
    const auto end = start ? checked_add(*start, row_bytes) : std::nullopt;
    if (!end) return ConvertError::limit("TIFF row offset overflowed");
    if (*end > buffer.bytes.size()) return ConvertError::invalid("TIFF sample buffer ended before a complete row");
    std::memcpy(out, buffer.bytes.data() + *start, static_cast<std::size_t>(row_bytes));
    out += row_bytes;
  }
  return ok_status();
}

// Takes the first `channels` samples of each pixel and scales each to 8 bits. Further samples are
// skipped by position, which is how a picture with extra channels loses them.
Status read_each_sample(RowReader& rows, std::uint32_t channels, std::uint32_t width, std::uint32_t height,
                        std::uint8_t* out) {
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.begin_row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        LQ_ASSIGN_OR_RETURN(*out, rows.sample(x, c));
        ++out;
      }
    }
  }
  return ok_status();
}

// Colour map entries are 16-bit; a map whose every entry is below 256 was written with 8-bit
// values (a common writer's fault) and is read as such.
Status expand_palette(RowReader& rows, const TiffSampleGeometry& g, const TiffPalette& palette, std::uint32_t width,
                      std::uint32_t height, std::uint8_t* out) {
  // This limit is what lets RowReader::raw assume one- or two-byte samples.
  if (!g.packed && g.bits != 8 && g.bits != 16) return buffer_type_error(g.bits);
  // Green and blue are indexed by the length of red, so the three lists must be equally long.
  const std::size_t entries = palette.red.size();
  bool eight_bit = true;
  for (std::size_t i = 0; i < entries && eight_bit; ++i)
    eight_bit = palette.red[i] < 256 && palette.green[i] < 256 && palette.blue[i] < 256;
  // The map is scaled once, so pixels only copy three finished bytes. An empty map is harmless to
  // build, as every index then fails the range test.
  std::vector<std::uint8_t> map(entries * 3);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint16_t rgb[3] = {palette.red[i], palette.green[i], palette.blue[i]};
    for (int k = 0; k < 3; ++k) map[i * 3 + k] = eight_bit ? static_cast<std::uint8_t>(rgb[k]) : scale16(rgb[k]);
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.begin_row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      LQ_ASSIGN_OR_RETURN(const std::uint64_t index, rows.raw(x));
      // A map may be shorter than the sample width allows: index 200 in a map of 16 entries fails
      // here, before the copy would read past the map.
      if (index >= entries) return ConvertError::invalid("TIFF palette index is outside the colour map");
      std::memcpy(out, map.data() + index * 3, 3);
      out += 3;
    }
  }
  return ok_status();
}

// Steps by whole pixels and changes the first channel only, so the alpha of a gray and alpha image
// stays as it was.
void invert_gray(std::vector<std::uint8_t>& samples, std::uint32_t channels) {
  for (std::size_t i = 0; i < samples.size(); i += channels) samples[i] = static_cast<std::uint8_t>(255 - samples[i]);
}

// Colour divided by alpha; a fully transparent pixel keeps colour 0.
void unpremultiply(std::vector<std::uint8_t>& samples, std::uint32_t channels) {
  for (std::size_t i = 0; i + channels <= samples.size(); i += channels) {
    // Alpha is taken as the last channel of the pixel. Opaque pixels are skipped, since dividing
    // by 255 / 255 changes nothing.
    const std::uint32_t a = samples[i + channels - 1];
    if (a == 255) continue;
    for (std::uint32_t k = 0; k + 1 < channels; ++k) {
      const std::uint32_t v = samples[i + k];
      // With colour 64 and alpha 128 this is (16320 + 64) / 128 = 128. A colour above its alpha,
      // such as 200 with 100, would give 510 and is held at 255.
      samples[i + k] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (v * 255 + a / 2) / a));
    }
  }
}

}  // namespace

TiffSampleGeometry tiff_sample_geometry(const TiffSampleLayout& layout, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t channels, std::uint32_t bits) {
  TiffSampleGeometry g;
  g.planes = layout.planes;
  g.channels = channels;
  g.bits = bits;
  // Rounded up to whole bytes: 12 bits take 2, and packed widths count as 1 although several
  // samples share the byte.
  g.bytes_per_sample = (bits + 7) / 8;
  g.packed = bits < 8;
  g.row_stride = layout.row_stride != 0 ? layout.row_stride : g.bytes_per_sample * width * channels;
  if (layout.plane_stride != 0) {
    g.plane_stride = layout.plane_stride;
  } else {
    const auto whole = checked_mul(g.row_stride, std::uint64_t{height});
    // An overflowing product becomes the largest value instead of an error, because this function
    // cannot fail. Chunky reads multiply it by plane 0, so it does no harm there; for later planes
    // the checked offsets or the bounds test refuse it.
    g.plane_stride = whole ? *whole : std::numeric_limits<std::uint64_t>::max();
  }
  return g;
}

// The bytes of a row that hold pixels, without padding. Packed rows round up to a whole byte: 10
// samples of 1 bit need 2. Planar rows count one channel, chunky rows all of them.
std::uint64_t tiff_minimum_row_bytes(const TiffSampleGeometry& g, std::uint32_t width) {
  if (g.bits < 8) return (std::uint64_t{g.bits} * width + 7) / 8;
  if (g.planes >= 2) return g.bytes_per_sample * width;
  return g.bytes_per_sample * width * g.channels;
}

Result<std::uint8_t> read_tiff_sample(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g, std::uint64_t x,
                                      std::uint64_t y, std::uint32_t c) {
  LQ_ASSIGN_OR_RETURN(const RawSample s, read_raw_sample(buffer, g, x, y, c));
  return scale_raw(s);
}

// Kinds not listed come out as RGB, CMYK and palette images among them. The result fixes both the
// output size and the step between pixels, so each reduction must write exactly this many bytes
// per pixel.
std::uint32_t tiff_png_channels(const TiffColorModel& model) {
  switch (model.kind) {
    case TiffModelKind::Gray: return 1;
    case TiffModelKind::GrayA: return 2;
    case TiffModelKind::RGBA:
    case TiffModelKind::CMYKA: return 4;
    default: return 3;
  }
}

// Expects the checks of reduce_tiff_directory to have been made: the output size is multiplied
// here without an overflow test. After the reduction, gray inversion and division by alpha work on
// the 8-bit result in place.
Result<std::vector<std::uint8_t>> reduce_tiff_samples(const TiffSampleBuffer& buffer, const TiffSampleGeometry& g,
                                                      const TiffColorModel& model, std::uint32_t width,
                                                      std::uint32_t height, const TiffPalette* palette,
                                                      std::optional<double> no_data) {
  // Graded samples must leave before RowReader is built, since it accepts unsigned elements only.
  if (tiff_samples_graded(model, buffer.element)) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> gray, grade_tiff_gray(buffer, g, width, height, no_data));
    if (model.white_is_zero) invert_gray(gray, 1);
    return gray;
  }
  const std::uint32_t out_channels = tiff_png_channels(model);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::uint64_t{width} * height * out_channels));
  const bool cmyk = model.kind == TiffModelKind::CMYK || model.kind == TiffModelKind::CMYKA;
  // Every input channel, except for the leading bands of a multiband image.
  const std::uint32_t used = std::min(g.channels, cmyk ? g.channels : out_channels);
  // For planar storage `used` says which planes are checked, so a fault in a band that is not
  // drawn does not slow or stop the reading.
  RowReader rows(buffer, g, width, used);
  if (cmyk) {
    LQ_TRY(reduce_cmyk(rows, model.kind == TiffModelKind::CMYKA, width, height, out.data()));
  } else if (model.kind == TiffModelKind::Palette) {
    if (palette == nullptr) return ConvertError::invalid("TIFF palette image has no colour map");
    LQ_TRY(expand_palette(rows, g, *palette, width, height, out.data()));
  } else if (g.bits == 8 && g.planes == 1 && g.channels == out_channels) {
    LQ_TRY(copy_rows(buffer, g, width, height, out.data()));
  } else {
    LQ_TRY(read_each_sample(rows, out_channels, width, height, out.data()));
  }
  if (model.white_is_zero) invert_gray(out, out_channels);
  if (model.associated_alpha) unpremultiply(out, out_channels);
  return out;
}

// The decoder hands YCbCr over as RGB, so three channels are expected whatever the directory's
// sample count says.
std::uint32_t tiff_input_channels(const TiffColorModel& model) {
  return model.kind == TiffModelKind::YCbCr ? 3 : model.samples;
}

namespace {

// Floating-point samples of 32 or 64 bits as 8-bit ones, scaled over their finite range: the
// colour channels (the first one, or the first three of RGB and CMYK) share one range so that
// hues stay as they are, each further channel (alpha) has its own. NaN draws as 0, -inf as
// the low end and +inf as the high end.
Result<std::pair<TiffSampleBuffer, TiffSampleGeometry>> float_samples_as_bytes(const TiffSampleBuffer& buffer,
                                                                               const TiffSampleGeometry& g,
                                                                               const TiffColorModel& model,
                                                                               std::uint32_t w, std::uint32_t h) {
  const bool wide = buffer.element == TiffElement::F64;
  const std::uint64_t size = wide ? 8 : 4;
  if (g.bytes_per_sample != size || g.channels == 0 || g.channels > kMaxChannels)
    return buffer_type_error(g.bits, buffer.element);
  // How many leading channels share a range: one for the gray kinds, four for CMYK. RGBA gives
  // three, which leaves alpha a range of its own.
  const std::uint32_t colour = model.kind == TiffModelKind::Gray || model.kind == TiffModelKind::GrayA
                                   ? 1
                                   : std::min<std::uint32_t>(model.kind == TiffModelKind::CMYK ? 4 : 3, g.channels);
  // Maps a channel to its slot in lo and hi. For RGBA, channels 0 to 2 use slot 0 and alpha uses
  // slot 3; a later channel never meets slot 0, because at least one channel counts as colour.
  const auto group = [&](std::uint32_t c) { return c < colour ? 0u : c; };
  const auto value = [&](std::uint64_t x, std::uint64_t y, std::uint32_t c) -> std::optional<double> {
    const std::uint64_t plane = g.planes >= 2 ? c : 0;
    const std::uint64_t index = g.planes >= 2 ? x : x * g.channels + c;
    // A product that overflows is replaced by the largest value. Adding anything to that overflows
    // again, and adding 0 leaves an offset beyond the buffer, so either way the test below yields
    // nothing.
    const auto at = checked_add(checked_mul(plane, g.plane_stride).value_or(~std::uint64_t{0}),
                                checked_add(checked_mul(y, g.row_stride).value_or(~std::uint64_t{0}),
                                            checked_mul(index, size).value_or(~std::uint64_t{0}))
                                    .value_or(~std::uint64_t{0}));
    if (!at || *at > buffer.bytes.size() || buffer.bytes.size() - *at < size) return std::nullopt;
    const std::uint8_t* p = buffer.bytes.data() + *at;
    return wide ? load_native<double>(p) : static_cast<double>(load_native<float>(p));
  };
  std::array<double, kMaxChannels> lo{}, hi{};
  // Starting at the opposite infinities lets the first finite sample set both ends. A group
  // without one keeps low above high.
  lo.fill(std::numeric_limits<double>::infinity());
  hi.fill(-std::numeric_limits<double>::infinity());
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < g.channels; ++c) {
        const std::optional<double> v = value(x, y, c);
        if (!v) return ConvertError::invalid("TIFF sample buffer ended early");
        // An infinity in the range would squeeze all finite samples onto one value, so only finite
        // ones count.
        if (!std::isfinite(*v)) continue;
        lo[group(c)] = std::min(lo[group(c)], *v);
        hi[group(c)] = std::max(hi[group(c)], *v);
      }
  TiffSampleGeometry out = g;
  out.bits = 8;
  out.bytes_per_sample = 1;
  out.packed = false;
  // The converted buffer has no padding, so its strides are computed afresh; the decoder's, which
  // count wider samples, would not fit it.
  out.row_stride = g.planes >= 2 ? w : std::uint64_t{w} * g.channels;
  out.plane_stride = out.row_stride * h;
  TiffSampleBuffer bytes;
  bytes.element = TiffElement::U8;
  bytes.bytes.assign(static_cast<std::size_t>(out.plane_stride * g.planes), 0);
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < g.channels; ++c) {
        // Dereferenced without a test because the first pass read the same positions and returned
        // if one was missing.
        const double v = *value(x, y, c);
        const double low = lo[group(c)], high = hi[group(c)];
        std::uint8_t b = 0;
        if (v == std::numeric_limits<double>::infinity()) {
          // Positive infinity is set here because it fails the finite test below; NaN and negative
          // infinity fail both and keep the 0 set above.
          b = 255;
        } else if (std::isfinite(v) && high > low) {
          // With a range from -1 to 3, the value 1 gives 2 / 4 * 255 = 127.5, which lround takes
          // to 128.
          b = static_cast<std::uint8_t>(std::lround((v - low) / (high - low) * 255.0));
        }
        const std::uint64_t at =
            (g.planes >= 2 ? c * out.plane_stride : 0) + y * out.row_stride + (g.planes >= 2 ? x : x * g.channels + c);
        bytes.bytes[static_cast<std::size_t>(at)] = b;
      }
  return std::make_pair(std::move(bytes), out);
}

}  // namespace

// The entry for one whole directory: it checks the reported layout and the output size before any
// sample is read, then turns floating-point colour into bytes if needed and hands over to
// reduce_tiff_samples.
Result<std::vector<std::uint8_t>> reduce_tiff_directory(const TiffSampleBuffer& buffer, const TiffSampleLayout& layout,
                                                        const TiffColorModel& model, std::uint32_t w, std::uint32_t h,
                                                        const TiffPalette* palette, std::optional<double> no_data) {
  const std::uint32_t channels = tiff_input_channels(model);
  const TiffSampleGeometry g = tiff_sample_geometry(layout, w, h, channels, model.bit_depth);
  // Either all channels share one plane or each has its own; a mixed count would make the plane
  // index of a channel meaningless.
  if (g.planes != 1 && g.planes != channels) {
    return ConvertError::unsupported("TIFF sample layout has " + std::to_string(g.planes) + " planes for " +
                                     std::to_string(channels) + " output channels");
  }
  if (g.row_stride < tiff_minimum_row_bytes(g, w))
    return ConvertError::invalid("TIFF decoder returned a row stride shorter than its pixel data");
  if (g.planes >= 2) {
    const auto plane = checked_mul(g.row_stride, std::uint64_t{h});
    if (!plane) return ConvertError::limit("TIFF plane stride overflowed");
    // A plane stride below its rows would make planes overlap, and samples of one channel would be
    // read as another's.
    if (g.plane_stride < *plane) return ConvertError::invalid("TIFF decoder returned an incomplete planar image");
  }
  const auto raw = checked_mul(std::uint64_t{tiff_png_channels(model)} * w, std::uint64_t{h});
  if (!raw) return ConvertError::limit("TIFF PNG size overflowed");
  // The product is at most 96 MiB past this point, which is what allows the unchecked size in
  // reduce_tiff_samples. For RGB that is 33554432 pixels.
  if (*raw > kMaxPngRawBytes) {
    return ConvertError::limit("TIFF PNG output requires " + std::to_string(*raw) + " bytes; maximum is 100663296");
  }
  const bool floating = buffer.element == TiffElement::F32 || buffer.element == TiffElement::F64;
  // Single-channel gray is left to the grading, which knows the no-data value, and palette samples
  // are indexes that scaling would destroy.
  if (floating && !tiff_samples_graded(model, buffer.element) && model.kind != TiffModelKind::Palette) {
    LQ_ASSIGN_OR_RETURN(auto scaled, float_samples_as_bytes(buffer, g, model, w, h));
    TiffColorModel bytes_model = model;
    // The samples are bytes now, so the copied model must say so; the caller's model keeps the
    // stored depth.
    bytes_model.bit_depth = 8;
    return reduce_tiff_samples(scaled.first, scaled.second, bytes_model, w, h, palette, no_data);
  }
  return reduce_tiff_samples(buffer, g, model, w, h, palette, no_data);
}

}  // namespace lq::tiff
