// The "ttml" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

// The TTML namespace of the recommendation and the two Timed Text namespaces before it.
constexpr std::array<std::string_view, 3> kTtmlNamespaces = {
    "http://www.w3.org/ns/ttml", "http://www.w3.org/2006/04/ttaf1", "http://www.w3.org/2006/10/ttaf1"};

// Whether a start tag is a TTML root: local name "tt" and an xmlns declaration, under any
// prefix, naming a TTML namespace. A malformed attribute or a value that does not unescape
// answers no.
bool is_ttml_root_tag(const xml::XmlTag& tag) {
  std::string_view local = tag.name;
  if (const std::size_t colon = local.rfind(':'); colon != std::string_view::npos) local.remove_prefix(colon + 1);
  if (!is_valid_utf8(local) || local != "tt") return false;
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return false;
    const std::string_view key = item->attr.key;
    if (key != "xmlns" && !key.starts_with("xmlns:")) continue;
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return false;
    for (std::string_view ns : kTtmlNamespaces)
      if (value.value() == ns) return true;
  }
  return false;
}

}  // namespace

bool sniff_ttml(std::span<const std::uint8_t> head) {
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(head_view(head), options);
  // At most 127 events other than tags may come before the root element.
  int skips = 0;
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) return false;
    switch (event->kind) {
      case xml::XmlEventKind::Eof:
      case xml::XmlEventKind::DocType: return false;
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: return is_ttml_root_tag(event->tag);
      default:
        if (++skips == 128) return false;
        break;
    }
  }
}

ConvertResult convert_ttml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTtml);
}

}  // namespace lq
