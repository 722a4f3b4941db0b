// The "har" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_har(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"log\"") && h.has("\"entries\"") && h.has("\"version\"");
}

ConvertResult convert_har(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagHar);
}

}  // namespace lq
