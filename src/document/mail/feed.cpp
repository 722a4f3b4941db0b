// The "feed" format: its content sniffer and its converter entry.
#include "document/mail/mail.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compound_file.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

// Whether "<" and the name occur in the lower-cased text with, for some occurrence, a byte
// after them that ends a tag name.
static bool head_has_tag(std::string_view text, std::string_view name) {
  const std::string needle = "<" + std::string(name);
  std::size_t at = text.find(needle);
  while (at != std::string_view::npos) {
    const std::size_t after = at + needle.size();
    if (after < text.size()) {
      const char c = text[after];
      if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>') return true;
    }
    at = text.find(needle, at + 1);
  }
  return false;
}

// The first element of the head is an RSS or RDF root with a channel or item tag, or an
// Atom feed root with a title or entry tag; a document type declaration first answers no.
bool sniff_feed(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  xml::XmlReader reader(bytes);
  std::string_view root;
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) return false;
    if (event->kind == xml::XmlEventKind::DocType || event->kind == xml::XmlEventKind::Eof) return false;
    if (event->is_tag()) {
      root = xml::local_name(event->tag.name);
      break;
    }
  }
  const std::string text = head_lower_text(head);
  if ((root.size() == 3 && (starts_with_ascii_ci(root, "rss") || starts_with_ascii_ci(root, "rdf")))) {
    return head_has_tag(text, "channel") || head_has_tag(text, "item");
  }
  if (root == "feed") return head_has_tag(text, "title") || head_has_tag(text, "entry");
  return false;
}

ConvertResult convert_feed(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFeed);
}

}  // namespace lq
