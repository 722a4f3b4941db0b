// The "postman" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_postman(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"info\"") && h.has("\"item\"") && h.has("postman");
}

ConvertResult convert_postman(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPostman);
}

}  // namespace lq
