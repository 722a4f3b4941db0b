// The image steps the OpenDocument readers share: inline Base64 and package pictures (PNG,
// JPEG, and SVG and Windows metafiles embedded as sanitised SVG), under per-image and
// per-document budgets checked before any encoding.
#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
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
  if (!clean.ok()) return {std::nullopt, texts.invalid};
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

// Sniffs, probes and charges decoded bytes; the image or the first check's warning. `label`
// names the picture in the notice of a JPEG encoded again.
OdfImageOutcome check_and_embed(std::string_view bytes, const std::string& label, const OdfImageTexts& texts,
                                OdfImageTotals& totals) {
  if (looks_like_svg(bytes)) return embed_svg(bytes, texts, totals);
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
  const std::uint64_t pixels = static_cast<std::uint64_t>(size->first) * size->second;
  if (size->first == 0 || size->second == 0 || pixels > kMaxImagePixels ||
      saturating_add_u64(totals.pixels, pixels) > kMaxTotalImagePixels) {
    return {std::nullopt, texts.pixels};
  }
  if (saturating_add_u64(totals.decoded_bytes, bytes.size()) > kMaxTotalImageBytes)
    return {std::nullopt, texts.total_bytes};
  const std::uint64_t file_bytes = bytes.size();
  // A JPEG is carried as the shared JPEG path keeps it (its metadata left out; encoded again
  // when it does not decode in full) and turned by its orientation.
  std::optional<jpeg::PageJpeg> kept;
  if (*mime == "image/jpeg") {
    Result<jpeg::PageJpeg> page_jpeg = jpeg::jpeg_for_page(as_bytes(bytes), label, kMaxImagePixels);
    if (!page_jpeg.ok()) return {std::nullopt, texts.invalid};
    kept = std::move(*page_jpeg);
    bytes = std::string_view(reinterpret_cast<const char*>(kept->bytes.data()), kept->bytes.size());
  }
  const std::uint64_t uri_length = data_uri_length(*mime, bytes.size());
  if (saturating_add_u64(totals.data_uri_bytes, uri_length) > kMaxTotalDataUriBytes) {
    return {std::nullopt, texts.total_uri};
  }
  std::string uri;
  uri.reserve(uri_length);
  uri = "data:";
  uri += *mime;
  uri += ";base64,";
  append_base64(uri, as_bytes(bytes));
  EmbeddedImage image;
  image.data_uri = std::move(uri);
  image.width = kept ? jpeg::shown_width(*kept) : size->first;
  image.height = kept ? jpeg::shown_height(*kept) : size->second;
  image.orientation = kept ? kept->orientation : 1;
  totals.pixels = saturating_add_u64(totals.pixels, pixels);
  totals.decoded_bytes = saturating_add_u64(totals.decoded_bytes, file_bytes);
  totals.data_uri_bytes = saturating_add_u64(totals.data_uri_bytes, uri_length);
  return {std::move(image), {}, kept ? std::move(kept->notice) : std::nullopt};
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
