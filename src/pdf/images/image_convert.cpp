// Image pixels: component bytes to grey or RGB pixels by colour space, the soft mask as an
// alpha channel, and the codecs the image pipeline uses (JPEG in and out, PNG out, Base64).
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "base/base64.hpp"
#include "base/byte_cursor.hpp"
#include "base/decoder_faults.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Converts unpacked component bytes to grey or RGB pixels, adds a soft mask as alpha, and wraps
// the JPEG and PNG libraries. convert_pdf_image_pixels leads the work: convert_colors picks a
// route by colour space, the byte count is checked, and the mask is then decoded and merged at a
// common size. Problems that still leave something to show become page warnings, the others are
// returned as errors. The codec functions return nothing on success and a message on failure. Each
// JPEG call owns its codec through TjHandle, whose handle is null when creation failed and must be
// tested before use.
struct TjHandle {
  tjhandle h = nullptr;
  explicit TjHandle(bool compress) : h(compress ? tjInitCompress() : tjInitDecompress()) {}
  ~TjHandle() {
    if (h != nullptr) tjDestroy(h);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  // Returned as a string of its own, because the library keeps its text in the handle, which is
  // destroyed with this object.
  std::string error() const { return h != nullptr ? tjGetErrorStr2(h) : "cannot create JPEG codec"; }
};

// On overflow out keeps its old value. When the product fits 64 bits but exceeds the limit, out is
// set and the result is still false.
bool product_fits(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t limit, std::uint64_t& out) {
  const auto ab = checked_mul(a, b);
  const auto abc = ab ? checked_mul(*ab, c) : std::nullopt;
  if (!abc) return false;
  out = *abc;
  return out <= limit;
}

// The weights add up to 256, so the shift by 8 divides by their sum: white gives 255 * 256 >> 8 =
// 255, pure red 54 * 255 >> 8 = 53. An incomplete group at the end is dropped.
Bytes luminance_of_rgb_bytes(std::span<const std::uint8_t> bytes, std::size_t step) {
  Bytes out;
  out.reserve(bytes.size() / step);
  for (std::size_t i = 0; i + step <= bytes.size(); i += step) {
    out.push_back(static_cast<std::uint8_t>((54u * bytes[i] + 183u * bytes[i + 1] + 19u * bytes[i + 2]) >> 8));
  }
  return out;
}

Bytes first_byte_of_each_chunk(std::span<const std::uint8_t> bytes, std::size_t step) {
  Bytes out;
  out.reserve(bytes.size() / step);
  for (std::size_t i = 0; i + step <= bytes.size(); i += step) out.push_back(bytes[i]);
  return out;
}

std::string str(std::uint64_t v) { return std::to_string(v); }

// A colour that cannot be evaluated becomes black, so one bad value does not fail the image.
std::array<std::uint8_t, 3> evaluate_or_black(PdfDocument* document, const PdfObject& space,
                                              std::span<const double> values) {
  auto rgb = parse_pdf_color_space(document, &space, values, 0);
  if (!rgb) return {0, 0, 0};
  return rgb_to_bytes(rgb->r, rgb->g, rgb->b);
}

struct Converted {
  Bytes bytes;
  PixelType type = PixelType::Gray;
  bool early = false;  // returned before the size check and without the soft mask
};

// Evaluates the palette into a table of 256 RGB colours first, then replaces each index byte by
// its three colour bytes.
Converted convert_indexed(PdfRenderContext& ctx, const PdfObject& cs, Bytes& components, std::string_view name) {
  Bytes palette;
  // The array holds the family, the base space, the highest index and the lookup data. The highest
  // index is not read, as the length of the table itself sets the bound below.
  if (cs.size() >= 4) {
    const PdfObject lookup = cs.at(3);
    if (auto table = indexed_lookup_bytes(lookup, ctx.document)) palette = std::move(*table);
  }
  const PdfObject base = cs.size() >= 2 ? cs.at(1) : PdfObject::null();
  const std::size_t m = cs.size() >= 2 ? pdf_color_space_components(ctx.document, &base) : 3;
  if (palette.empty() || m == 0) {
    add_warning(*ctx.page, "PDF indexed image " + std::string(name) + " has no usable palette");
    // The index bytes are returned as grey, marked early so that the caller applies neither its
    // size check nor the soft mask.
    return {std::move(components), PixelType::Gray, true};
  }
  const bool lab = base.is_array() && base.size() > 0 && base.at(0).is_name("Lab");
  const std::array<double, 4> range = lab ? lab_range_of(base) : default_lab_range();
  // Index bytes take 256 values: each entry is evaluated once.
  std::array<std::array<std::uint8_t, 3>, 256> colors{};
  std::vector<double> values(m);
  for (std::size_t i = 0; i < 256; ++i) {
    // A 6 byte palette with m = 3 holds entries 0 and 1, which end at bytes 3 and 6. Entry 2 would
    // end at 9, so the loop stops and all later colours stay zero.
    if ((i + 1) * m > palette.size()) break;  // past the palette: black
    for (std::size_t j = 0; j < m; ++j) {
      const double b = palette[i * m + j] / 255.0;
      if (lab && j == 0) {
        values[j] = b * 100.0;
      } else if (lab && j <= 2) {
        // Spreads the byte over the a or b range. With a range of -100 to 100, byte 51 gives -100
        // + 0.2 * 200 = -60.
        values[j] = range[(j - 1) * 2] + b * (range[(j - 1) * 2 + 1] - range[(j - 1) * 2]);
      } else {
        values[j] = b;
      }
    }
    colors[i] = evaluate_or_black(ctx.document, base, values);
  }
  Bytes out(components.size() * 3);
  // An index is a single byte, so it cannot reach past the 256 table entries.
  for (std::size_t p = 0; p < components.size(); ++p) std::copy_n(colors[components[p]].begin(), 3, &out[p * 3]);
  return {std::move(out), PixelType::Rgb, false};
}

// Scales each pixel's bytes to the ranges of its components and evaluates the colour space on
// them. Used for the spaces that need arithmetic or a tint transform.
Converted convert_evaluated(PdfRenderContext& ctx, const PdfObject& image_dict, const PdfObject& cs, Bytes& components,
                            std::uint64_t w, std::uint64_t h, std::string_view name) {
  const std::size_t n = pdf_color_space_components(ctx.document, &cs);
  const auto pixel_count = checked_mul(w, h);
  const auto sample_count = pixel_count ? checked_mul(*pixel_count, n) : std::nullopt;
  // The count must match exactly, because the loop below reads n bytes for every pixel without
  // further checks.
  if (n == 0 || !sample_count || *sample_count != components.size()) {
    add_warning(*ctx.page, "PDF image " + std::string(name) + " has incompatible color-space samples");
    return {std::move(components), PixelType::Rgb, true};
  }
  const bool lab = cs.at(0).is_name("Lab");
  // Components keep the range 0 to 1 unless the space is Lab.
  std::vector<std::pair<double, double>> ranges(n, {0.0, 1.0});
  if (lab) {
    const std::vector<double> decode = pdf_number_array(image_dict.get("Decode"));
    const std::array<double, 4> range = lab_range_of(cs);
    for (std::size_t k = 0; k < n; ++k) {
      // Each complete pair in Decode wins for its component. Without one, lightness runs from 0 to
      // 100 and the next two components take the range given by the colour space.
      if (2 * k + 1 < decode.size()) {
        ranges[k] = {decode[2 * k], decode[2 * k + 1]};
      } else if (k == 0) {
        ranges[k] = {0.0, 100.0};
      } else if (k <= 2) {
        ranges[k] = {range[(k - 1) * 2], range[(k - 1) * 2 + 1]};
      }
    }
  }
  const std::uint64_t expected = *sample_count;
  const std::uint64_t pixels = expected / n;
  Bytes out(pixels * 3);
  std::vector<double> values(n);
  // Equal samples give equal colours: small pixels (up to four components) are remembered,
  // so a tint transform runs once per distinct colour, not once per pixel.
  std::unordered_map<std::uint32_t, std::array<std::uint8_t, 3>> seen;
  constexpr std::size_t kMaxRemembered = 1 << 16;
  for (std::uint64_t p = 0; p < pixels; ++p) {
    const std::uint8_t* px = &components[p * n];
    std::uint32_t key = 0;
    if (n <= 4) {
      // Packs one byte per component, so bytes 1, 2, 3 give 0x010203. Five components would
      // overflow the 32 bits and let different colours share a key, which is why n is limited to
      // 4.
      for (std::size_t k = 0; k < n; ++k) key = (key << 8) | px[k];
      if (auto it = seen.find(key); it != seen.end()) {
        std::copy_n(it->second.begin(), 3, &out[p * 3]);
        continue;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      values[k] = ranges[k].first + px[k] / 255.0 * (ranges[k].second - ranges[k].first);
    }
    const auto rgb = evaluate_or_black(ctx.document, cs, values);
    std::copy_n(rgb.begin(), 3, &out[p * 3]);
    // The cap bounds the memory used by images with many colours. Once 65536 are stored, a new
    // colour is evaluated each time it occurs.
    if (n <= 4 && seen.size() < kMaxRemembered) seen.emplace(key, rgb);
  }
  return {std::move(out), PixelType::Rgb, false};
}

// Device spaces need no evaluation and are tested first. Several routes move components into the
// result, so the caller must use only the returned bytes afterwards.
Converted convert_colors(PdfRenderContext& ctx, const PdfObject& image_dict, Bytes& components, std::uint64_t w,
                         std::uint64_t h, std::string_view name) {
  const PdfObject raw_cs = image_dict.get("ColorSpace");
  const bool has_cs = image_dict.has_key("ColorSpace");
  const PdfObject cs = has_cs ? resolve_image_color_space(ctx, raw_cs) : PdfObject::null();
  if (cs.is_name("G") || cs.is_name("DeviceGray")) return {std::move(components), PixelType::Gray, false};
  if (cs.is_name("RGB") || cs.is_name("DeviceRGB")) return {std::move(components), PixelType::Rgb, false};
  // The short name counts four components like the long one, so it converts the same way.
  if (cs.is_name("DeviceCMYK") || cs.is_name("CMYK")) return {cmyk_bytes_to_rgb(components), PixelType::Rgb, false};
  if (cs.is_array() && cs.size() > 0) {
    const PdfObject family = cs.at(0);
    if (family.is_name("Indexed")) return convert_indexed(ctx, cs, components, name);
    if (family.is_name("ICCBased") && cs.size() >= 2) {
      // The profile itself is not applied; its component count alone picks the route. A missing N,
      // or one other than 1 and 4, is treated as RGB.
      const PdfObject n = cs.at(1).stream_dict().get("N");
      if (n.is_int() && *n.as_int() == 1) return {std::move(components), PixelType::Gray, false};
      if (n.is_int() && *n.as_int() == 4) return {cmyk_bytes_to_rgb(components), PixelType::Rgb, false};
      return {std::move(components), PixelType::Rgb, false};
    }
    if (family.is_name("Lab") || family.is_name("CalRGB") || family.is_name("CalGray") || family.is_name("DeviceN") ||
        family.is_name("Separation")) {
      return convert_evaluated(ctx, image_dict, cs, components, w, h, name);
    }
  }
  // Infers the components from the byte count: 300 bytes for 10x10 pixels give 3, taken as RGB.
  // The lower bound of 1 prevents a division by zero.
  const std::uint64_t c = components.size() / std::max<std::uint64_t>(w * h, 1);
  add_warning(*ctx.page,
              "PDF image " + std::string(name) + " color space was inferred from " + str(c) + " sample component(s)");
  if (c == 1) return {std::move(components), PixelType::Gray, false};
  if (c == 4) return {cmyk_bytes_to_rgb(components), PixelType::Rgb, false};
  // Other counts are also labelled RGB. Two components at 10x10 give 200 bytes, which then fail
  // the caller's check for 300.
  return {std::move(components), PixelType::Rgb, false};
}

// The soft mask's samples at mw x mh; none (with a warning) when they do not fit.
Result<std::optional<Bytes>> soft_mask_samples(PdfRenderContext& ctx, const PdfObject& mask, std::uint64_t mw,
                                               std::uint64_t mh, std::string_view name) {
  const PdfObject dict = mask.stream_dict();
  const PdfObject bpc = dict.get("BitsPerComponent");
  // A negative depth becomes 0, which matches none of the supported depths below, so those samples
  // are not unpacked.
  const std::uint64_t bits = bpc.is_int() ? static_cast<std::uint64_t>(std::max<std::int64_t>(*bpc.as_int(), 0)) : 8;
  const std::vector<std::string> filters = mask.filter_names();
  const std::uint64_t limit = ctx.content_limit;
  Bytes samples;
  if (std::find(filters.begin(), filters.end(), "DCTDecode") != filters.end()) {
    LQ_ASSIGN_OR_RETURN(Bytes data, decode_leading_filters(mask, limit));
    if (data.size() > limit) {
      return ConvertError::limit("PDF JPEG soft mask stream exceeds " + str(limit) + " bytes");
    }
    JpegFrame frame;
    bool has_frame = false;
    if (auto err = read_jpeg_header(data, frame, has_frame)) {
      return ConvertError::invalid("cannot read PDF JPEG soft mask metadata: " + *err);
    }
    if (!has_frame) return ConvertError::invalid("PDF JPEG soft mask has no image metadata");
    // The mask's own dictionary gives mw and mh, which may differ from the size of the image it
    // belongs to.
    if (frame.width != mw || frame.height != mh) {
      return ConvertError::invalid("PDF JPEG soft mask is " + str(frame.width) + "x" + str(frame.height) +
                                   "; expected " + str(mw) + "x" + str(mh));
    }
    std::uint64_t need = 0;
    // Checked before decoding, since decode_jpeg_pixels allocates the full product at once.
    if (!product_fits(frame.bytes_per_pixel, mw, mh, limit, need)) {
      const std::uint64_t shown = checked_mul(frame.bytes_per_pixel * mw, mh).value_or(UINT64_MAX);
      return ConvertError::limit("PDF JPEG soft mask expands to " + str(shown) + " bytes; limit is " + str(limit));
    }
    Bytes decoded;
    if (auto err = decode_jpeg_pixels(data, frame, decoded)) return jpeg_soft_mask_decode_error(*err);
    switch (frame.bytes_per_pixel) {
      case 1: samples = std::move(decoded); break;
      case 2: samples = first_byte_of_each_chunk(decoded, 2); break;
      case 3: samples = luminance_of_rgb_bytes(decoded, 3); break;
      // Four-component data goes through RGB first, then to one luminance byte per pixel.
      default: samples = luminance_of_rgb_bytes(cmyk_bytes_to_rgb(decoded), 3); break;
    }
    if (samples.size() != mw * mh) {
      return ConvertError::invalid("PDF JPEG soft mask decoded to " + str(samples.size()) + " samples; expected " +
                                   str(mw * mh));
    }
    return std::optional<Bytes>(std::move(samples));
  }
  LQ_ASSIGN_OR_RETURN(Bytes decoded, decode_predicted_stream(*ctx.document, mask, limit));
  samples = std::move(decoded);
  if (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) {
    const PdfObject gray = PdfObject::name("DeviceGray");
    // Expands packed samples to one byte each: an 8x2 mask at one bit has 2 bytes and becomes 16.
    // If unpacking fails, the raw bytes stay and the count below decides whether they can be used.
    if (auto unpacked = unpack_image_samples(dict, samples, mw, mh, bits, 1, &gray)) samples = std::move(*unpacked);
  }
  // Here a wrong count costs only the mask. In the JPEG branch above it is an error and the whole
  // image fails.
  if (samples.size() != mw * mh) {
    add_warning(*ctx.page, "PDF image " + std::string(name) + " soft mask decoded to the wrong number of samples");
    return std::optional<Bytes>();
  }
  return std::optional<Bytes>(std::move(samples));
}

// A non-integer value takes the fallback, while zero and negative integers become 1. The result is
// at least 1 even for a fallback of 0.
std::uint64_t positive_or(const PdfObject& value, std::uint64_t fallback) {
  const std::uint64_t v =
      value.is_int() ? static_cast<std::uint64_t>(std::max<std::int64_t>(*value.as_int(), 0)) : fallback;
  return std::max<std::uint64_t>(v, 1);
}

}  // namespace

std::size_t pixel_channels(PixelType type) {
  switch (type) {
    case PixelType::Gray: return 1;
    case PixelType::Rgb: return 3;
    case PixelType::GrayAlpha: return 2;
    case PixelType::Rgba: return 4;
  }
  return 1;
}

Result<ImagePixels> convert_pdf_image_pixels(PdfRenderContext& ctx, const PdfObject& image_dict, Bytes components,
                                             std::uint64_t width, std::uint64_t height, std::string_view name) {
  // Consumes components. From here on only c holds the pixel data.
  Converted c = convert_colors(ctx, image_dict, components, width, height, name);
  ImagePixels out{std::move(c.bytes), width, height, c.type};
  // An early result already has its warning, and its byte count need not match its pixel type.
  if (c.early) return out;
  const std::size_t channels = pixel_channels(c.type);
  const auto pixels = checked_mul(width, height);
  const auto expected = pixels ? checked_mul(*pixels, channels) : std::nullopt;
  // Later steps index the pixels by width, height and channels, so a 10x10 RGB image must have
  // exactly 300 bytes.
  if (!expected || *expected != out.bytes.size()) {
    // A size past 64 bits shows as its wrapped product.
    const std::uint64_t shown = expected ? *expected : pixels ? *pixels * channels : width * height;
    return ConvertError::invalid("PDF image " + std::string(name) + " decoded to " + str(out.bytes.size()) +
                                 " bytes; expected " + str(shown));
  }
  const PdfObject mask = image_dict.get("SMask");
  // A missing soft mask, or one that is not a stream, leaves the image opaque.
  if (!mask.is_stream()) return out;
  const PdfObject mask_dict = mask.stream_dict();
  const std::uint64_t mw = positive_or(mask_dict.get("Width"), width);
  const std::uint64_t mh = positive_or(mask_dict.get("Height"), height);
  // An error in the mask is returned and fails the image. An empty result only drops the mask.
  LQ_ASSIGN_OR_RETURN(std::optional<Bytes> alpha, soft_mask_samples(ctx, mask, mw, mh, name));
  if (!alpha) return out;
  // The output takes the larger size on each axis, so neither the image nor the mask loses detail.
  // A 100x50 image with a 40x80 mask becomes 100x80.
  const std::uint64_t ow = std::max(width, mw), oh = std::max(height, mh);
  std::uint64_t need = 0;
  // The merged size can exceed both inputs, so it is checked again with the alpha byte included:
  // 100x80 RGB needs 100 * 80 * 4 = 32000 bytes.
  if (!product_fits(ow, oh, channels + 1, ctx.content_limit, need)) {
    add_warning(*ctx.page, "PDF image " + std::string(name) + " soft mask output exceeds the " +
                               str(ctx.content_limit) +
                               " byte image limit; the base image is shown without its soft mask");
    return out;
  }
  out.bytes = merge_soft_mask(out.bytes, width, height, channels, *alpha, mw, mh, ow, oh);
  out.width = ow;
  out.height = oh;
  // Grey gains one channel and has two, RGB becomes four.
  out.type = channels == 1 ? PixelType::GrayAlpha : PixelType::Rgba;
  return out;
}

// Returns the mask alone at its own size. Width and height only stand in for dimensions the mask's
// dictionary does not give.
Result<std::optional<ImagePixels>> pdf_soft_mask_alpha(PdfRenderContext& ctx, const PdfObject& image_dict,
                                                       std::uint64_t width, std::uint64_t height,
                                                       std::string_view name) {
  const PdfObject mask = image_dict.get("SMask");
  const PdfObject mask_dict = mask.stream_dict();
  const std::uint64_t mw = positive_or(mask_dict.get("Width"), width);
  const std::uint64_t mh = positive_or(mask_dict.get("Height"), height);
  LQ_ASSIGN_OR_RETURN(std::optional<Bytes> alpha, soft_mask_samples(ctx, mask, mw, mh, name));
  if (!alpha) return std::optional<ImagePixels>();
  // The grey byte of each pair stays 0 and the mask goes into the second: samples 10 and 200
  // become 0, 10, 0, 200.
  Bytes pixels(alpha->size() * 2, 0);
  for (std::size_t i = 0; i < alpha->size(); ++i) pixels[2 * i + 1] = (*alpha)[i];
  return std::optional<ImagePixels>(ImagePixels{std::move(pixels), mw, mh, PixelType::GrayAlpha});
}

std::optional<std::string> read_jpeg_header(std::span<const std::uint8_t> data, JpegFrame& frame, bool& has_frame) {
  has_frame = false;
  TjHandle tj(false);
  if (tj.h == nullptr) return tj.error();
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  // The library takes the length as unsigned long, which has 32 bits on some platforms, so longer
  // data is refused before the cast.
  if (data.empty() || data.size() > static_cast<std::size_t>(ULONG_MAX)) return std::string("empty JPEG data");
  if (tjDecompressHeader3(tj.h, data.data(), static_cast<unsigned long>(data.size()), &w, &h, &subsamp, &colorspace) !=
      0) {
    return tj.error();
  }
  // This returns no error yet leaves has_frame false, so callers must test both before they use
  // the frame.
  if (w <= 0 || h <= 0) return std::nullopt;
  has_frame = true;
  frame.width = static_cast<std::uint64_t>(w);
  frame.height = static_cast<std::uint64_t>(h);
  // YCCK is CMYK in another encoding and also decodes to four bytes. Anything else that is not
  // grey is decoded as RGB.
  frame.bytes_per_pixel = colorspace == TJCS_GRAY ? 1 : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? 4 : 3;
  return std::nullopt;
}

// The frame must come from read_jpeg_header on the same data, because its sizes set both the
// buffer and the output format.
std::optional<std::string> decode_jpeg_pixels(std::span<const std::uint8_t> data, const JpegFrame& frame, Bytes& out) {
  TjHandle tj(false);
  if (tj.h == nullptr) return tj.error();
  const int format = frame.bytes_per_pixel == 1 ? TJPF_GRAY : frame.bytes_per_pixel == 4 ? TJPF_CMYK : TJPF_RGB;
  const std::size_t bpp = frame.bytes_per_pixel == 2 ? 1 : frame.bytes_per_pixel;
  // The library writes straight into this buffer, so it has its full size beforehand. The product
  // is not checked here: callers compare it with their limit first.
  out.assign(frame.width * frame.height * bpp, 0);
  // Progressive scans are limited so that a crafted stream cannot spin the decoder.
  if (tjDecompress2(tj.h, data.data(), static_cast<unsigned long>(data.size()), out.data(),
                    static_cast<int>(frame.width), 0, static_cast<int>(frame.height), format,
                    TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT) != 0) {
    // Only a fatal error fails the call. After a mere warning the pixels decoded so far are kept.
    if (tjGetErrorCode(tj.h) == TJERR_FATAL) return tj.error();
  }
  return std::nullopt;
}

std::optional<std::string> encode_png(const ImagePixels& pixels, Bytes& out, bool& header_failed) {
  // Stays true until the header is accepted, so the caller can tell a header failure from a
  // failure in the pixel data.
  header_failed = true;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return std::string("cannot create PNG encoder");
  // Makes the encoder collect its output in memory, where spng_get_png_buffer fetches it below.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (pixels.width > 0xFFFFFFFFu || pixels.height > 0xFFFFFFFFu) return std::string("image too large for PNG");
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(pixels.width);
  ihdr.height = static_cast<std::uint32_t>(pixels.height);
  ihdr.bit_depth = 8;
  // The enumerator is cast directly to the PNG colour type, so PixelType must keep PNG's numbers:
  // 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA.
  ihdr.color_type = static_cast<std::uint8_t>(pixels.type);
  if (int err = spng_set_ihdr(ctx.get(), &ihdr); err != 0) return png_fault_text(err);
  header_failed = false;
  if (int err =
          spng_encode_image(ctx.get(), pixels.bytes.data(), pixels.bytes.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
      err != 0) {
    return png_fault_text(err);
  }
  std::size_t len = 0;
  int err = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &len, &err);
  if (buffer == nullptr) return png_fault_text(err);
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  out.assign(p, p + len);
  // Fetching the buffer passes its ownership to the caller. Freeing the encoder context does not
  // release it.
  std::free(buffer);
  return std::nullopt;
}

std::optional<std::string> encode_jpeg(const ImagePixels& pixels, int quality, Bytes& out) {
  TjHandle tj(true);
  if (tj.h == nullptr) return tj.error();
  // Everything but Gray is read as three-byte RGB, so images with alpha must not be passed in.
  // encode_pixels filters them out.
  const bool gray = pixels.type == PixelType::Gray;
  // A null buffer tells the library to allocate the output itself, and such memory has to be
  // released with tjFree.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // 4:4:4 sampling keeps colour at full resolution, so sharp coloured edges do not smear. The
  // pitch of 0 means rows without padding.
  if (tjCompress2(tj.h, pixels.bytes.data(), static_cast<int>(pixels.width), 0, static_cast<int>(pixels.height),
                  gray ? TJPF_GRAY : TJPF_RGB, &buffer, &size, gray ? TJSAMP_GRAY : TJSAMP_444, quality,
                  TJFLAG_ACCURATEDCT) != 0) {
    if (buffer != nullptr) tjFree(buffer);
    return tj.error();
  }
  out.assign(buffer, buffer + size);
  tjFree(buffer);
  return std::nullopt;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

}  // namespace lq::pdf
