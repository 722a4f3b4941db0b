/*
 * Turns the raw bytes of XML references and text into checked, unescaped strings, testing UTF-8
 * first and reporting faults under the caller's label, and appends finished text to a block list.
 */
#include "markup/xml_text.hpp"

#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"

namespace lq {

Result<std::string> xml_reference_text(std::string_view name, std::string_view label) {
  if (std::optional<std::string> fault = utf8_error_text(name)) {
    return ConvertError::invalid(std::string(label) + *fault);
  }
  std::string out;
  // A true answer means that the name was not resolved, so "foo" comes back as "&foo;".
  if (xml::append_reference(name, out)) {
    // A reference the XML reader does not resolve stays as written.
    std::string literal(1, '&');
    literal.append(name);
    literal.push_back(';');
    return literal;
  }
  return out;
}

Result<std::string> xml_event_text(std::string_view raw, std::string_view decode_label,
                                   std::string_view unescape_label) {
  if (std::optional<std::string> fault = utf8_error_text(raw)) {
    return ConvertError::invalid(std::string(decode_label) + *fault);
  }
  std::string out;
  // Without an '&' there is nothing to unescape, so the checked bytes are returned as they are.
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  if (std::optional<std::string> fault = xml::unescape_xml_into(raw, out)) {
    return ConvertError::invalid(std::string(unescape_label) + *fault);
  }
  return out;
}

std::size_t add_text_block(std::vector<DocumentBlock>& blocks, std::string_view text,
                           std::optional<std::string> marker) {
  std::string collapsed = collapse_whitespace(text);
  // Taken before collapsed is moved into a block, since its length cannot be relied on afterwards.
  const std::size_t size = collapsed.size();
  if (size == 0) return 0;
  if (marker) {
    blocks.push_back(DocumentBlock{DocumentBlock::ListItem{std::move(*marker), std::move(collapsed)}});
  } else {
    blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(collapsed)}});
  }
  return size;
}

}  // namespace lq
