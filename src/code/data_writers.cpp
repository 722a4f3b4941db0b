// The data URI and path data writers: no markup is rewritten.
#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "code/component_code.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

std::string svg_to_data_uri(std::string_view svg) { return "data:image/svg+xml;base64," + base64_encode_text(svg); }

std::string svg_to_path_data(std::string_view svg) {
  std::string out;
  bool first = true;
  xml::XmlReader reader(svg);
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) break;
    if (!event->is_tag() || event->tag.name != "path") continue;
    xml::XmlAttrIter it = event->tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok() || item->attr.key != "d") continue;
      const std::string value = utf8_lossy(item->attr.raw_value);
      if (trim_unicode_white_space(value).empty()) continue;
      if (!first) out += '\n';
      out += value;
      first = false;
    }
  }
  return out;
}

}  // namespace lq
