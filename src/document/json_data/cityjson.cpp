// The "cityjson" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::is_object;
using json_data::is_string_equal;
using json_data::parse_rest;

}  // namespace

bool sniff_cityjson(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) return is_string_equal(v->member("type"), "CityJSON") && is_object(v->member("CityObjects"));
  return h.has("\"CityObjects\"") && h.has("\"type\"");
}

ConvertResult convert_cityjson(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCityjson);
}

}  // namespace lq
