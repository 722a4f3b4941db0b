// The "xml" format: its content sniffer and its converter entry.
#include "document/xml_vocab1/xml_vocab1.hpp"

#include "sniff_text.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
bool sniff_xml(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  const std::string_view rest = skip_bom_and_white_space(decoded);
  if (rest.starts_with("<?xml") || rest.starts_with("<!--")) return true;
  if (rest.size() < 2) return false;
  if (rest.starts_with("<!")) return true;
  return rest[0] == '<' && (is_ascii_letter(rest[1]) || rest[1] == ':' || rest[1] == '_');
}

ConvertResult convert_xml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagXml);
}

}  // namespace lq
