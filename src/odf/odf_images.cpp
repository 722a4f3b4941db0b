// The image steps the OpenDocument readers share: inline Base64 and package pictures, only
// PNG and JPEG, under per-image and per-document budgets checked before any encoding.
#include <span>
#include <string>
#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_utf8.hpp"
#include "odf/internal.hpp"
#include "zip/opc_part_names.hpp"

namespace lq::odf {
namespace {

std::uint64_t data_uri_length(std::string_view mime, std::uint64_t bytes) {
  return std::string_view("data:;base64,").size() + mime.size() + 4 * ((bytes + 2) / 3);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sniffs, probes and charges decoded bytes; the image or the first check's warning.
OdfImageOutcome check_and_embed(std::string_view bytes, const OdfImageTexts& texts, OdfImageTotals& totals) {
  const std::optional<std::string_view> mime = accept_png_or_jpeg(sniff_image_mime(as_bytes(bytes)));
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
  image.width = size->first;
  image.height = size->second;
  totals.pixels = saturating_add_u64(totals.pixels, pixels);
  totals.decoded_bytes = saturating_add_u64(totals.decoded_bytes, bytes.size());
  totals.data_uri_bytes = saturating_add_u64(totals.data_uri_bytes, uri_length);
  return {std::move(image), {}};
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
  return check_and_embed(bytes, texts, totals);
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
  return check_and_embed(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), texts, totals);
}

}  // namespace lq::odf
