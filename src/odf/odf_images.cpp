// The image steps the OpenDocument readers share: inline Base64 and package pictures (PNG
// as it is, JPEG as the shared JPEG path keeps it, GIF, BMP and TIFF decoded and embedded as
// PNG, SVG and Windows metafiles embedded as sanitised SVG), under per-image and
// per-document budgets checked before any encoding.
#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/byte_cursor.hpp"
#include "base/image_mime.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_encode.hpp"
#include "codec/png/png_metadata.hpp"
#include "imaging/raster_luma.hpp"
#include "metafile/metafile_svg.hpp"
#include "odf/internal.hpp"
#include "svg/svg_sanitizer.hpp"
#include "xml/xml_attr.hpp"
#include "zip/opc_part_names.hpp"

namespace lq::odf {
namespace {

std::uint64_t data_uri_length(std::string_view mime, std::uint64_t bytes) {
  return std::string_view("data:;base64,").size() + mime.size() + 4 * ((bytes + 2) / 3);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whether the bytes are an SVG document: its first markup, after a byte order mark, white
// space, an XML declaration and comments, opens an "svg" element somewhere near the top.
bool looks_like_svg(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string_view head = trim_start_unicode_white_space(bytes.substr(0, 4096));
  if (!head.starts_with('<')) return false;
  return head.starts_with("<svg") || head.find("<svg") != std::string_view::npos;
}

// A length of the root element in pixels: a number with an optional px, pt or unitless
// suffix; nothing for percentages or what does not read.
std::optional<double> svg_root_length(std::string_view tag, std::string_view name) {
  const std::string needle = " " + std::string(name) + "=";
  const std::size_t at = tag.find(needle);
  if (at == std::string_view::npos || at + needle.size() >= tag.size()) return std::nullopt;
  const char quote = tag[at + needle.size()];
  if (quote != '"' && quote != '\'') return std::nullopt;
  const std::size_t start = at + needle.size() + 1, end = tag.find(quote, start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view value = trim_unicode_white_space(tag.substr(start, end - start));
  double factor = 1;
  if (value.ends_with("px")) {
    value.remove_suffix(2);
  } else if (value.ends_with("pt")) {
    value.remove_suffix(2);
    factor = 4.0 / 3;
  }
  const std::optional<double> number = xml::parse_decimal_f64(value);
  if (!number || !(*number > 0) || *number > 100000) return std::nullopt;
  return *number * factor;
}

// An SVG picture (or a metafile's drawing as SVG), sanitised as SVG input is (no script, no
// external reference), embedded
// as an SVG data URI at the size its root gives (300 x 150 when it gives none).
OdfImageOutcome embed_svg(std::string_view bytes, const OdfImageTexts& texts, OdfImageTotals& totals) {
  Result<SanitizedSvg> clean = sanitize_svg_input(bytes);
  if (!clean.ok()) {
    // No script reaches the page: a picture with active content is left out whole, and
    // the notice says why.
    const std::string_view named = is_svg_active_content_refusal(clean.error()) ? texts.svg_active : texts.svg_invalid;
    return {std::nullopt, named.empty() ? texts.invalid : named};
  }
  const std::size_t open = clean->svg.find("<svg");
  const std::size_t close = open == std::string::npos ? open : clean->svg.find('>', open);
  const std::string_view root =
      close == std::string::npos ? std::string_view() : std::string_view(clean->svg).substr(open, close - open);
  const double width = svg_root_length(root, "width").value_or(300);
  const double height = svg_root_length(root, "height").value_or(150);
  if (saturating_add_u64(totals.decoded_bytes, clean->svg.size()) > kMaxTotalImageBytes)
    return {std::nullopt, texts.total_bytes};
  constexpr std::string_view kMime = "image/svg+xml";
  const std::uint64_t uri_length = data_uri_length(kMime, clean->svg.size());
  if (saturating_add_u64(totals.data_uri_bytes, uri_length) > kMaxTotalDataUriBytes) {
    return {std::nullopt, texts.total_uri};
  }
  std::string uri;
  uri.reserve(uri_length);
  uri = "data:image/svg+xml;base64,";
  append_base64(uri, as_bytes(clean->svg));
  EmbeddedImage image;
  image.data_uri = std::move(uri);
  image.width = static_cast<std::uint32_t>(std::clamp(width, 1.0, 100000.0));
  image.height = static_cast<std::uint32_t>(std::clamp(height, 1.0, 100000.0));
  totals.decoded_bytes = saturating_add_u64(totals.decoded_bytes, clean->svg.size());
  totals.data_uri_bytes = saturating_add_u64(totals.data_uri_bytes, uri_length);
  return {std::move(image), {}};
}

// The raster reader's extension for a GIF, BMP or TIFF picture, told by its signature.
std::optional<std::string_view> decoded_raster_kind(std::string_view bytes) {
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "gif";
  if (bytes.size() >= 26 && bytes.starts_with("BM")) return "bmp";
  if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4))) return "tif";
  return std::nullopt;
}

// Charges an embedded image's pixels, bytes and data URI to the totals, or names the first
// budget it would pass.
std::string_view charge_image(std::uint64_t width, std::uint64_t height, std::uint64_t bytes, std::string_view mime,
                              const OdfImageTexts& texts, OdfImageTotals& totals) {
  const std::uint64_t pixels = width * height;
  if (width == 0 || height == 0 || pixels > kMaxImagePixels ||
      saturating_add_u64(totals.pixels, pixels) > kMaxTotalImagePixels) {
    return texts.pixels;
  }
  if (saturating_add_u64(totals.decoded_bytes, bytes) > kMaxTotalImageBytes) return texts.total_bytes;
  const std::uint64_t uri_length = data_uri_length(mime, bytes);
  if (saturating_add_u64(totals.data_uri_bytes, uri_length) > kMaxTotalDataUriBytes) return texts.total_uri;
  totals.pixels = saturating_add_u64(totals.pixels, pixels);
  totals.decoded_bytes = saturating_add_u64(totals.decoded_bytes, bytes);
  totals.data_uri_bytes = saturating_add_u64(totals.data_uri_bytes, uri_length);
  return {};
}

EmbeddedImage image_of(std::string_view mime, std::string_view bytes, std::uint64_t width, std::uint64_t height) {
  std::string uri;
  uri.reserve(data_uri_length(mime, bytes.size()));
  uri = "data:";
  uri += mime;
  uri += ";base64,";
  png::append_picture_base64(uri, bytes);
  EmbeddedImage image;
  image.data_uri = std::move(uri);
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  return image;
}

// The pixel count a GIF's logical screen or a BMP's header declares, read before anything
// is decoded (a few bytes of either can declare billions of pixels, which the decoder would
// visit); nothing for a TIFF, whose reader refuses an oversized picture before it decodes.
std::optional<std::uint64_t> declared_pixels(std::span<const std::uint8_t> bytes, std::string_view kind) {
  if (kind == "gif") return std::uint64_t{load_u16le(bytes, 6)} * load_u16le(bytes, 8);
  if (kind != "bmp") return std::nullopt;
  if (load_u32le(bytes, 14) == 12) return std::uint64_t{load_u16le(bytes, 18)} * load_u16le(bytes, 20);
  const auto side = [&](std::uint64_t at) {
    const auto value = static_cast<std::int32_t>(load_u32le(bytes, at));
    return value < 0 ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  };
  return static_cast<std::uint64_t>(side(18)) * static_cast<std::uint64_t>(side(22));
}

// A GIF (its first frame), BMP or TIFF picture decoded by the raster reader, under its own
// pixel budget (a larger picture is decoded reduced), and embedded as PNG at its full size.
OdfImageOutcome embed_decoded_raster(std::string_view bytes, std::string_view kind, const OdfImageTexts& texts,
                                     OdfImageTotals& totals) {
  const std::string_view invalid = texts.invalid_raster;
  const std::optional<std::uint64_t> declared = declared_pixels(as_bytes(bytes), kind);
  if (declared && (*declared > kMaxImagePixels || saturating_add_u64(totals.pixels, *declared) > kMaxTotalImagePixels))
    return {std::nullopt, texts.pixels};
  Result<DecodedRaster> decoded = decode_raster_bytes(as_bytes(bytes), kind);
  if (!decoded.ok()) return {std::nullopt, invalid};
  RasterImage& raster = decoded->raster;
  const std::uint64_t width = raster.full_width != 0 ? raster.full_width : raster.width;
  const std::uint64_t height = raster.full_height != 0 ? raster.full_height : raster.height;
  if (width == 0 || height == 0 || width > kRasterMaxSide || height > kRasterMaxSide)
    return {std::nullopt, texts.pixels};
  compact_raster_channels(raster);
  PngPixels pixels;
  pixels.width = static_cast<std::uint32_t>(raster.width);
  pixels.height = static_cast<std::uint32_t>(raster.height);
  pixels.color_type = raster.channels == 1 ? 0 : raster.channels == 2 ? 4 : raster.channels == 3 ? 2 : 6;
  pixels.samples = std::move(raster.pixels);
  const PngOutcome png = encode_png_fast(pixels);
  if (!png.error.empty()) return {std::nullopt, invalid};
  const std::string_view warning = charge_image(width, height, png.png.size(), "image/png", texts, totals);
  if (!warning.empty()) return {std::nullopt, warning};
  return {image_of("image/png", png.png, width, height), {}};
}

// A JPEG as the shared JPEG path keeps it (its metadata left out; encoded again when it does
// not decode in full), turned by its orientation. Its pixels and file bytes are charged
// before it is decoded, its data URI once its kept bytes are known.
OdfImageOutcome embed_jpeg(std::string_view bytes, std::pair<std::uint32_t, std::uint32_t> size,
                           const std::string& label, const OdfImageTexts& texts, OdfImageTotals& totals) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(size.first) * size.second;
  if (size.first == 0 || size.second == 0 || pixels > kMaxImagePixels ||
      saturating_add_u64(totals.pixels, pixels) > kMaxTotalImagePixels) {
    return {std::nullopt, texts.pixels};
  }
  if (saturating_add_u64(totals.decoded_bytes, bytes.size()) > kMaxTotalImageBytes)
    return {std::nullopt, texts.total_bytes};
  Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(as_bytes(bytes), label, kMaxImagePixels);
  if (!kept.ok()) return {std::nullopt, texts.invalid};
  const std::string_view kept_bytes(reinterpret_cast<const char*>(kept->bytes.data()), kept->bytes.size());
  const std::uint64_t uri_length = data_uri_length("image/jpeg", kept_bytes.size());
  if (saturating_add_u64(totals.data_uri_bytes, uri_length) > kMaxTotalDataUriBytes) {
    return {std::nullopt, texts.total_uri};
  }
  EmbeddedImage image = image_of("image/jpeg", kept_bytes, jpeg::shown_width(*kept), jpeg::shown_height(*kept));
  image.orientation = kept->orientation;
  totals.pixels = saturating_add_u64(totals.pixels, pixels);
  totals.decoded_bytes = saturating_add_u64(totals.decoded_bytes, bytes.size());
  totals.data_uri_bytes = saturating_add_u64(totals.data_uri_bytes, uri_length);
  return {std::move(image), {}, std::move(kept->notice)};
}

// Sniffs, probes and charges decoded bytes; the image or the first check's warning. `label`
// names the picture in the notice of a JPEG encoded again.
OdfImageOutcome check_and_embed(std::string_view bytes, const std::string& label, const OdfImageTexts& texts,
                                OdfImageTotals& totals) {
  if (looks_like_svg(bytes)) return embed_svg(bytes, texts, totals);
  if (const std::optional<std::string_view> kind = decoded_raster_kind(bytes); kind && !texts.invalid_raster.empty()) {
    return embed_decoded_raster(bytes, *kind, texts, totals);
  }
  const std::optional<std::string_view> sniffed = sniff_image_mime(as_bytes(bytes));
  // A Windows metafile is drawn by the metafile reader, then embedded as its SVG is.
  if (sniffed == "image/x-emf" || sniffed == "image/x-wmf") {
    const Result<std::string> svg =
        metafile_to_svg(as_bytes(bytes), sniffed == "image/x-emf" ? MetafileKind::Emf : MetafileKind::Wmf);
    if (!svg.ok()) return {std::nullopt, texts.invalid};
    return embed_svg(*svg, texts, totals);
  }
  const std::optional<std::string_view> mime = accept_png_or_jpeg(sniffed);
  if (!mime) return {std::nullopt, texts.unsupported};
  const auto size = probe_image_dimensions(bytes, *mime);
  if (!size) return {std::nullopt, texts.invalid};
  if (*mime == "image/jpeg") return embed_jpeg(bytes, *size, label, texts, totals);
  const std::string_view warning = charge_image(size->first, size->second, bytes.size(), *mime, texts, totals);
  if (!warning.empty()) return {std::nullopt, warning};
  return {image_of(*mime, bytes, size->first, size->second), {}};
}

}  // namespace

std::optional<std::string_view> accept_png_or_jpeg(std::optional<std::string_view> mime) {
  if (mime && (*mime == "image/png" || *mime == "image/jpeg")) return mime;
  return std::nullopt;
}

std::optional<std::string> alt_text_or_frame_name(const std::optional<std::string>& own,
                                                  const std::vector<std::string>& frame_names) {
  if (own) return own;
  if (!frame_names.empty() && !trim_unicode_white_space(frame_names.back()).empty()) return frame_names.back();
  return std::nullopt;
}

bool is_external_reference(std::string_view reference, bool backslash) {
  return reference.find(':') != std::string_view::npos || reference.starts_with("//") ||
         (backslash && reference.starts_with('\\'));
}

OdfImageOutcome embed_inline_image(std::string_view base64, const OdfImageTexts& texts, OdfImageTotals& totals) {
  std::string compact;
  compact.reserve(base64.size());
  for (const char c : base64) {
    if (!is_ascii_white_space(c)) compact += c;
  }
  auto decoded = decode_base64_strict(compact);
  if (std::holds_alternative<Base64Fault>(decoded)) return {std::nullopt, texts.malformed};
  const std::string& bytes = std::get<std::string>(decoded);
  if (bytes.size() > kMaxImageBytes) return {std::nullopt, texts.too_large};
  return check_and_embed(bytes, "OpenDocument inline picture", texts, totals);
}

Result<OdfImageOutcome> embed_package_image(const OpcPackage& package, std::string_view reference,
                                            const OdfImageTexts& texts, OdfImageTotals& totals) {
  if (reference.starts_with('/')) reference.remove_prefix(1);
  Result<std::string> entry = resolve_rel_target("content.xml", reference);
  if (!entry.ok() || entry->empty()) return OdfImageOutcome{std::nullopt, texts.escaped};
  Result<std::optional<std::vector<std::uint8_t>>> bytes = read_package_entry_opt(package, *entry, kMaxImageBytes);
  if (!bytes.ok()) {
    if (bytes.error().kind == ErrorKind::LimitExceeded) return OdfImageOutcome{std::nullopt, texts.too_large};
    return std::move(bytes).error();
  }
  if (!bytes->has_value()) return OdfImageOutcome{std::nullopt, texts.missing};
  const std::vector<std::uint8_t>& data = **bytes;
  return check_and_embed(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                         "OpenDocument picture " + *entry, texts, totals);
}

}  // namespace lq::odf
