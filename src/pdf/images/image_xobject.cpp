// Image XObjects and inline images: the dictionary read, the size budget checked before any
// buffer exists, the samples decoded (or JPEG data passed through), converted, encoded and
// placed as one image node in the unit square of the current transformation.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

std::string str(std::uint64_t v) { return std::to_string(v); }

std::uint64_t dimension(const PdfObject& value) {
  if (!value.is_int()) return 1;
  const std::int64_t v = *value.as_int();
  return v < 1 ? 1 : static_cast<std::uint64_t>(v);
}

struct FilterFlags {
  bool dct = false, jpx = false, ccitt = false, jbig2 = false;
};

FilterFlags filter_flags(const std::vector<std::string>& filters) {
  FilterFlags f;
  for (const std::string& name : filters) {
    f.dct |= name == "DCTDecode";
    f.jpx |= name == "JPXDecode";
    f.ccitt |= name == "CCITTFaxDecode";
    f.jbig2 |= name == "JBIG2Decode";
  }
  return f;
}

bool is_gray_space(const PdfObject& cs) {
  if (cs.is_name("G") || cs.is_name("DeviceGray")) return true;
  return cs.is_array() && cs.size() > 0 && cs.at(0).is_name("CalGray");
}

// Decoded JPEG samples in the layout the colour pipeline expects (CMYK inverted).
Result<Bytes> decode_jpeg_image(const PdfObject& image, std::uint64_t width, std::uint64_t height,
                                std::uint64_t limit) {
  LQ_ASSIGN_OR_RETURN(Bytes data, decode_leading_filters(image, limit));
  if (data.size() > limit) return ConvertError::limit("PDF JPEG stream exceeds " + str(limit) + " bytes");
  JpegFrame frame;
  bool has_frame = false;
  if (auto err = read_jpeg_header(data, frame, has_frame)) {
    return ConvertError::invalid("cannot read PDF JPEG metadata: " + *err);
  }
  if (!has_frame) return ConvertError::invalid("PDF JPEG has no image metadata");
  if (frame.width != width || frame.height != height) {
    return ConvertError::invalid("PDF JPEG is " + str(frame.width) + "x" + str(frame.height) + "; expected " +
                                 str(width) + "x" + str(height));
  }
  const auto row = checked_mul(frame.bytes_per_pixel, width);
  const auto need = row ? checked_mul(*row, height) : std::nullopt;
  if (!need || *need > limit) {
    // A size past 64 bits shows as its wrapped product.
    const std::uint64_t shown = need ? *need : row ? *row * height : frame.bytes_per_pixel * width;
    return ConvertError::limit("PDF JPEG expands to " + str(shown) + " bytes; limit is " + str(limit));
  }
  Bytes out;
  if (auto err = decode_jpeg_pixels(data, frame, out)) return jpeg_decode_error(*err);
  if (frame.bytes_per_pixel == 4) {
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(255 - b);
  }
  return out;
}

// Pass-through is only safe when the JPEG is what the dictionary says: same size and a
// component count the colour space draws as it stands.
bool jpeg_matches_dictionary(std::span<const std::uint8_t> data, std::uint64_t width, std::uint64_t height,
                             const std::optional<PdfObject>& cs) {
  JpegFrame frame;
  bool has_frame = false;
  if (read_jpeg_header(data, frame, has_frame) || !has_frame) return false;
  if (frame.width != width || frame.height != height) return false;
  if (!cs) return frame.bytes_per_pixel == 1 || frame.bytes_per_pixel == 3;
  return frame.bytes_per_pixel == (is_gray_space(*cs) ? 1u : 3u);
}

// The JPEG a page carries of a stream passed through, as the shared JPEG path keeps a
// picture: its compressed picture without metadata when it decodes in full, what decoded
// encoded again (with its notice) otherwise. PDF viewers draw the stream as stored, so an
// Exif orientation is not applied. Nothing when the header disagrees with the dictionary or
// the decoder cannot read the stream.
std::optional<Bytes> kept_jpeg(PdfRenderContext& ctx, std::span<const std::uint8_t> data, std::uint64_t width,
                               std::uint64_t height, const std::optional<PdfObject>& cs, const std::string& shown) {
  if (!jpeg_matches_dictionary(data, width, height, cs)) return std::nullopt;
  Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(data, "PDF image " + shown, width * height);
  if (!kept.ok()) return std::nullopt;
  if (kept->notice) add_warning(*ctx.page, *kept->notice);
  return std::move(kept->bytes);
}

std::string data_uri(const EncodedImage& picture) {
  return "data:" + picture.media_type + ";base64," + base64_encode(picture.data);
}

// What one image turns into before it is placed: its data URI and what placing it needs.
// `fill_alpha` is false for stencil masks, whose pixels carry the fill alpha already (they
// are painted in the fill paint, opacity included); every other image takes it as its
// opacity.
struct PreparedImage {
  std::string href;
  std::uint64_t width = 1, height = 1;
  bool interpolate = false;
  bool fill_alpha = true;
  std::vector<std::string> warnings;  // said while it was decoded, said again at every use
  // A JPEG kept as it is carries its soft mask as a picture of its own, drawn as the
  // image's alpha mask (empty: none).
  std::string mask_href;
  std::uint64_t mask_width = 1, mask_height = 1;
};

PreparedImage prepared_picture(std::string href, std::uint64_t width, std::uint64_t height, bool interpolate,
                               bool fill_alpha) {
  PreparedImage picture;
  picture.href = std::move(href);
  picture.width = width;
  picture.height = height;
  picture.interpolate = interpolate;
  picture.fill_alpha = fill_alpha;
  return picture;
}

// Whether an image drawn at `transform` (over the unit square) shows its pixels larger
// than they are.
bool magnified(const Matrix& transform, std::uint64_t width, std::uint64_t height) {
  return std::hypot(transform[0], transform[1]) > static_cast<double>(width) ||
         std::hypot(transform[2], transform[3]) > static_cast<double>(height);
}

Status place_image(PdfRenderContext& ctx, const PreparedImage& picture, std::string_view name) {
  ++ctx.content_node_count;
  ImageNode node;
  node.id = "pdf-image-" + str(ctx.page->number) + "-" + str(ctx.content_node_count);
  node.href = picture.href;
  node.x = 0;
  node.y = 0;
  node.width = 1;
  node.height = 1;
  node.opacity = picture.fill_alpha ? ctx.gs.fill_alpha : 1.0;
  static constexpr Matrix kFlip = {1, 0, 0, -1, 0, 1};
  node.transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, kFlip));
  node.clip_id = ctx.gs.clip_id;
  node.meta.kind = "image";
  node.meta.source_id = "page:" + str(ctx.page->number) + ":xobject:" + utf8_lossy(name);
  node.meta.blend_mode = ctx.gs.blend_mode;
  node.meta.mask_id = ctx.gs.soft_mask_id.value_or("");
  node.meta.alpha_is_shape = ctx.gs.alpha_is_shape;
  node.meta.image_rendering =
      !picture.interpolate && magnified(node.transform, picture.width, picture.height) ? "pixelated" : "auto";
  if (picture.mask_href.empty()) {
    ctx.page->nodes.push_back(Node(std::move(node)));
    return ok_status();
  }
  // The image's own soft mask: an alpha mask holding the mask's picture where the image
  // stands. Under a soft mask of the graphics state, a group carries that one.
  ++ctx.mask_count;
  Mask mask;
  mask.id = "pdf-mask-" + str(ctx.page->number) + "-" + str(ctx.mask_count);
  mask.mask_type = "alpha";
  ImageNode alpha;
  alpha.id = mask.id + "-image";
  alpha.href = picture.mask_href;
  alpha.width = 1;
  alpha.height = 1;
  alpha.transform = node.transform;
  alpha.meta.kind = "soft-mask-image";
  alpha.meta.image_rendering =
      !picture.interpolate && magnified(node.transform, picture.mask_width, picture.mask_height) ? "pixelated" : "auto";
  mask.nodes.push_back(Node(std::move(alpha)));
  ctx.page->masks.push_back(std::move(mask));
  if (node.meta.mask_id.empty()) {
    node.meta.mask_id = ctx.page->masks.back().id;
    ctx.page->nodes.push_back(Node(std::move(node)));
    return ok_status();
  }
  GroupNode group;
  group.id = node.id + "-group";
  group.meta = node.meta;
  group.meta.image_rendering.clear();
  node.meta.blend_mode.clear();
  node.meta.mask_id = ctx.page->masks.back().id;
  group.nodes.push_back(Node(std::move(node)));
  ctx.page->nodes.push_back(Node(std::move(group)));
  return ok_status();
}

// A stencil painted in a grey (black above all: the glyphs of bitmap fonts) needs no
// colour channels: grey and alpha draw the same pixels at half the size.
void pack_grey_stencil(ImagePixels& pixels) {
  const Bytes& rgba = pixels.bytes;
  if (pixels.type != PixelType::Rgba || rgba.size() < 4 || rgba[0] != rgba[1] || rgba[1] != rgba[2]) return;
  Bytes grey(rgba.size() / 2);
  for (std::size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 2) {
    grey[o] = rgba[i];
    grey[o + 1] = rgba[i + 3];
  }
  pixels.bytes = std::move(grey);
  pixels.type = PixelType::GrayAlpha;
}

Result<EncodedImage> encode_pixels(const ImagePixels& pixels, bool as_jpeg) {
  EncodedImage out;
  if (as_jpeg && pixels.width < 65536 && pixels.height < 65536 &&
      (pixels.type == PixelType::Gray || pixels.type == PixelType::Rgb)) {
    if (auto err = encode_jpeg(pixels, 92, out.data)) {
      return ConvertError::invalid("cannot encode normalized PDF JPEG: " + *err);
    }
    out.media_type = "image/jpeg";
    return out;
  }
  bool header_failed = false;
  if (auto err = encode_png(pixels, out.data, header_failed)) {
    return ConvertError::invalid(
        (header_failed ? "cannot encode PDF image as PNG: " : "cannot encode PDF image data: ") + *err);
  }
  out.media_type = "image/png";
  return out;
}

// Decodes one image into its data URI; none when it is skipped with a warning.
Result<std::optional<PreparedImage>> prepare_pdf_image(PdfRenderContext& ctx, const PdfObject& image,
                                                       std::string_view name) {
  using Prepared = std::optional<PreparedImage>;
  const PdfObject dict = image.stream_dict();
  const std::string shown = utf8_lossy(name);
  const PdfObject w_obj = dict.get("Width"), h_obj = dict.get("Height");
  const std::uint64_t width = dimension(w_obj), height = dimension(h_obj);
  const auto pixel_count = checked_mul(width, height);
  if (!pixel_count) return ConvertError::limit("PDF image " + shown + " dimensions overflow");
  const std::uint64_t pixels = *pixel_count;
  const bool image_mask = dict.get("ImageMask").as_bool().value_or(false);
  const bool has_cs = dict.has_key("ColorSpace");
  const std::optional<PdfObject> cs =
      has_cs ? std::optional<PdfObject>(resolve_image_color_space(ctx, dict.get("ColorSpace"))) : std::nullopt;
  std::uint64_t estimate = 4;
  if (!image_mask) {
    const std::uint64_t n = pdf_color_space_components(ctx.document, cs ? &*cs : nullptr);
    const std::uint64_t base = cs && is_gray_space(*cs) ? 1 : 3;
    const PdfObject in_data = dict.get("SMaskInData");
    const bool alpha = dict.has_key("SMask") || (in_data.is_int() && *in_data.as_int() != 0);
    estimate = std::max<std::uint64_t>(n, base + (alpha ? 1 : 0));
  }
  const auto byte_count = checked_mul(pixels, estimate);
  if (!byte_count) return ConvertError::limit("PDF image " + shown + " dimensions overflow");
  const std::uint64_t budget = *byte_count;
  const bool huge_field = (w_obj.is_int() && *w_obj.as_int() >= (std::int64_t{1} << 32)) ||
                          (h_obj.is_int() && *h_obj.as_int() >= (std::int64_t{1} << 32));
  if (huge_field || budget > ctx.content_limit) {
    return ConvertError::limit("PDF image " + shown + " expands to " + str(width) + "x" + str(height) + " pixels at " +
                               str(estimate) + " byte(s) per pixel; limit is " + str(ctx.content_limit) + " bytes");
  }
  const std::vector<std::string> filters = image.filter_names();
  const FilterFlags flags = filter_flags(filters);
  const bool interpolate = dict.get("Interpolate").as_bool().value_or(false);

  // A JPEG in grey or RGB is kept as it is; its soft mask (without a matte: the colours
  // would need un-premultiplying) becomes a picture of its own.
  const PdfObject smask = dict.get("SMask");
  const bool own_mask = smask.is_stream() && !smask.stream_dict().has_key("Matte");
  if (flags.dct && (!dict.has_key("SMask") || own_mask) && !dict.has_key("Decode") && !image_mask &&
      (!cs || cs->is_name("G") || cs->is_name("RGB") || cs->is_name("DeviceGray") || cs->is_name("DeviceRGB"))) {
    LQ_ASSIGN_OR_RETURN(Bytes data, decode_leading_filters(image, ctx.content_limit));
    if (std::optional<Bytes> kept = kept_jpeg(ctx, data, width, height, cs, shown)) {
      PreparedImage prepared =
          prepared_picture(data_uri(EncodedImage{std::move(*kept), "image/jpeg"}), width, height, interpolate, true);
      if (own_mask) {
        LQ_ASSIGN_OR_RETURN(std::optional<ImagePixels> alpha, pdf_soft_mask_alpha(ctx, dict, width, height, shown));
        if (alpha) {
          LQ_ASSIGN_OR_RETURN(EncodedImage encoded, encode_pixels(*alpha, false));
          prepared.mask_href = data_uri(encoded);
          prepared.mask_width = alpha->width;
          prepared.mask_height = alpha->height;
        }
      }
      return Prepared(std::move(prepared));
    }
    // A header that disagrees with the dictionary, or a stream the decoder cannot read, is
    // decoded below (never embedded blind), which says why it is skipped.
  }
  if (flags.jpx && !flags.jbig2) {
    LQ_ASSIGN_OR_RETURN(EncodedImage picture, decode_jpx_image(ctx, image, shown, width, height, cs));
    return Prepared(prepared_picture(data_uri(picture), width, height, interpolate, true));
  }

  Bytes data;
  std::uint64_t bits = 8;
  if (flags.jbig2) {
    add_warning(*ctx.page, "PDF image " + shown + " uses the unsupported JBIG2Decode filter and was skipped");
    return Prepared();
  }
  if (flags.dct) {
    LQ_ASSIGN_OR_RETURN(data, decode_jpeg_image(image, width, height, ctx.content_limit));
  } else if (flags.ccitt) {
    const InlineImageParams params = read_ccitt_params(image, width, height);
    LQ_ASSIGN_OR_RETURN(Bytes coded, decode_leading_filters(image, ctx.content_limit));
    auto decoded = decode_ccitt_fax(params, coded, ctx.content_limit);
    if (!decoded) return ConvertError::invalid("PDF CCITT image " + shown + " could not be decoded");
    data = std::move(*decoded);
  } else {
    LQ_ASSIGN_OR_RETURN(data, decode_predicted_stream(*ctx.document, image, ctx.content_limit));
    const PdfObject bpc = dict.get("BitsPerComponent");
    if (bpc.is_int()) {
      const std::int64_t b = *bpc.as_int();
      if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16) {
        add_warning(*ctx.page, "PDF image " + shown + " uses " + std::to_string(b) + "-bit samples and was skipped");
        return Prepared();
      }
      bits = static_cast<std::uint64_t>(b);
    } else {
      bits = image_mask ? 1 : 8;
    }
  }

  ImagePixels out;
  if (image_mask) {
    auto rgba = stencil_mask_to_rgba(dict, data, width, height, bits, ctx.gs.fill_paint);
    if (!rgba) {
      add_warning(*ctx.page, "PDF stencil image " + shown + " has invalid packed samples and was skipped");
      return Prepared();
    }
    out = ImagePixels{std::move(*rgba), width, height, PixelType::Rgba};
    pack_grey_stencil(out);
  } else {
    const std::uint64_t n = pdf_color_space_components(ctx.document, cs ? &*cs : nullptr);
    PdfObject unpack_dict = dict;
    if (flags.dct && cs && (cs->is_name("CMYK") || cs->is_name("DeviceCMYK"))) {
      unpack_dict = dict.dict_copy();
      unpack_dict.remove("Decode");
    }
    auto components = unpack_image_samples(unpack_dict, data, width, height, bits, n, cs ? &*cs : nullptr);
    if (!components) {
      add_warning(*ctx.page, "PDF image " + shown + " has invalid packed samples and was skipped");
      return Prepared();
    }
    LQ_ASSIGN_OR_RETURN(out, convert_pdf_image_pixels(ctx, dict, std::move(*components), width, height, shown));
  }
  LQ_ASSIGN_OR_RETURN(EncodedImage picture, encode_pixels(out, flags.dct));
  return Prepared(prepared_picture(data_uri(picture), width, height, interpolate, !image_mask));
}

// Encoded images of one page, by what decides their pixels, so that an image drawn again
// (a logo on every form, a bitmap glyph in every word) is decoded, converted and encoded
// once. Bounded by the bytes of the data URIs kept; past the bound images are decoded at
// each use as before. The output is the same either way.
// The document keeps those that were decoded without a warning (a warning names the
// image's resource name, which another page may spell otherwise) for the pages after it:
// the background of every slide, the same bitmap font on every page. It holds less, as it
// lives for the whole conversion on every worker.
constexpr std::uint64_t kImageCacheBytes = std::uint64_t{128} << 20;
constexpr std::uint64_t kDocumentImageCacheBytes = std::uint64_t{32} << 20;
constexpr std::size_t kMaxInlineKeyBytes = 64 << 10;

struct PageImageCache {
  std::unordered_map<std::string, std::shared_ptr<const PreparedImage>> entries;
  std::uint64_t bytes = 0;
};

PageImageCache& page_image_cache(PdfRenderContext& ctx) {
  std::shared_ptr<void>& slot = ctx.resource_cache->other["image-cache"];
  if (!slot) slot = std::make_shared<PageImageCache>();
  return *static_cast<PageImageCache*>(slot.get());
}

PageImageCache* document_image_cache(PdfRenderContext& ctx) {
  if (ctx.document == nullptr) return nullptr;
  std::shared_ptr<void>& slot = ctx.document->image_cache();
  if (!slot) slot = std::make_shared<PageImageCache>();
  return static_cast<PageImageCache*>(slot.get());
}

// A value of an inline image's dictionary written out for its cache key (depth bounded:
// inline dictionaries hold names, numbers, small arrays and lookup strings).
void append_key_value(std::string& key, const PdfObject& value, int depth) {
  key += static_cast<char>('0' + static_cast<int>(value.kind()));
  if (depth > 4) return;
  if (auto n = value.as_number()) {
    key += std::to_string(*n);
  } else if (auto name = value.as_name()) {
    key += *name;
  } else if (auto text = value.as_string()) {
    key += std::to_string(text->size());
    key += ':';
    key += *text;
  } else if (value.is_array()) {
    for (const PdfObject& item : value.items()) append_key_value(key, item, depth + 1);
  } else if (value.is_dict()) {
    for (const std::string& k : value.keys()) {
      key += '/';
      key += k;
      append_key_value(key, value.get(k), depth + 1);
    }
  } else if (auto b = value.as_bool()) {
    key += *b ? 't' : 'f';
  }
  key += ';';
}

bool is_device_space_name(const std::string& name) {
  return name == "G" || name == "RGB" || name == "CMYK" || name == "DeviceGray" || name == "DeviceRGB" ||
         name == "DeviceCMYK";
}

// What decides an image's pixels: the object (or an inline image's dictionary and data),
// and for a stencil mask the fill paint. None when the pixels depend on more (a colour
// space named by the current resources) or the inline data is large.
std::optional<std::string> image_cache_key(const PdfRenderContext& ctx, const PdfObject& image) {
  const PdfObject dict = image.stream_dict();
  const PdfObject cs = dict.get("ColorSpace");
  if (auto name = cs.as_name(); name && !is_device_space_name(*name)) return std::nullopt;
  std::string key;
  if (std::optional<PdfObjectId> id = image.object_id()) {
    key = "x" + std::to_string(id->number) + "." + std::to_string(id->generation);
  } else {
    Result<Bytes> raw = image.raw_bytes();
    if (!raw || raw->size() > kMaxInlineKeyBytes) return std::nullopt;
    key = "i";
    append_key_value(key, dict, 0);
    key.append(reinterpret_cast<const char*>(raw->data()), raw->size());
  }
  if (dict.get("ImageMask").as_bool().value_or(false)) {
    key += "|m";
    key += std::to_string(ctx.gs.fill_paint.index());
    if (const auto* solid = std::get_if<PaintSolid>(&ctx.gs.fill_paint)) {
      key += solid->color;
      key += ' ';
      key += std::to_string(solid->opacity);
    }
  }
  return key;
}

// Prepares the image, or takes it from the page's cache; the warnings its decoding gave
// are said again at every use (the page may be a Type3 glyph's own).
Result<std::shared_ptr<const PreparedImage>> prepared_image(PdfRenderContext& ctx, const PdfObject& image,
                                                            std::string_view name) {
  const std::optional<std::string> key = image_cache_key(ctx, image);
  PageImageCache& cache = page_image_cache(ctx);
  PageImageCache* kept = key ? document_image_cache(ctx) : nullptr;
  if (key) {
    if (auto it = cache.entries.find(*key); it != cache.entries.end()) {
      for (const std::string& warning : it->second->warnings) add_warning_str(*ctx.page, warning);
      return it->second;
    }
    if (kept != nullptr) {
      if (auto it = kept->entries.find(*key); it != kept->entries.end()) return it->second;
    }
  }
  // The decoding says its warnings into an empty list (and index), so that those the page
  // already holds are caught too.
  Page& page = *ctx.page;
  std::vector<std::string> earlier = std::exchange(page.warnings, {});
  auto earlier_index = std::exchange(page.warning_index, {});
  Result<std::optional<PreparedImage>> made = prepare_pdf_image(ctx, image, name);
  std::vector<std::string> said = std::exchange(page.warnings, std::move(earlier));
  page.warning_index = std::move(earlier_index);
  for (const std::string& warning : said) add_warning_str(*ctx.page, warning);
  if (!made) return made.error();
  if (!*made) return std::shared_ptr<const PreparedImage>();
  (*made)->warnings = std::move(said);
  auto shared = std::make_shared<const PreparedImage>(std::move(**made));
  const std::uint64_t size = shared->href.size() + shared->mask_href.size();
  if (key && size <= kImageCacheBytes - cache.bytes) {
    cache.bytes += size;
    cache.entries.emplace(*key, shared);
  }
  // The document's bound counts the keys too: an inline image's key holds its data, and the
  // pages of a long document may show many small ones whose data compresses well.
  const std::uint64_t kept_size = key ? key->size() + size : 0;
  if (kept != nullptr && shared->warnings.empty() && kept_size <= kDocumentImageCacheBytes - kept->bytes) {
    kept->bytes += kept_size;
    kept->entries.emplace(*key, shared);
  }
  return shared;
}

Status decode_pdf_image(PdfRenderContext& ctx, const PdfObject& image, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(std::shared_ptr<const PreparedImage> picture, prepared_image(ctx, image, name));
  if (!picture) return ok_status();
  return place_image(ctx, *picture, name);
}

}  // namespace

PdfObject resolve_image_color_space(PdfRenderContext& ctx, const PdfObject& value) {
  if (value.is_name()) return resolve_color_space_operand(ctx, *value.as_name());
  return value;
}

Status draw_pdf_image_or_warn(PdfRenderContext& ctx, const PdfObject& image, std::string_view name) {
  if (ctx.hidden) return ok_status();
  Status status = decode_pdf_image(ctx, image, name);
  if (status.ok()) return status;
  const ErrorKind kind = status.error().kind;
  if (kind == ErrorKind::InvalidInput || kind == ErrorKind::LimitExceeded || kind == ErrorKind::Pdf) {
    add_warning(*ctx.page, "PDF image " + utf8_lossy(name) + " was skipped: " + convert_error_message(status.error()));
    return ok_status();
  }
  return status;
}

}  // namespace lq::pdf
