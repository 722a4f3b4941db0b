// Raw image samples: inline-image dictionaries, unpacking packed samples with Decode,
// stencil masks, CMYK bytes, soft-mask merging, the JPEG 2000 matte step and component
// checks, and the filters in front of an image codec. Pure functions; every size product
// is checked before a buffer is allocated.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// a * b into `out` (wrapped when it does not fit); true when it does not fit.
bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  // Unsigned multiplication wraps instead of being undefined, so the product can be stored first;
  // `out` is meaningful only when the result is false.
  out = a * b;
  return !checked_mul(a, b);
}

// b bits (1..16) at bit offset `bit`, most significant first; none past the end.
std::optional<std::uint32_t> read_bits(std::span<const std::uint8_t> data, std::uint64_t bit, unsigned b) {
  // `end` is one past the last bit wanted, added with a check because a huge offset could wrap and
  // pass the comparison. With 2 bytes of data, 4 bits at offset 12 end at 16 and are read; at
  // offset 13 they end at 17 and give nothing.
  const auto end = checked_add(bit, b);
  if (!end || *end > static_cast<std::uint64_t>(data.size()) * 8) return std::nullopt;
  if (b == 8 && bit % 8 == 0) return data[bit / 8];
  std::uint32_t v = 0;
  for (unsigned i = 0; i < b; ++i, ++bit) {
    // Each pass shifts the earlier bits up and appends the next one. In the byte 0xB4 (10110100),
    // 3 bits from offset 2 are 1, 1, 0, giving 6.
    v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return v;
}

// Rounds half up and saturates, so 127.5 gives 128 and 300 gives 255. The negated comparison is
// also true for NaN, which becomes 0 and never reaches the cast.
std::uint8_t round_byte(double v) {
  if (!(v > 0)) return 0;
  const double r = std::floor(v + 0.5);
  return r >= 255 ? 255 : static_cast<std::uint8_t>(r);
}

}  // namespace

// Returns a new stream carrying the full key names. Anything that is not a stream, or whose raw
// bytes cannot be read, comes back as it was passed in, with no keys expanded.
PdfObject expand_inline_image_dict(const PdfObject& image) {
  if (!image.is_stream()) return image;
  PdfObject dict = image.stream_dict().dict_copy();
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"W", "Width"},        {"H", "Height"}, {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
      {"DP", "DecodeParms"}, {"F", "Filter"}, {"I", "Interpolate"},        {"IM", "ImageMask"}};
  for (const auto& [shorter, full] : kKeys) {
    // A full key already present wins over its short form, and the short key stays in the
    // dictionary beside it.
    if (!dict.has_key(full) && dict.has_key(shorter)) dict.set(full, dict.get(shorter));
  }
  // Read after the loop so that a value given under CS is seen too. Only the three short device
  // names are rewritten; arrays and other names pass through.
  const PdfObject cs = dict.get("ColorSpace");
  if (cs.is_name("CMYK")) dict.set("ColorSpace", PdfObject::name("DeviceCMYK"));
  if (cs.is_name("RGB")) dict.set("ColorSpace", PdfObject::name("DeviceRGB"));
  if (cs.is_name("G")) dict.set("ColorSpace", PdfObject::name("DeviceGray"));
  dict.set("Subtype", PdfObject::name("Image"));
  auto raw = image.raw_bytes();
  if (!raw.ok()) return image;
  return PdfObject::stream(dict, std::move(raw).value());
}

// Gives one byte per sample with the row padding dropped, `width * components * height` bytes in
// all. Surplus input is ignored; too little input, zero components or an overflowing size gives
// nothing.
std::optional<Bytes> unpack_image_samples(const PdfObject& image_dict, std::span<const std::uint8_t> data,
                                          std::uint64_t width, std::uint64_t height, std::uint64_t bits,
                                          std::uint64_t components, const PdfObject* color_space) {
  if (components == 0) return std::nullopt;
  std::uint64_t row_samples = 0, row_bits = 0, total = 0;
  if (mul_overflows(width, components, row_samples) || mul_overflows(row_samples, bits, row_bits)) return std::nullopt;
  // Rows start on whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, so 4 bytes. Adding
  // the remainder test after the division avoids the overflow that `row_bits + 7` could cause.
  const std::uint64_t row_bytes = row_bits / 8 + (row_bits % 8 != 0);
  if (mul_overflows(height, row_bytes, total) || data.size() < total) return std::nullopt;
  std::vector<double> decode;
  const PdfObject d = image_dict.get("Decode");
  const bool has_decode = d.is_array();
  if (has_decode) decode = pdf_number_array(d);
  bool indexed = false, lab = false;
  std::int64_t hival = 0;
  // Only the array form matters here, since Indexed and Lab change how a code is scaled. An
  // Indexed array without a numeric third entry is handled like an ordinary colour space.
  if (color_space != nullptr && color_space->is_array() && color_space->size() > 0) {
    const PdfObject family = color_space->at(0);
    if (family.is_name("Indexed") && color_space->size() > 2) {
      const PdfObject h = color_space->at(2);
      if (h.is_int() || h.is_real()) {
        indexed = true;
        hival = std::max<std::int64_t>(0, h.is_int() ? *h.as_int() : round_to_i64(*h.as_real()));
      }
    } else if (family.is_name("Lab")) {
      lab = true;
    }
  }
  std::uint64_t out_size = 0;
  if (mul_overflows(row_samples, height, out_size)) return std::nullopt;
  // An empty image returns before the depth is tested, so it succeeds with no bytes even when
  // `bits` is out of range.
  if (width == 0 || height == 0) return Bytes{};
  if (bits < 1 || bits > 16) return std::nullopt;
  // The depth test above keeps the shift in range and makes `max_code` at least 1, so dividing by
  // it is safe from zero.
  const double max_code = static_cast<double>((1u << bits) - 1);
  // Lookup per component and code for the common depths: one table, no per-sample maths.
  Bytes out(out_size);
  // Maps code `s` of component `k` to its output byte. Code 5 at 4 bits is x = 1/3: ordinarily 85,
  // or 170 with Decode [1 0]. Indexed output is a palette index, not an intensity, so its default
  // range ends at `max_code` and the same code stays 5, or becomes 3 when `hival` is 3. Lab
  // ignores Decode and just stretches the code over 0..255.
  auto value_of = [&](std::uint32_t s, std::uint64_t k) -> std::uint8_t {
    const double x = s / max_code;
    if (lab) return round_byte(x * 255.0);
    // Each missing Decode entry falls back on its own, so a short array still applies to the
    // components it covers.
    const double dmin = 2 * k < decode.size() ? decode[2 * k] : 0.0;
    const double dmax = 2 * k + 1 < decode.size() ? decode[2 * k + 1] : (indexed ? max_code : 1.0);
    double v = std::max(dmin + x * (dmax - dmin), 0.0);
    v = indexed ? std::min(v, static_cast<double>(hival)) : std::min(v, 1.0) * 255.0;
    return round_byte(v);
  };
  const unsigned b = static_cast<unsigned>(bits);
  // These limits hold the table to 256 x 32 = 8192 bytes; deeper samples or more components are
  // computed one by one further down.
  if (b <= 8 && components <= 32) {
    const std::size_t codes = std::size_t{1} << b;
    std::vector<std::uint8_t> table(codes * components);
    for (std::uint64_t k = 0; k < components; ++k) {
      // Each component owns a block of `codes` entries. At 4 bits, code 5 of component 2 sits at 2
      // * 16 + 5 = 37.
      for (std::size_t s = 0; s < codes; ++s) table[k * codes + s] = value_of(static_cast<std::uint32_t>(s), k);
    }
    std::size_t o = 0;
    for (std::uint64_t r = 0; r < height; ++r) {
      // Restarting from the row's first byte skips the padding bits of the row before. `k`
      // restarts as well, and stands in for `t % components` without a division per sample.
      const std::uint64_t base = r * row_bytes * 8;
      std::uint64_t k = 0;
      if (b == 8) {
        // Whole bytes: a row is row_samples bytes, all within `data` (checked above).
        const std::uint8_t* row = data.data() + r * row_bytes;
        for (std::uint64_t t = 0; t < row_samples; ++t) {
          out[o++] = table[k * codes + row[t]];
          if (++k == components) k = 0;
        }
        continue;
      }
      for (std::uint64_t t = 0; t < row_samples; ++t) {
        auto s = read_bits(data, base + t * b, b);
        if (!s) return std::nullopt;
        out[o++] = table[k * codes + *s];
        if (++k == components) k = 0;
      }
    }
    return out;
  }
  // Path for 9 to 16 bits or more than 32 components, with the same row layout and output order as
  // the table path.
  std::size_t o = 0;
  for (std::uint64_t r = 0; r < height; ++r) {
    const std::uint64_t base = r * row_bytes * 8;
    for (std::uint64_t t = 0; t < row_samples; ++t) {
      auto s = read_bits(data, base + t * b, b);
      if (!s) return std::nullopt;
      out[o++] = value_of(*s, t % components);
    }
  }
  return out;
}

// Every pixel gets the same colour and the mask decides only its alpha. A paint that is not solid
// gives opaque black; a solid one with an unusable colour string gives black at its own opacity.
std::optional<Bytes> stencil_mask_to_rgba(const PdfObject& image_dict, std::span<const std::uint8_t> data,
                                          std::uint64_t width, std::uint64_t height, std::uint64_t bits,
                                          const Paint& fill) {
  std::uint64_t row_bits = 0, total = 0;
  if (mul_overflows(width, bits, row_bits)) return std::nullopt;
  const std::uint64_t row_bytes = row_bits / 8 + (row_bits % 8 != 0);
  if (mul_overflows(height, row_bytes, total) || data.size() < total) return std::nullopt;
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  if (const auto* solid = std::get_if<PaintSolid>(&fill)) {
    std::string_view hex = solid->color;
    while (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    std::array<int, 3> rgb{};
    bool good = hex.size() == 6;
    // The length test in `good` guards the indexing, and a negative digit value ends the loop
    // before `rgb` is used. "#1a80ff" gives 26, 128, 255.
    for (std::size_t i = 0; good && i < 3; ++i) {
      const int hi = ascii_hex_value(hex[2 * i]), lo = ascii_hex_value(hex[2 * i + 1]);
      good = hi >= 0 && lo >= 0;
      rgb[i] = hi * 16 + lo;
    }
    if (good) {
      red = static_cast<std::uint8_t>(rgb[0]);
      green = static_cast<std::uint8_t>(rgb[1]);
      blue = static_cast<std::uint8_t>(rgb[2]);
    }
    // NaN is tested first because `std::clamp` would let it through; it counts as fully
    // transparent.
    const double opacity = std::isnan(solid->opacity) ? 0.0 : std::clamp(solid->opacity, 0.0, 1.0);
    alpha = round_byte(opacity * 255.0);
  }
  double d0 = 0, d1 = 1;
  const PdfObject decode = image_dict.get("Decode");
  if (decode.is_array() && decode.size() >= 2 && decode.at(0).is_number() && decode.at(1).is_number()) {
    d0 = *decode.at(0).as_number();
    d1 = *decode.at(1).as_number();
  }
  // The input size does not bound the output: at 1 bit per pixel, one input byte grows to 32
  // output bytes, so this product needs its own check.
  std::uint64_t pixels = 0, out_size = 0;
  if (mul_overflows(width, height, pixels) || mul_overflows(pixels, 4, out_size)) return std::nullopt;
  if (width == 0 || height == 0) return Bytes{};
  if (bits < 1 || bits > 16) return std::nullopt;
  const double max_code = static_cast<double>((1u << bits) - 1);
  const unsigned b = static_cast<unsigned>(bits);
  Bytes out(out_size);
  std::size_t o = 0;
  for (std::uint64_t r = 0; r < height; ++r) {
    for (std::uint64_t c = 0; c < width; ++c) {
      auto s = read_bits(data, r * row_bytes * 8 + c * b, b);
      if (!s) return std::nullopt;
      const double d = d0 + (d1 - d0) * (*s / max_code);
      out[o++] = red;
      out[o++] = green;
      out[o++] = blue;
      // Decoded values below one half are painted. With the default range at 1 bit, 0 paints and 1
      // is clear; Decode [1 0] swaps them. At 8 bits, 127 paints and 128 does not.
      out[o++] = d < 0.5 ? alpha : 0;
    }
  }
  return out;
}

// Turns each 4 bytes into 3 and ignores a trailing partial group. C = 50 with K = 100 gives 255 -
// 150 = 105; C = 200 with K = 100 is capped at 255 and gives 0.
Bytes cmyk_bytes_to_rgb(std::span<const std::uint8_t> cmyk) {
  Bytes out;
  out.reserve(cmyk.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= cmyk.size(); i += 4) {
    const int k = cmyk[i + 3];
    for (std::size_t j = 0; j < 3; ++j) {
      // 255 x (1 - min(c/255 + k/255, 1)) is exact in integers.
      out.push_back(static_cast<std::uint8_t>(255 - std::min(cmyk[i + j] + k, 255)));
    }
  }
  return out;
}

// Components are expected in 0..1 and clamped to it before scaling, so 0.5 gives 128, infinities
// land on the ends and NaN gives 0.
std::array<std::uint8_t, 3> rgb_to_bytes(double r, double g, double b) {
  auto one = [](double v) -> std::uint8_t {
    if (std::isnan(v)) return 0;
    return round_byte(std::clamp(v, 0.0, 1.0) * 255.0);
  };
  return {one(r), one(g), one(b)};
}

// Scales colour and mask separately to the output size by picking one source sample per pixel,
// then interleaves them with the mask byte last. The two sources may therefore differ in size.
Bytes merge_soft_mask(std::span<const std::uint8_t> color, std::uint64_t width, std::uint64_t height,
                      std::uint64_t channels, std::span<const std::uint8_t> mask, std::uint64_t mask_width,
                      std::uint64_t mask_height, std::uint64_t out_width, std::uint64_t out_height) {
  if (out_width == 0 || out_height == 0) return {};
  // A zero source dimension is taken as 1, otherwise `h - 1` and its siblings would wrap to a huge
  // index.
  const std::uint64_t w = std::max<std::uint64_t>(width, 1), h = std::max<std::uint64_t>(height, 1);
  const std::uint64_t mw = std::max<std::uint64_t>(mask_width, 1), mh = std::max<std::uint64_t>(mask_height, 1);
  const std::uint64_t step = channels + 1;
  Bytes out(out_width * out_height * step);
  std::size_t o = 0;
  for (std::uint64_t y = 0; y < out_height; ++y) {
    // Integer division picks the source row: with 2 source rows and 4 output rows, rows 0 and 1
    // read row 0, rows 2 and 3 read row 1.
    const std::uint64_t sy = std::min(h - 1, y * h / out_height);
    const std::uint64_t my = std::min(mh - 1, y * mh / out_height);
    for (std::uint64_t x = 0; x < out_width; ++x) {
      const std::uint64_t sx = std::min(w - 1, x * w / out_width);
      const std::uint64_t mx = std::min(mw - 1, x * mw / out_width);
      std::uint64_t at = 0;
      // A pixel is copied whole or not at all: if its last channel lies past the end of `color`,
      // all its channels are 0. A missing mask byte likewise gives alpha 0.
      const bool inside = !mul_overflows(sy * w + sx, channels, at) && at + channels <= color.size();
      for (std::uint64_t c = 0; c < channels; ++c) out[o++] = inside ? color[at + c] : 0;
      const std::uint64_t m = my * mw + mx;
      out[o++] = m < mask.size() ? mask[m] : 0;
    }
  }
  return out;
}

// Undoes blending with the matte colour in place, reading each sample from `packed` and writing it
// back to the same bits. Range errors surface during the walk, so samples before the failing one
// have already been rewritten.
Status unpremultiply_jpx_matte(Bytes& packed, const JpxMatteLayout& l, std::span<const std::uint32_t> alpha,
                               std::uint32_t alpha_max, std::span<const double> matte) {
  std::uint64_t pixels = 0, packed_size = 0;
  if (mul_overflows(l.width, l.height, pixels)) return ConvertError::limit("PDF JPX matte pixel count overflowed");
  if (mul_overflows(l.stride, l.height, packed_size)) {
    return ConvertError::limit("PDF JPX matte packed size overflowed");
  }
  // These conditions support the unchecked indexing below: one alpha per pixel, one matte value
  // per component. `alpha_max` is the divisor for both alpha and colour samples, so it cannot be
  // 0.
  if (alpha_max == 0 || packed.size() < packed_size || matte.size() != l.components || alpha.size() != pixels ||
      l.components == 0 || l.bits < 1 || l.bits > 16) {
    return ConvertError::invalid("PDF JPX matte dimensions or sample counts are inconsistent");
  }
  const double max = alpha_max;
  const unsigned b = static_cast<unsigned>(l.bits);
  for (std::uint64_t m = 0; m < l.height; ++m) {
    const auto row_offset = checked_mul(l.stride, m);
    // The bound is the largest byte offset whose bit offset, eight times larger, still fits in 64
    // bits.
    if (!row_offset || *row_offset > (std::uint64_t{1} << 61) - 1) {
      return ConvertError::limit("PDF JPX matte row offset overflowed");
    }
    const std::uint64_t row = *row_offset;
    for (std::uint64_t t = 0; t < l.width; ++t) {
      const std::uint32_t a_sample = alpha[l.width * m + t];
      if (a_sample > alpha_max) return ConvertError::invalid("PDF JPX alpha sample is outside its declared precision");
      const double a = a_sample / max;
      for (std::uint64_t n = 0; n < l.components; ++n) {
        const auto comp_first = checked_mul(l.components, t);
        const auto comp = comp_first ? checked_add(*comp_first, n) : std::nullopt;
        if (!comp) return ConvertError::limit("PDF JPX matte component offset overflowed");
        const auto row_bit = checked_mul(row, 8);
        const auto comp_bits = row_bit ? checked_mul(l.bits, *comp) : std::nullopt;
        const auto bit_at = comp_bits ? checked_add(*row_bit, *comp_bits) : std::nullopt;
        if (!bit_at) return ConvertError::limit("PDF JPX matte bit offset overflowed");
        const std::uint64_t bit = *bit_at;
        auto s = read_bits(packed, bit, b);
        if (!s) return ConvertError::invalid("PDF JPX matte sample is truncated");
        if (*s > alpha_max) return ConvertError::invalid("PDF JPX sample is outside its declared precision");
        // Solves for the colour before blending: with maximum 255, alpha 51 (0.2) and matte 0,
        // sample 40 becomes 200; with matte 1, sample 240 becomes 180. Zero alpha leaves nothing
        // to recover and would divide by zero, so the result is 0.
        const double c = a != 0 ? std::clamp((*s / max - matte[n]) / a + matte[n], 0.0, 1.0) : 0.0;
        const double scaled = std::floor(c * max + 0.5);
        const std::uint32_t v = static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 4294967295.0));
        // Writes most significant bit first, matching `read_bits`, which has just proved this
        // range lies inside `packed`. Bits are set or cleared singly so that neighbouring samples
        // in the same byte survive.
        for (unsigned i = 0; i < b; ++i) {
          const std::uint64_t at = bit + i;
          const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (at % 8));
          if ((v >> (b - 1 - i)) & 1u) {
            packed[at / 8] |= mask;
          } else {
            packed[at / 8] &= static_cast<std::uint8_t>(~mask);
          }
        }
      }
    }
  }
  return ok_status();
}

// True when the components cannot be handled as one uniform layout. An alpha component is accepted
// only at `opacity_index`, and must still match the common precision and size; an empty list gives
// false.
bool jpx_components_differ(std::span<const JpxComponentInfo> components, std::optional<std::size_t> opacity_index,
                           std::uint32_t precision, std::uint64_t width, std::uint64_t height) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    const JpxComponentInfo& c = components[i];
    if (c.alpha && (!opacity_index || *opacity_index != i)) return true;
    if (c.is_signed || c.precision != precision || c.width != width || c.height != height) return true;
  }
  return false;
}

// Runs all filters but the last, leaving that one to the image codec. For ASCII85Decode then
// DCTDecode the result is the JPEG data. With one filter or none, the raw bytes are already what
// the codec needs, and `limit` plays no part.
Result<Bytes> decode_leading_filters(const PdfObject& stream, std::uint64_t limit) {
  std::vector<std::string> filters = stream.filter_names();
  if (filters.size() >= 2) {
    filters.pop_back();
    auto copy = stream.copy_with_filters(filters);
    if (!copy.ok()) return std::move(copy).error();
    DecodeResult r = decode_stream(copy.value(), limit);
    if (!r.ok()) return ConvertError::pdf(r.error().message);
    return std::move(r.bytes());
  }
  return stream.raw_bytes();
}

// Matches full filter names at any position in the chain; abbreviations such as CCF are not
// recognised.
bool has_ccitt_jbig2_or_jpx_filter(std::span<const std::string> filters) {
  return std::any_of(filters.begin(), filters.end(), [](const std::string& f) {
    return f == "CCITTFaxDecode" || f == "JBIG2Decode" || f == "JPXDecode";
  });
}

ConvertError jpeg_decode_error(std::string_view error) {
  return ConvertError::invalid("cannot decode PDF JPEG: " + std::string(error));
}

ConvertError jpeg_soft_mask_decode_error(std::string_view error) {
  return ConvertError::invalid("cannot decode PDF JPEG soft mask: " + std::string(error));
}

}  // namespace lq::pdf
