// Text and reference events of the XLSX part readers, decoded under the reader's label.
#include "base/text_utf8.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {

Status append_xml_text(std::string_view text, std::string_view label, std::string& out) {
  if (auto fault = utf8_error_text(text)) {
    return ConvertError::invalid("invalid " + std::string(label) + ": " + *fault);
  }
  out.append(text);
  return ok_status();
}

Status append_xml_reference(std::string_view name, std::string_view label, std::string& out) {
  LQ_ASSIGN_OR_RETURN(std::string text, xml::resolve_entity_ref(name, label));
  out += text;
  return ok_status();
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace lq::xlsx
