// The character set of an HTML file, found as a browser finds it: a byte-order mark, then a
// <meta charset> or http-equiv Content-Type declaration near the start (an XHTML document's
// XML declaration before it), then UTF-8, with a Windows-1252 fallback for bytes that are not
// UTF-8.
#include <algorithm>
#include <string>

#include "base/ascii.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

// Browsers look for the declaration in the first 1024 bytes.
constexpr std::size_t kPrescanBytes = 1024;

bool is_label_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == ':'; }

// The label after `key` and '=' in a lower-cased tag (quotes and white space around it
// skipped), or nothing.
std::string label_after(std::string_view tag, std::string_view key) {
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t i = at + key.size();
  while (i < tag.size() && is_ascii_white_space(tag[i])) ++i;
  if (i >= tag.size() || tag[i] != '=') return {};
  ++i;
  while (i < tag.size() && (is_ascii_white_space(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
  const std::size_t start = i;
  while (i < tag.size() && is_label_char(tag[i])) ++i;
  return std::string(tag.substr(start, i - start));
}

// The label of the first <meta> tag in the prescan window that names a charset, lower-cased.
std::string declared_charset(std::string_view head) {
  for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const std::size_t end = std::min(head.find('>', at), head.size());
    std::string label = label_after(head.substr(at, end - at), "charset");
    if (!label.empty()) return label;
  }
  return {};
}

// The encoding an XML declaration at the very start names, lower-cased, or nothing.
std::string declared_xml_encoding(std::string_view head) {
  if (!head.starts_with("<?xml")) return {};
  const std::size_t end = head.find("?>");
  if (end == std::string_view::npos) return {};
  return label_after(head.substr(0, end), "encoding");
}

}  // namespace

DecodedHtml decode_html_bytes(std::string_view bytes, bool xml_declaration) {
  DecodedHtml out;
  if (bytes.starts_with("\xEF\xBB\xBF") && is_valid_utf8(bytes)) {
    out.text = std::string(bytes);
    return out;
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    bool replaced = false;
    const bool little = bytes[0] == '\xFF';
    out.text = decode_charset(bytes.substr(2), little ? "utf-16le" : "utf-16be", &replaced);
    if (replaced) out.notice = "HTML file is not valid UTF-16; invalid bytes are shown as U+FFFD";
    return out;
  }
  const std::string head = ascii_lower(bytes.substr(0, std::min(bytes.size(), kPrescanBytes)));
  std::string label = xml_declaration ? declared_xml_encoding(head) : std::string();
  if (label.empty()) label = declared_charset(head);
  // A declaration the prescan could read is in an ASCII-compatible encoding: one naming
  // UTF-16 is wrong about its own bytes, and a browser reads them as UTF-8.
  if (label == "utf-16" || label == "utf-16le" || label == "utf-16be") label = "utf-8";
  const bool utf8_label = label.empty() || label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8";
  if (!utf8_label && label != "us-ascii" && label != "ascii") {
    bool replaced = false;
    out.text = decode_charset(bytes, label, &replaced);
    if (replaced) out.notice = "HTML file is not valid " + label + "; invalid bytes are shown as U+FFFD";
    return out;
  }
  if (is_valid_utf8(bytes)) {
    out.text = std::string(bytes);
    return out;
  }
  out.text = decode_charset(bytes, "windows-1252");
  out.notice = "HTML file is not valid UTF-8; it was read as Windows-1252";
  return out;
}

}  // namespace lq::html
