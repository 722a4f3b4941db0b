/*
 * Implements the building blocks the vocabulary sniffers combine. The text helpers take head bytes
 * to a folded string and search it for needles or tag openings, while root_is and first_element
 * hand the raw head to the XML code instead. Nothing is kept between calls, so they can be used in
 * any order.
 */
#include "document/xml_vocab_sniff_support.hpp"

#include "text_utf8.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq::vocab_sniff {

std::string folded_head(HeadBytes head) { return ascii_lower(head_text(head)); }

bool root_is(HeadBytes head, std::string_view local, std::optional<std::string_view> ns) {
  return xml::xml_root_is(head_view(head), local, ns);
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (contains(text, needle)) return true;
  }
  return false;
}

namespace {

// The characters of an XML name prefix as they appear in the folded head (ASCII letters,
// digits, '-', '_', '.', and any byte of a multi-byte character).
bool is_prefix_char(char c) {
  // char may be signed; without the cast, bytes from 0x80 up would be negative and fail the last
  // test.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '_' ||
         c == '.' || u >= 0x80;
}

// Finds `name` right after '<' or after '<', a prefix and ':'. In "<premis:object" the name
// "object" is at 8 and the colon at 7; the walk back stops at 1, just after '<', so it matches. In
// "</premis:object" it stops at the '/', so a closing tag does not count. What follows the name is
// not checked: "<objects" matches too.
bool has_tag_start(std::string_view text, std::string_view name) {
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t at = text.find(name, from);
    if (at == std::string_view::npos) return false;
    // Moves on by one byte, so a rejected hit cannot be found again.
    from = at + 1;
    if (at == 0) continue;
    if (text[at - 1] == '<') return true;
    if (text[at - 1] != ':') continue;
    // Walk back over the prefix; it must be one name, not empty, right after a '<'.
    std::size_t begin = at - 1;
    while (begin > 0 && is_prefix_char(text[begin - 1])) --begin;
    if (begin < at - 1 && begin > 0 && text[begin - 1] == '<') return true;
  }
  return false;
}

}  // namespace

// Names are passed bare, without '<' or prefix, and in lower case when the text is folded.
bool contains_any_tag_start(std::string_view text, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (has_tag_start(text, name)) return true;
  }
  return false;
}

std::optional<FirstElement> first_element(HeadBytes head, FirstElementOptions options) {
  xml::XmlReaderOptions reader_options;
  reader_options.resolve_namespaces = options.resolve_namespaces;
  xml::XmlReader reader(head_view(head), reader_options);
  for (;;) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) return std::nullopt;
    if (event->kind == xml::XmlEventKind::DocType && options.doctype_ends) return std::nullopt;
    if (!event->is_tag()) continue;
    FirstElement element;
    // The result owns its strings, so it outlives the reader and the event.
    element.name = std::string(event->tag.name);
    // Without resolution, state keeps its default Unbound and uri stays empty, which then says
    // nothing about the element.
    if (options.resolve_namespaces) {
      const xml::XmlNsResolution resolution = reader.resolve_element(event->tag.name);
      element.state = resolution.state;
      if (resolution.state == xml::XmlNsState::Bound) element.uri = std::string(resolution.uri);
    }
    return element;
  }
}

std::string_view skip_leading_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const Utf8Step step = decode_utf8_at(text, 0);
    if (!step.valid || !is_unicode_white_space(step.scalar)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

}  // namespace lq::vocab_sniff
