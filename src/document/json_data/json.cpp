// The "json" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "json_prefix.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // '[' and '{' also open INI sections ("[Unit]") and shell blocks: the text must read as
  // JSON up to the end of the head.
  return (h.rest_starts_with('[') || h.rest_starts_with('{')) && is_json_text_prefix(h.rest());
}

ConvertResult convert_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJson);
}

}  // namespace lq
