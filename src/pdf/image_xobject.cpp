// Image XObjects and inline images: the dictionary read, the size budget checked before any
// buffer exists, the samples decoded (or JPEG data passed through), converted, encoded and
// placed as one image node in the unit square of the current transformation.
#include <algorithm>
#include <cmath>

#include "byte_cursor.hpp"
#include "pdf/internal.hpp"
#include "text_utf8.hpp"

namespace lq::pdf {

namespace {

// Turns one image dictionary and its stream into an image node on the current page.
// draw_pdf_image_or_warn is the way in and calls decode_pdf_image, which checks the size against
// ctx.content_limit before it decodes anything. From there an image is passed through as JPEG,
// handed to the JPX decoder, or unpacked, converted and encoded again. Every route that yields a
// picture ends in place_image, while skipped images leave a page warning and no node.
std::string str(std::uint64_t v) { return std::to_string(v); }

// Missing, non-integer, zero and negative values all count as 1, so -5 gives 1 and the pixel count
// is never zero.
std::uint64_t dimension(const PdfObject& value) {
  if (!value.is_int()) return 1;
  const std::int64_t v = *value.as_int();
  return v < 1 ? 1 : static_cast<std::uint64_t>(v);
}

struct FilterFlags {
  bool dct = false, jpx = false, ccitt = false, jbig2 = false;
};

// Only the full filter names are compared. A chain can set several flags, and the order of tests
// in decode_pdf_image then decides which one wins.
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

// An ICCBased space is not recognised here even with one component, so the size estimate counts at
// least three bytes per pixel for it.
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
  // The samples are later unpacked with the dictionary's width and height, so a frame of another
  // size would be cut into the wrong rows.
  if (frame.width != width || frame.height != height) {
    return ConvertError::invalid("PDF JPEG is " + str(frame.width) + "x" + str(frame.height) + "; expected " +
                                 str(width) + "x" + str(height));
  }
  // The decoded size is checked before decode_jpeg_pixels allocates its buffer. A 1000x1000 frame
  // with 4 bytes per pixel needs 4,000,000 bytes.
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
  // An unreadable header only rules out pass-through here. The full decode that follows reads it
  // again and reports the error.
  if (read_jpeg_header(data, frame, has_frame) || !has_frame) return false;
  if (frame.width != width || frame.height != height) return false;
  // Without a colour space both grey and RGB frames qualify. Four-component frames fail both this
  // test and the next one, so they are always decoded.
  if (!cs) return frame.bytes_per_pixel == 1 || frame.bytes_per_pixel == 3;
  return frame.bytes_per_pixel == (is_gray_space(*cs) ? 1u : 3u);
}

Status place_image(PdfRenderContext& ctx, const EncodedImage& picture, std::uint64_t width, std::uint64_t height,
                   bool interpolate, std::string_view name) {
  // Raised before the id is built, so images placed one after the other get different ids.
  ++ctx.content_node_count;
  ImageNode node;
  node.id = "pdf-image-" + str(ctx.page->number) + "-" + str(ctx.content_node_count);
  node.href = "data:" + picture.media_type + ";base64," + base64_encode(picture.data);
  node.x = 0;
  node.y = 0;
  node.width = 1;
  node.height = 1;
  node.opacity = 1;
  // PDF draws an image with its top row at y = 1 of the unit square, while the node counts y
  // downwards. The flip sends (0, 0) to (0, 1) and (0, 1) to (0, 0).
  static constexpr Matrix kFlip = {1, 0, 0, -1, 0, 1};
  node.transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, kFlip));
  node.clip_id = ctx.gs.clip_id;
  node.meta.kind = "image";
  node.meta.source_id = "page:" + str(ctx.page->number) + ":xobject:" + utf8_lossy(name);
  node.meta.blend_mode = ctx.gs.blend_mode;
  node.meta.mask_id = ctx.gs.soft_mask_id.value_or("");
  node.meta.alpha_is_shape = ctx.gs.alpha_is_shape;
  // The lengths of the two transformed unit axes are the drawn width and height, whatever the
  // rotation. A 10 pixel wide image drawn 200 units wide has sx = 200 > 10 and counts as
  // magnified, which selects hard pixel edges unless the dictionary asks for interpolation.
  const double sx = std::hypot(node.transform[0], node.transform[1]);
  const double sy = std::hypot(node.transform[2], node.transform[3]);
  const bool magnified = sx > static_cast<double>(width) || sy > static_cast<double>(height);
  node.meta.image_rendering = !interpolate && magnified ? "pixelated" : "auto";
  ctx.page->nodes.push_back(Node(std::move(node)));
  return ok_status();
}

Result<EncodedImage> encode_pixels(const ImagePixels& pixels, bool as_jpeg) {
  EncodedImage out;
  // JPEG has 16-bit dimensions and no alpha channel. Larger images, and those that gained alpha
  // from a soft mask, fall through to PNG.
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

Status decode_pdf_image(PdfRenderContext& ctx, const PdfObject& image, std::string_view name) {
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
  // Four bytes per pixel covers stencil masks, which become RGBA whatever their packed depth is.
  std::uint64_t estimate = 4;
  if (!image_mask) {
    const std::uint64_t n = pdf_color_space_components(ctx.document, cs ? &*cs : nullptr);
    const std::uint64_t base = cs && is_gray_space(*cs) ? 1 : 3;
    const PdfObject in_data = dict.get("SMaskInData");
    const bool alpha = dict.has_key("SMask") || (in_data.is_int() && *in_data.as_int() != 0);
    // Takes the larger of the unpacked and the converted pixel. DeviceCMYK without a mask gives
    // max(4, 3) = 4, grey with a soft mask max(1, 2) = 2, and RGB with one max(3, 4) = 4.
    estimate = std::max<std::uint64_t>(n, base + (alpha ? 1 : 0));
  }
  const auto byte_count = checked_mul(pixels, estimate);
  if (!byte_count) return ConvertError::limit("PDF image " + shown + " dimensions overflow");
  const std::uint64_t budget = *byte_count;
  // A side of 2^32 or more is refused even when the product stays within the budget.
  const bool huge_field = (w_obj.is_int() && *w_obj.as_int() >= (std::int64_t{1} << 32)) ||
                          (h_obj.is_int() && *h_obj.as_int() >= (std::int64_t{1} << 32));
  if (huge_field || budget > ctx.content_limit) {
    return ConvertError::limit("PDF image " + shown + " expands to " + str(width) + "x" + str(height) + " pixels at " +
                               str(estimate) + " byte(s) per pixel; limit is " + str(ctx.content_limit) + " bytes");
  }
  const std::vector<std::string> filters = image.filter_names();
  const FilterFlags flags = filter_flags(filters);
  const bool interpolate = dict.get("Interpolate").as_bool().value_or(false);

  // The JPEG bytes can be embedded as they are only if nothing in the dictionary alters the
  // samples: no soft mask, no Decode array, no stencil use, and a plain grey or RGB space or none
  // at all.
  if (flags.dct && !dict.has_key("SMask") && !dict.has_key("Decode") && !image_mask &&
      (!cs || cs->is_name("G") || cs->is_name("RGB") || cs->is_name("DeviceGray") || cs->is_name("DeviceRGB"))) {
    LQ_ASSIGN_OR_RETURN(Bytes data, decode_leading_filters(image, ctx.content_limit));
    if (jpeg_matches_dictionary(data, width, height, cs)) {
      return place_image(ctx, EncodedImage{std::move(data), "image/jpeg"}, width, height, interpolate, name);
    }
    // A header that disagrees with the dictionary is decoded below, never embedded blind.
  }
  // A chain that also names JBIG2Decode is kept out, so that it reaches the warning below.
  if (flags.jpx && !flags.jbig2) {
    LQ_ASSIGN_OR_RETURN(EncodedImage picture, decode_jpx_image(ctx, image, shown, width, height, cs));
    return place_image(ctx, picture, width, height, interpolate, name);
  }

  Bytes data;
  // The JPEG and CCITT branches leave this at 8. Only the last branch reads BitsPerComponent.
  std::uint64_t bits = 8;
  if (flags.jbig2) {
    add_warning(*ctx.page, "PDF image " + shown + " uses the unsupported JBIG2Decode filter and was skipped");
    return ok_status();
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
        return ok_status();
      }
      bits = static_cast<std::uint64_t>(b);
    } else {
      // A stencil without a stated depth has one bit per sample, other images eight.
      bits = image_mask ? 1 : 8;
    }
  }

  ImagePixels out;
  if (image_mask) {
    auto rgba = stencil_mask_to_rgba(dict, data, width, height, bits, ctx.gs.fill_paint);
    if (!rgba) {
      add_warning(*ctx.page, "PDF stencil image " + shown + " has invalid packed samples and was skipped");
      return ok_status();
    }
    out = ImagePixels{std::move(*rgba), width, height, PixelType::Rgba};
  } else {
    const std::uint64_t n = pdf_color_space_components(ctx.document, cs ? &*cs : nullptr);
    PdfObject unpack_dict = dict;
    // decode_jpeg_image has already inverted four-component samples. An inverting Decode array
    // would undo that, turning 0 into 255 and back into 0, so it is removed. This happens on a
    // copy, because dict is still passed to the colour conversion.
    if (flags.dct && cs && (cs->is_name("CMYK") || cs->is_name("DeviceCMYK"))) {
      unpack_dict = dict.dict_copy();
      unpack_dict.remove("Decode");
    }
    auto components = unpack_image_samples(unpack_dict, data, width, height, bits, n, cs ? &*cs : nullptr);
    if (!components) {
      add_warning(*ctx.page, "PDF image " + shown + " has invalid packed samples and was skipped");
      return ok_status();
    }
    LQ_ASSIGN_OR_RETURN(out, convert_pdf_image_pixels(ctx, dict, std::move(*components), width, height, shown));
  }
  // Images that came as JPEG go back to JPEG where encode_pixels allows it, all others become PNG.
  LQ_ASSIGN_OR_RETURN(EncodedImage picture, encode_pixels(out, flags.dct));
  return place_image(ctx, picture, width, height, interpolate, name);
}

}  // namespace

// Names go through the context, which may map them to another space. Arrays and other values are
// returned unchanged.
PdfObject resolve_image_color_space(PdfRenderContext& ctx, const PdfObject& value) {
  if (value.is_name()) return resolve_color_space_operand(ctx, *value.as_name());
  return value;
}

Status draw_pdf_image_or_warn(PdfRenderContext& ctx, const PdfObject& image, std::string_view name) {
  // Hidden content returns before any decoding, so it adds neither nodes nor warnings.
  if (ctx.hidden) return ok_status();
  Status status = decode_pdf_image(ctx, image, name);
  if (status.ok()) return status;
  const ErrorKind kind = status.error().kind;
  // These kinds concern the one image, so the page goes on without it. Any other kind is returned
  // and stops the caller.
  if (kind == ErrorKind::InvalidInput || kind == ErrorKind::LimitExceeded || kind == ErrorKind::Pdf) {
    add_warning(*ctx.page, "PDF image " + utf8_lossy(name) + " was skipped: " + convert_error_message(status.error()));
    return ok_status();
  }
  return status;
}

}  // namespace lq::pdf
