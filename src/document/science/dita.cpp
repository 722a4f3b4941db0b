// The "dita" format: its content sniffer and its converter entry.
#include "document/science/science.hpp"

#include <string>

#include "sniff_text.hpp"

namespace lq {

// The lower-cased head opens a DITA topic or map element and names a host under which DITA
// namespaces and document types are published, or has a document type declaration that
// mentions dita.
bool sniff_dita(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  const bool element = contains(text, "<topic") || contains(text, "<concept") || contains(text, "<task") ||
                       contains(text, "<reference") || contains(text, "<map");
  if (!element) return false;
  return contains(text, "dita.oasis-open.org") || contains(text, "docs.oasis-open.org") ||
         contains(text, "www.oasis-open.org/dita") || (contains(text, "<!doctype") && contains(text, "dita"));
}

ConvertResult convert_dita(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDita);
}

}  // namespace lq
