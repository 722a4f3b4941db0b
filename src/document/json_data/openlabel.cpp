// The "openlabel" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::is_object;
using json_data::parse_rest;

}  // namespace

bool sniff_openlabel(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  if (const auto v = parse_rest(h)) return is_object(v->member("openlabel"));
  return h.has("\"openlabel\"");
}

ConvertResult convert_openlabel(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpenlabel);
}

}  // namespace lq
