// The "jsonfeed" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_jsonfeed(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"version\"") && h.has("jsonfeed.org/version/") && h.has("\"items\"") &&
         h.has("\"title\"");
}

ConvertResult convert_jsonfeed(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJsonfeed);
}

}  // namespace lq
