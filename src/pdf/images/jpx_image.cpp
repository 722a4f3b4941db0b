// JPXDecode images: the codec's header checks first (container, codestream size,
// components), then the image dictionary's and our caps, then the codec decodes from
// memory, the result is repacked as ordinary samples and takes the normal colour pipeline
// into a PNG. What cannot be reproduced that way is embedded as it stands, with a page
// warning.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/byte_cursor.hpp"
#include "codec/jpeg2000/jpeg2000_decode.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// The three caps guard successive stages: the pixel count of the image and of its soft mask, then
// the decoded and the packed samples, then the normalized pixels and the finished PNG. The two
// byte caps are ceilings only, since each use takes the smaller of the cap and the page's content
// limit.
constexpr std::uint64_t kJpxPixelCap = 20000000;
constexpr std::uint64_t kJpxSampleCap = 134217728;
constexpr std::uint64_t kJpxPixelByteCap = 67108864;
// Compared only with the first 12 bytes of data that is embedded unchanged, to choose its media
// type. It plays no part in whether the image is decoded.
constexpr std::uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

std::string str(std::uint64_t v) { return std::to_string(v); }

// Colour components the dictionary's space calls for, opacity not counted. No value has two
// meanings that check_jpx_header keeps apart: with no colour space the codestream's own 1 to 4
// components are accepted, while a space not listed here sends the image to embedding.
std::optional<std::size_t> expected_components(const std::optional<PdfObject>& cs) {
  if (!cs) return std::nullopt;
  if (cs->is_name("G") || cs->is_name("DeviceGray")) return 1;
  if (cs->is_name("RGB") || cs->is_name("DeviceRGB")) return 3;
  if (cs->is_array() && cs->size() > 0) {
    if (cs->at(0).is_name("CalGray")) return 1;
    if (cs->at(0).is_name("CalRGB")) return 3;
  }
  return std::nullopt;
}

// The soft mask is one the normal pipeline can apply.
bool soft_mask_is_plain(PdfRenderContext& ctx, const PdfObject& dict, std::uint64_t w, std::uint64_t h) {
  const PdfObject mask = dict.get("SMask");
  if (!mask.is_stream()) return false;
  const PdfObject md = mask.stream_dict();
  // A matte means premultiplied colours, and a mask with masking of its own would nest; either one
  // keeps the image in its original form.
  if (md.has_key("Matte") || md.has_key("Mask") || md.has_key("SMask")) return false;
  if (md.get("ImageMask").as_bool().value_or(false)) return false;
  const PdfObject cs = resolve_image_color_space(ctx, md.get("ColorSpace"));
  if (!cs.is_name("G") && !cs.is_name("DeviceGray")) return false;
  const auto bpc = md.get("BitsPerComponent").as_int();
  if (!bpc || (*bpc != 1 && *bpc != 2 && *bpc != 4 && *bpc != 8 && *bpc != 16)) return false;
  const auto mw = md.get("Width").as_int(), mh = md.get("Height").as_int();
  if (!md.get("Width").is_int() || !md.get("Height").is_int() || *mw <= 0 || *mh <= 0) return false;
  // The budget is taken over the larger extent on each axis, not over the image alone. A 1000x3000
  // image with a 2000x500 mask counts as 2000x3000, so 6,000,000 pixels and 24,000,000 bytes at
  // four per pixel.
  const std::uint64_t ow = std::max(w, static_cast<std::uint64_t>(*mw)),
                      oh = std::max(h, static_cast<std::uint64_t>(*mh));
  const auto mp = checked_mul(static_cast<std::uint64_t>(*mw), static_cast<std::uint64_t>(*mh));
  const auto op = mp ? checked_mul(ow, oh) : std::nullopt;
  if (!op || *mp > kJpxPixelCap || *op > kJpxPixelCap) return false;
  // The product cannot wrap, as the pixel count was capped just above. With the byte cap at
  // 67108864 this allows at most 16,777,216 pixels, which is stricter than the pixel cap.
  if (*op * 4 > std::min(ctx.content_limit, kJpxPixelByteCap)) return false;
  const std::vector<std::string> filters = mask.filter_names();
  for (const std::string& f : filters) {
    if (f == "JPXDecode" || f == "JBIG2Decode" || f == "CCITTFaxDecode") return false;
  }
  return true;
}

struct EmbedJpx {};  // the image is embedded as it stands

}  // namespace

// The codec does the parsing and checking; its result is copied into the PDF layer's header type
// with the component order kept, because later steps address components by index. A header the
// codec rejects comes back as an error, so decode_jpx_image fails there, whereas a failure in the
// later full decode leads to embedding.
Result<Jp2Header> extract_jp2_codestream(std::span<const std::uint8_t> data) {
  LQ_ASSIGN_OR_RETURN(codec::Jpeg2000Header validated, codec::extract_jp2_codestream(data));
  Jp2Header header;
  header.width = validated.width;
  header.height = validated.height;
  header.components.reserve(validated.components.size());
  for (const codec::Jpeg2000Component& c : validated.components) {
    JpxComponentInfo info;
    info.width = c.width;
    info.height = c.height;
    info.precision = c.precision;
    info.is_signed = c.is_signed;
    header.components.push_back(info);
  }
  return header;
}

namespace {

// The original data as the image, with a warning: used when the image has colour, mask
// or alpha features the sample repacking cannot reproduce safely.
EncodedImage embed_jpx_original(PdfRenderContext& ctx, std::string_view name, Bytes& data) {
  add_warning(*ctx.page, "PDF JPX image " + std::string(name) +
                             " has color, mask, or alpha features that could not be safely normalized; its "
                             "original JPX data was embedded, so PDF-level masks may not be preserved and a "
                             "JPX-capable viewer may be required");
  // The size test has to come first, or a shorter stream would be read past its end. The result is
  // also needed before the return, which moves the bytes out and leaves the caller's buffer
  // unusable.
  const bool jp2 = data.size() >= 12 && std::equal(data.begin(), data.begin() + 12, kJp2Signature);
  return EncodedImage{std::move(data), jp2 ? "image/jp2" : "image/j2c"};
}

// Whether the image dictionary asks for masking that the repacked samples cannot carry.
bool jpx_dict_needs_original(PdfRenderContext& ctx, const PdfObject& dict, std::int64_t in_data, std::uint64_t width,
                             std::uint64_t height) {
  // Opacity may come from a separate SMask or from inside the JPX data (SMaskInData 1 or 2), not
  // from both. An SMask is therefore accepted only with SMaskInData 0 and only if
  // soft_mask_is_plain agrees; a Mask entry of any form forces the original.
  const bool has_smask = dict.has_key("SMask");
  return dict.get("ImageMask").as_bool().value_or(false) || dict.has_key("Mask") || in_data >= 3 ||
         (has_smask && in_data != 0) || (has_smask && !soft_mask_is_plain(ctx, dict, width, height));
}

// Checks the codestream header against the image dictionary and the decode limits:
// false when the image is to keep its original data, an error when it cannot be used.
Result<bool> check_jpx_header(const Jp2Header& header, std::uint64_t width, std::uint64_t height,
                              const std::optional<PdfObject>& color_space, std::optional<std::size_t> e,
                              std::int64_t in_data, std::uint64_t sample_cap) {
  // Together with the equality test below, these bounds hold for the dictionary's width and height
  // too. That is what lets this function, and later decode_jpx_image, multiply the two in 64 bits
  // without an overflow check.
  if (header.width >= (std::uint64_t{1} << 32)) return ConvertError::limit("PDF JPX width exceeds 32-bit range");
  if (header.height >= (std::uint64_t{1} << 32)) return ConvertError::limit("PDF JPX height exceeds 32-bit range");
  if (header.width != width || header.height != height) {
    return ConvertError::invalid("PDF JPX image is " + str(header.width) + "x" + str(header.height) +
                                 "; image dictionary declares " + str(width) + "x" + str(height));
  }
  const std::uint64_t pixels = width * height;  // both below 2^32
  if (pixels > kJpxPixelCap) {
    return ConvertError::limit("PDF JPX image contains " + str(pixels) + " pixels; maximum is " + str(kJpxPixelCap));
  }
  const std::size_t n = header.components.size();
  if (!color_space) {
    if (n < 1 || n > 4) return false;
  } else if (e && n >= 1 && n <= 4) {
    // One component beyond the colour space is read as opacity. For DeviceRGB, SMaskInData 0
    // accepts 3 or 4 components, while any other value requires exactly 4. A mismatch is an error
    // and not a reason to embed, since dictionary and data contradict each other.
    const bool fits = in_data == 0 ? (n == *e || n == *e + 1) : n == *e + 1;
    if (!fits) {
      return ConvertError::invalid("PDF JPX has " + str(n) +
                                   " components, inconsistent with its color space and "
                                   "embedded mask");
    }
  } else {
    // Reached when the colour space has no known component count, or when the codestream has none
    // or more than four.
    return false;
  }
  // Component 0 exists here, as each path that gets this far has shown n to be at least 1. Its
  // precision stands for all components, and the limit of 16 keeps the later shifts by p within 32
  // bits.
  const std::uint32_t p = header.components[0].precision;
  if (p < 1 || p > 16 || jpx_components_differ(header.components, std::nullopt, p, width, height)) return false;
  const auto sample_count = checked_mul(static_cast<std::uint64_t>(n), pixels);
  // Staying below 2^62 means the multiplication by 4 below cannot wrap.
  if (!sample_count || *sample_count >= (std::uint64_t{1} << 62)) {
    return ConvertError::limit("PDF JPX decoded sample size overflowed");
  }
  const std::uint64_t samples = *sample_count;
  // Decoded samples are 32-bit integers, hence four bytes each whatever the precision. A 4000x3000
  // RGB image needs 144,000,000 bytes and exceeds the 134217728 cap, while the same size in grey
  // needs 48,000,000 and passes.
  if (4 * samples > sample_cap) {
    return ConvertError::limit("PDF JPX image needs " + str(4 * samples) + " decoded sample bytes; limit is " +
                               str(sample_cap));
  }
  return true;
}

// Which decoded components are colour and which one (if any) is opacity.
struct JpxChannels {
  std::optional<std::size_t> opacity;
  // Indexes into the decoded planes in ascending order, with the opacity plane left out;
  // pack_jpx_colors interleaves them in this order.
  std::vector<std::size_t> colors;
};

// The channel roles of the decoded image, or nothing when the image is to keep its
// original data (several opacity components, an unusual colour space, components that
// differ from the header).
std::optional<JpxChannels> jpx_channels(const codec::Jpeg2000Image& decoded, std::size_t n, std::uint32_t p,
                                        std::uint64_t width, std::uint64_t height,
                                        const std::optional<PdfObject>& color_space, std::optional<std::size_t> e,
                                        std::int64_t in_data) {
  // The loops index the planes up to n unchecked, so the caller must first have compared the plane
  // count with n.
  const std::span<const codec::Jpeg2000Plane> planes = decoded.planes();
  JpxChannels ch;
  std::size_t flagged = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (planes[i].alpha != 0) {
      ++flagged;
      ch.opacity = i;
    }
  }
  if (flagged > 1) return std::nullopt;
  // With no plane marked as opacity, position decides and the last one is taken. DeviceRGB with
  // four unmarked planes gives colours 0, 1, 2 and opacity 3, even with SMaskInData 0; the plane
  // is then set aside so that it is not mistaken for a colour.
  if (flagged == 0) {
    if (in_data == 1 || in_data == 2) {
      const bool fits = color_space ? (e && n == *e + 1) : (n == 2 || n == 4);
      if (!fits) return std::nullopt;
      ch.opacity = n - 1;
    } else if (color_space && e && n == *e + 1) {
      ch.opacity = n - 1;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!ch.opacity || i != *ch.opacity) ch.colors.push_back(i);
  }
  const std::size_t c = ch.colors.size();
  // Also catches unmarked opacity when there is no colour space and SMaskInData is 0: two or four
  // planes then all count as colours, and neither count is allowed.
  if ((c != 1 && c != 3) || (e && c != *e)) return std::nullopt;
  using codec::Jpeg2000ColorSpace;
  const Jpeg2000ColorSpace space = decoded.color_space();
  // A codestream that names no colour space is taken at its component count. One that does name a
  // space must say sRGB for three colours or grey for one, because no other conversion happens on
  // this path.
  const bool plain = space == Jpeg2000ColorSpace::Unknown || space == Jpeg2000ColorSpace::Unspecified;
  if (c == 3 && !(plain || space == Jpeg2000ColorSpace::Srgb)) return std::nullopt;
  if (c == 1 && !(plain || space == Jpeg2000ColorSpace::Gray)) return std::nullopt;
  // Repeats the header's conditions on what was really decoded. Packing later reads every plane at
  // y * width + x and assumes one precision, so a subsampled or signed plane must not get through.
  for (std::size_t i = 0; i < n; ++i) {
    const codec::Jpeg2000Plane& comp = planes[i];
    if (comp.is_signed || comp.precision != p || comp.width != width || comp.height != height ||
        comp.samples.data() == nullptr) {
      return std::nullopt;
    }
  }
  return ch;
}

// The Matte entry of a premultiplied image (SMaskInData 2) into `matte`; false when it is
// not one usable value per colour component.
bool read_jpx_matte(const PdfObject& dict, const std::optional<PdfObject>& color_space, std::size_t c,
                    std::vector<double>& matte) {
  // An unknown component count never equals c, so a colour space outside expected_components is
  // refused here.
  const bool device = !color_space || expected_components(color_space) == c;
  const PdfObject m = dict.get("Matte");
  if (!device || !m.is_array() || m.size() != c) return false;
  matte = pdf_number_array(m);
  // The finite test is needed beside the range test: a NaN compares false with both 0 and 1 and
  // would otherwise count as in range. On failure `matte` may already be filled, so callers must
  // go by the return value.
  return matte.size() == c &&
         std::none_of(matte.begin(), matte.end(), [](double v) { return !std::isfinite(v) || v < 0 || v > 1; });
}

// The colour components repacked as ordinary rows of `p`-bit samples; `row_bytes` gets the
// row length.
Result<Bytes> pack_jpx_colors(const codec::Jpeg2000Image& decoded, const std::vector<std::size_t>& colors,
                              std::uint64_t width, std::uint64_t height, std::uint32_t p, std::uint32_t max,
                              std::uint64_t sample_cap, std::uint64_t& row_bytes) {
  const std::span<const codec::Jpeg2000Plane> planes = decoded.planes();
  const auto bits_per_row = checked_mul(width, static_cast<std::uint64_t>(colors.size()) * p);
  if (!bits_per_row) return ConvertError::limit("PDF JPX row size overflowed");
  const std::uint64_t row_bits = *bits_per_row;
  // Rows are padded to whole bytes without adding to row_bits first, which could wrap. Five pixels
  // of three 4-bit colours take 60 bits, so 8 bytes with 4 bits of padding.
  row_bytes = row_bits / 8 + (row_bits % 8 != 0);
  const auto total_bytes = checked_mul(row_bytes, height);
  if (!total_bytes) return ConvertError::limit("PDF JPX sample buffer size overflowed");
  const std::uint64_t total = *total_bytes;
  if (total > sample_cap) {
    return ConvertError::limit("PDF JPX packed samples need " + str(total) + " bytes; limit is " + str(sample_cap));
  }
  // The zero fill is relied on: the loop below only sets one-bits and never writes zeros or
  // padding.
  Bytes packed(total, 0);
  for (std::uint64_t y = 0; y < height; ++y) {
    // Recomputed for each row, which skips the padding left at the end of the row before.
    std::uint64_t bit = y * row_bytes * 8;
    for (std::uint64_t x = 0; x < width; ++x) {
      for (std::size_t k : colors) {
        const std::int32_t s = planes[k].samples[y * width + x];
        // A value wider than p bits would lose its high bits in the packing and give a wrong
        // colour, so it is an error.
        if (s < 0 || static_cast<std::uint32_t>(s) > max) {
          return ConvertError::invalid("PDF JPX sample is outside its declared precision");
        }
        // The highest bit goes first. With p = 4, the sample 10 (binary 1010) written at bit 4
        // sets bits 4 and 6, adding 0x0A to the first byte.
        for (std::uint32_t i = 0; i < p; ++i, ++bit) {
          if ((static_cast<std::uint32_t>(s) >> (p - 1 - i)) & 1u) {
            packed[bit / 8] = static_cast<std::uint8_t>(packed[bit / 8] | (0x80u >> (bit % 8)));
          }
        }
      }
    }
  }
  return packed;
}

// The samples of the opacity component, checked against the precision.
Result<std::vector<std::uint32_t>> read_jpx_alpha(const codec::Jpeg2000Image& decoded, std::size_t opacity,
                                                  std::uint64_t pixels, std::uint32_t max) {
  const std::span<const std::int32_t> samples = decoded.planes()[opacity].samples;
  std::vector<std::uint32_t> alpha(pixels);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    const std::int32_t a = samples[i];
    if (a < 0 || static_cast<std::uint32_t>(a) > max) {
      return ConvertError::invalid("PDF JPX alpha sample is outside its declared precision");
    }
    // Kept at full precision, because the matte step works with the same `max` as the colours; the
    // reduction to 8 bits waits until add_jpx_alpha.
    alpha[i] = static_cast<std::uint32_t>(a);
  }
  return alpha;
}

// Interleaves the opacity samples, scaled to 8 bits, into the normalized pixels; false
// when the pixels are not plain grey or RGB (the image then keeps its original data).
Result<bool> add_jpx_alpha(ImagePixels& pixels_out, const std::vector<std::uint32_t>& alpha, std::uint64_t pixels,
                           std::uint32_t max, std::uint64_t pixel_cap) {
  const std::size_t channels = pixel_channels(pixels_out.type);
  // The size test guards the copy loop, which reads `channels` bytes for every pixel. Pixels that
  // already carry alpha are refused as well.
  if ((pixels_out.type != PixelType::Gray && pixels_out.type != PixelType::Rgb) ||
      pixels_out.bytes.size() != channels * pixels) {
    return false;
  }
  const std::uint64_t need = (channels + 1) * pixels;
  if (need > pixel_cap) {
    return ConvertError::limit("PDF JPX image with alpha needs " + str(need) + " normalized bytes; limit is " +
                               str(pixel_cap));
  }
  Bytes with_alpha(need);
  for (std::uint64_t i = 0; i < pixels; ++i) {
    std::copy_n(&pixels_out.bytes[i * channels], channels, &with_alpha[i * (channels + 1)]);
    // Adding half of `max` rounds to the nearest value. At 10 bits, 512 becomes (130560 + 511) /
    // 1023 = 128, where plain division would give 127. `max` is at least 1, as p is never 0.
    with_alpha[i * (channels + 1) + channels] =
        static_cast<std::uint8_t>((std::uint64_t{alpha[i]} * 255 + max / 2) / max);
  }
  pixels_out.bytes = std::move(with_alpha);
  pixels_out.type = channels == 1 ? PixelType::GrayAlpha : PixelType::Rgba;
  return true;
}

// The normalized pixels as a PNG within the pixel cap.
Result<EncodedImage> encode_jpx_png(const ImagePixels& pixels_out, std::uint64_t pixel_cap) {
  if (pixels_out.bytes.size() > pixel_cap) {
    return ConvertError::limit("PDF JPX normalized image exceeds " + str(pixel_cap) + " bytes");
  }
  EncodedImage out;
  bool header_failed = false;
  if (auto err = encode_png(pixels_out, out.data, header_failed)) {
    return ConvertError::invalid(
        (header_failed ? "cannot encode PDF JPX PNG: " : "cannot encode PDF JPX PNG samples: ") + *err);
  }
  // Checked again after encoding, since a PNG of pixels that hardly compress can be larger than
  // the raw pixels.
  if (out.data.size() > pixel_cap) return ConvertError::limit("PDF JPX PNG exceeds " + str(pixel_cap) + " bytes");
  out.media_type = "image/png";
  return out;
}

}  // namespace

Result<EncodedImage> decode_jpx_image(PdfRenderContext& ctx, const PdfObject& image, std::string_view name,
                                      std::uint64_t width, std::uint64_t height,
                                      const std::optional<PdfObject>& color_space) {
  const PdfObject dict = image.stream_dict();
  const std::uint64_t limit = ctx.content_limit;
  LQ_ASSIGN_OR_RETURN(Bytes data, decode_leading_filters(image, limit));
  // Takes `data` by reference and empties it, so every call must be the function's last step, as
  // in `return embed()`.
  auto embed = [&]() -> Result<EncodedImage> { return embed_jpx_original(ctx, name, data); };
  const PdfObject in_data_obj = dict.get("SMaskInData");
  const std::int64_t in_data = in_data_obj.is_int() ? *in_data_obj.as_int() : 0;
  // Decided from the dictionary alone, before the codestream is looked at, so this embedding
  // happens whether or not the header agrees with the dictionary.
  if (jpx_dict_needs_original(ctx, dict, in_data, width, height)) return embed();
  if (data.size() > limit) return ConvertError::limit("PDF JPX image stream exceeds " + str(limit) + " bytes");
  LQ_ASSIGN_OR_RETURN(Jp2Header header, extract_jp2_codestream(data));
  const std::optional<std::size_t> e = expected_components(color_space);
  const std::uint64_t sample_cap = std::min(limit, kJpxSampleCap);
  LQ_ASSIGN_OR_RETURN(const bool usable, check_jpx_header(header, width, height, color_space, e, in_data, sample_cap));
  if (!usable) return embed();
  const std::uint64_t pixels = width * height;  // both below 2^32, checked by the header
  const std::size_t n = header.components.size();
  const std::uint32_t p = header.components[0].precision;
  // The codec's own reason is not shown: an image it cannot decode is embedded as it stands.
  Result<codec::Jpeg2000Image> decoding = codec::decode_jpeg2000(data);
  if (!decoding.ok()) return embed();
  std::optional<codec::Jpeg2000Image> decoded(std::move(*decoding));
  const std::span<const codec::Jpeg2000Plane> planes = decoded->planes();
  // Must precede any use of the planes by index. The count is compared first, and n is at least 1,
  // so planes[0] exists when its size is read.
  if (planes.size() != n || planes[0].width != width || planes[0].height != height) {
    return ConvertError::invalid("PDF JPX decoder dimensions/components do not match the validated header");
  }
  const std::optional<JpxChannels> channels = jpx_channels(*decoded, n, p, width, height, color_space, e, in_data);
  if (!channels) return embed();
  const std::optional<std::size_t> opacity = channels->opacity;
  const std::size_t c = channels->colors.size();
  std::vector<double> matte;
  // Settled before any packing, while the original data can still be embedded.
  if (in_data == 2 && !read_jpx_matte(dict, color_space, c, matte)) return embed();
  // The header check holds p between 1 and 16, so the shift is well defined: 8 bits give 255, 12
  // bits give 4095.
  const std::uint32_t max = p == 32 ? 0xFFFFFFFFu : (1u << p) - 1;
  std::uint64_t row_bytes = 0;
  LQ_ASSIGN_OR_RETURN(Bytes packed,
                      pack_jpx_colors(*decoded, channels->colors, width, height, p, max, sample_cap, row_bytes));
  std::vector<std::uint32_t> alpha;
  // With SMaskInData 0 an opacity plane found earlier is neither read nor applied; it has only
  // been kept out of the colours.
  if (opacity && (in_data == 1 || in_data == 2)) {
    LQ_ASSIGN_OR_RETURN(alpha, read_jpx_alpha(*decoded, *opacity, pixels, max));
  }
  if (in_data == 2) {
    if (!opacity) return ConvertError::invalid("PDF JPX SMaskInData=2 image has no opacity component");
    // Undone in place on the packed rows, while colours and alpha still share the codestream's
    // precision and before any colour conversion changes the values the matte refers to.
    LQ_TRY(unpremultiply_jpx_matte(packed, JpxMatteLayout{row_bytes, width, height, c, p}, alpha, max, matte));
  }
  // Frees the four-byte samples before the next large buffers are made. `planes` must not be used
  // from here on; `packed` and `alpha` hold their own copies.
  decoded.reset();
  PdfObject plain_dict = dict.dict_copy();
  // Removed from a copy, so the samples are unpacked and converted without the dictionary's Decode
  // ranges and the image's own dictionary stays as it was. An SMask entry remains for the
  // conversion.
  plain_dict.remove("Decode");
  auto components =
      unpack_image_samples(plain_dict, packed, width, height, p, c, color_space ? &*color_space : nullptr);
  if (!components) return ConvertError::invalid("PDF JPX samples cannot be normalized");
  packed = Bytes();
  LQ_ASSIGN_OR_RETURN(ImagePixels pixels_out,
                      convert_pdf_image_pixels(ctx, plain_dict, std::move(*components), width, height, name));
  // The caller places the picture with the dictionary's width and height, and add_jpx_alpha pairs
  // pixels with alpha by index, so a result of another size cannot be used.
  if (pixels_out.width != width || pixels_out.height != height) {
    return ConvertError::invalid("PDF JPX image dimensions changed during sample normalization");
  }
  const std::uint64_t pixel_cap = std::min(limit, kJpxPixelByteCap);
  if (in_data == 1 || in_data == 2) {
    LQ_ASSIGN_OR_RETURN(const bool added, add_jpx_alpha(pixels_out, alpha, pixels, max, pixel_cap));
    if (!added) return embed();
  }
  return encode_jpx_png(pixels_out, pixel_cap);
}

}  // namespace lq::pdf
