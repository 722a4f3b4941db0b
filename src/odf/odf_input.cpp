// Reading an OpenDocument input: a flat XML file or a package, with each format's checks.
#include <string>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "odf/internal.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_names.hpp"

namespace lq::odf {
namespace {

// Cap in bytes for the mimetype entry; the accepted values are much shorter, which leaves room for
// the white space check_mimetype trims.
constexpr std::uint64_t kMimetypeCap = 256;

std::string bytes_to_string(std::vector<std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string with_detail(std::string_view prefix, std::string_view detail) {
  std::string text(prefix);
  text += detail;
  return text;
}

// Whether the accepted mimetype is of the OpenOffice 1.x family.
Result<bool> check_mimetype(const OpcPackage& package, const OdfInputTexts& texts) {
  LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry(package, "mimetype", kMimetypeCap));
  const std::string text = bytes_to_string(std::move(bytes));
  // Checked before trimming and comparing, because a refused value is quoted in the error message
  // below.
  if (const auto fault = utf8_error_text(text))
    return ConvertError::invalid(with_detail(texts.mimetype_not_utf8, *fault));
  const std::string_view trimmed = trim_unicode_white_space(text);
  for (const std::string_view accepted : texts.mimetypes) {
    // The match is exact and case-sensitive. "application/vnd.sun.xml.draw" gives true,
    // "application/vnd.oasis.opendocument.graphics" gives false; both are accepted, and the result
    // becomes legacy_body.
    if (trimmed == accepted) return trimmed.starts_with("application/vnd.sun.xml.");
  }
  std::string message(texts.mimetype_refused);
  message += trimmed;
  // Closes the quote that mimetype_refused leaves open at its end.
  message += '\'';
  return ConvertError::invalid(std::move(message));
}

}  // namespace

bool is_flat_odf_path(const Path& path, std::string_view flat_extension) {
  const std::optional<std::string_view> extension = path_extension(path);
  // A path without an extension gives false, so read_odf_input opens it as a package.
  return extension && extension->size() == flat_extension.size() && is_valid_utf8(*extension) &&
         equals_ascii_ci(*extension, flat_extension);
}

Result<OdfInput> read_odf_input(const Path& path, const ConvertOptions& options, const OdfInputTexts& texts) {
  OdfInput input;
  if (is_flat_odf_path(path, texts.flat_extension)) {
    LQ_ASSIGN_OR_RETURN(auto bytes, read_input_bounded(path, options.max_input_bytes, texts.flat_label));
    input.content = bytes_to_string(std::move(bytes));
  } else {
    LQ_ASSIGN_OR_RETURN(auto package, open_opc_package(path, options.max_zip_entry_bytes));
    // Runs before any other part is read, so a package of another kind is refused by its mimetype
    // and not by what its parts hold.
    LQ_ASSIGN_OR_RETURN(input.legacy_body, check_mimetype(package, texts));
    LQ_ASSIGN_OR_RETURN(const bool has_content, package_entry_present(package, "content.xml"));
    // Without content.xml, content stays empty and callers must look at has_content. If any of the
    // three conditions fails, content.xml is read as a required entry.
    if (texts.content_optional && !has_content && package_has_entry(package, "styles.xml")) {
      input.has_content = false;
    } else {
      LQ_ASSIGN_OR_RETURN(auto content, read_package_entry(package, "content.xml", package.max_entry_bytes()));
      input.content = bytes_to_string(std::move(content));
    }
    // The empty message doubles as the switch: styles then stays unset, and the styles check at
    // the end never runs.
    if (!texts.styles_not_utf8.empty()) {
      LQ_ASSIGN_OR_RETURN(auto styles, read_package_entry_opt(package, "styles.xml", package.max_entry_bytes()));
      if (styles) input.styles = bytes_to_string(std::move(*styles));
    }
    // Moved last, since the reads above still use the local package.
    input.package.emplace(std::move(package));
  }
  // A part (or flat file) in UTF-16 or a declared single-byte encoding is read as its UTF-8
  // text, as every XML reader reads it.
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> content, xml::xml_document_as_utf8(input.content));
  if (content) input.content = std::move(*content);
  if (input.styles) {
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> styles, xml::xml_document_as_utf8(*input.styles));
    if (styles) input.styles = std::move(*styles);
  }
  // Must follow the conversion, as raw UTF-16 would fail here. The XML passes rely on this check,
  // because event_text hands out slices unchecked.
  if (const auto fault = utf8_error_text(input.content)) {
    return ConvertError::invalid(with_detail(texts.content_not_utf8, *fault));
  }
  if (input.styles) {
    if (const auto fault = utf8_error_text(*input.styles)) {
      return ConvertError::invalid(with_detail(texts.styles_not_utf8, *fault));
    }
  }
  return input;
}

std::string_view odf_local_name(std::string_view qname) { return xml::local_name(qname); }

// "+007" gives 7; "", "+", "-5" and " 5" give nothing.
std::optional<std::uint64_t> parse_odf_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value never wraps. At 1844674407370955161 a next digit 5 passes
    // and gives UINT64_MAX, while 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string odf_limit_text(std::string_view prefix, std::uint64_t value, std::string_view suffix) {
  std::string text(prefix);
  text += std::to_string(value);
  text += suffix;
  return text;
}

// Keeps the order of first appearance; the scan is linear in the list's length.
void push_unique_warning(std::vector<std::string>& list, std::string_view text) {
  for (const std::string& existing : list) {
    if (existing == text) return;
  }
  list.emplace_back(text);
}

}  // namespace lq::odf
