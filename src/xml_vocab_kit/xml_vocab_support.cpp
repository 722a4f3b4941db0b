/*
 * Answers questions about a document from its leading bytes alone, without building a tree.
 * folded_head gives plain text to search, while root_is and first_element parse the same bytes as
 * XML.
 */
#include "xml_vocab_kit/xml_vocab_support.hpp"

#include "base/text_utf8.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq::vocab_sniff {

std::string folded_head(HeadBytes head) { return head_lower_text(head); }

bool root_is(HeadBytes head, std::string_view local, std::optional<std::string_view> ns) {
  return xml::xml_root_is(head_view(head), local, ns);
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (contains(text, needle)) return true;
  }
  // An empty needle list ends here too, as false.
  return false;
}

std::optional<FirstElement> first_element(HeadBytes head, FirstElementOptions options) {
  xml::XmlReaderOptions reader_options;
  reader_options.resolve_namespaces = options.resolve_namespaces;
  xml::XmlReader reader(head_view(head), reader_options);
  for (;;) {
    Result<xml::XmlEvent> event = reader.next();
    // An error and the end of input give the same empty result, so callers cannot tell the two
    // apart.
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return std::nullopt;
    if (event->kind == xml::XmlEventKind::DocType && options.doctype_ends) return std::nullopt;
    if (!event->is_tag()) continue;
    FirstElement element;
    // Copied because the result outlives the local reader.
    element.name = std::string(event->tag.name);
    if (options.resolve_namespaces) {
      const xml::XmlNsResolution resolution = reader.resolve_element(event->tag.name);
      element.state = resolution.state;
      // In every other state uri stays empty, so state must be checked first.
      if (resolution.state == xml::XmlNsState::Bound) element.uri = std::string(resolution.uri);
    }
    return element;
  }
}

}  // namespace lq::vocab_sniff
