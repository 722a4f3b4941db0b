// The "ocel-json" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::parse_rest;

}  // namespace

bool sniff_ocel_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  if (const auto v = parse_rest(h)) {
    // With the whole value parsed, all four members must be arrays at the top level; key names
    // elsewhere in the text do not count.
    return v->is_object() && is_array(v->member("eventTypes")) && is_array(v->member("events")) &&
           is_array(v->member("objectTypes")) && is_array(v->member("objects"));
  }
  // Reached when the head is not one whole JSON value, for instance when it is cut short. Only the
  // key names are checked, so an "events" that holds an object passes here but fails above.
  return h.has("\"eventTypes\"") && h.has("\"events\"") && h.has("\"objectTypes\"") && h.has("\"objects\"");
}

ConvertResult convert_ocel_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOcelJson);
}

}  // namespace lq
