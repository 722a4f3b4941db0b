// The "taxii-json" format: its content sniffer and its converter entry.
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

bool sniff_taxii_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) {
    const JsonValue& root = *v;
    if (root.members.empty()) return false;
    const JsonValue* objects = root.member("objects");
    if (is_array(objects)) {
      // Presence counts, not the value: {"more":false,"objects":[]} answers yes, while a bare
      // {"objects":[]} passes none of the tests and ends in no.
      if (root.has_member("more") || root.has_member("next")) return true;
      // One entry with either key is enough. Without a hit the code goes on to the other document
      // shapes below instead of answering no.
      for (const JsonValue& entry : objects->elements) {
        if (entry.is_object() && !entry.members.empty() &&
            (entry.has_member("date_added") || entry.has_member("media_type"))) {
          return true;
        }
      }
    }
    if (root.has_member("title") && root.has_member("can_read")) return true;
    if (is_array(root.member("api_roots"))) return true;
    return root.has_member("status") && root.has_member("request_timestamp");
  }
  return (h.has("\"objects\"") && (h.has("\"date_added\"") || h.has("\"media_type\""))) || h.has("\"api_roots\"");
}

ConvertResult convert_taxii_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTaxiiJson);
}

}  // namespace lq
