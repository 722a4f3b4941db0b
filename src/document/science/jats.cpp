// The "jats" format: its content sniffer and its converter entry.
#include "document/science/science.hpp"

#include <string>

#include "sniff_text.hpp"

namespace lq {

// The lower-cased head opens an article and names the tag suite, its publisher's host or
// one of the article's metadata elements.
bool sniff_jats(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  if (!contains(text, "<article")) return false;
  return contains(text, "jats") || contains(text, "www.niso.org") || contains(text, "journal-meta") ||
         contains(text, "article-meta");
}

ConvertResult convert_jats(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJats);
}

}  // namespace lq
