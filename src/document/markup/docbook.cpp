// The "docbook" format: its content sniffer and its converter entry.
#include "document/markup/markup.hpp"

#include <cstdint>
#include <string>

#include "sniff_text.hpp"

namespace lq {

// The lower-cased head opens a DocBook element and names the DocBook 5 namespace, the DocBook
// 4 DTD path, or has a document type declaration that mentions docbook.
bool sniff_docbook(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  const bool element = contains(text, "<book") || contains(text, "<article") || contains(text, "<chapter") ||
                       contains(text, "<section") || contains(text, "<topic");
  if (!element) return false;
  return contains(text, "http://docbook.org/ns/docbook") || contains(text, "https://docbook.org/ns/docbook") ||
         contains(text, "www.oasis-open.org/docbook") || (contains(text, "<!doctype") && contains(text, "docbook"));
}

ConvertResult convert_docbook(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDocbook);
}

}  // namespace lq
