// The "xliff" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <string_view>

#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

bool sniff_xliff(std::span<const std::uint8_t> head) {
  const std::string_view view = head_view(head);
  return xml::xml_root_is(view, "xliff", "urn:oasis:names:tc:xliff:document:1.2") ||
         xml::xml_root_is(view, "xliff", "urn:oasis:names:tc:xliff:document:2.0");
}

ConvertResult convert_xliff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXliff);
}

}  // namespace lq
