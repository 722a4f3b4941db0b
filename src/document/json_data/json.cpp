// The "json" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('[') || h.rest_starts_with('{');
}

ConvertResult convert_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("json"); }

}  // namespace lq
