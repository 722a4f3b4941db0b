#include "document/science_sniff.hpp"

#include <string>

#include "sniff_text.hpp"

namespace lq {

// The lower-cased head opens a DITA topic or map element and names a host under which DITA
// namespaces and document types are published, or has a document type declaration that
// mentions dita.
bool sniff_dita(std::span<const std::uint8_t> head) {
  const std::string text = ascii_lower(head_text(head));
  const bool element = contains(text, "<topic") || contains(text, "<concept") || contains(text, "<task") ||
                       contains(text, "<reference") || contains(text, "<map");
  if (!element) return false;
  return contains(text, "dita.oasis-open.org") || contains(text, "docs.oasis-open.org") ||
         contains(text, "www.oasis-open.org/dita") || (contains(text, "<!doctype") && contains(text, "dita"));
}

// The lower-cased head opens an article and names the tag suite, its publisher's host or
// one of the article's metadata elements.
bool sniff_jats(std::span<const std::uint8_t> head) {
  const std::string text = ascii_lower(head_text(head));
  if (!contains(text, "<article")) return false;
  return contains(text, "jats") || contains(text, "www.niso.org") || contains(text, "journal-meta") ||
         contains(text, "article-meta");
}

}  // namespace lq
