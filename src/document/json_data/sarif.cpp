// The "sarif" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_sarif(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"runs\"") && h.has("\"tool\"") && h.has("\"version\"") &&
         (h.has("2.1.0") || h.has("sarif"));
}

ConvertResult convert_sarif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSarif);
}

}  // namespace lq
