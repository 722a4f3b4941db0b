// The "jsonld" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include <string>

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_jsonld(HeadBytes head) {
  const std::string text = head_text(head);
  // JSON-LD is JSON: a script that builds a context in its code holds the same keys.
  if (!sniff_json(head)) return false;
  return contains(text, "\"@context\"") &&
         (contains(text, "\"@graph\"") || contains(text, "\"@id\"") || contains(text, "\"@type\""));
}

ConvertResult convert_jsonld(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJsonld);
}

}  // namespace lq
