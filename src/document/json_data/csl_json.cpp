// The "csl-json" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::has_any;

}  // namespace

bool sniff_csl_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[') && !h.rest_starts_with('{')) return false;
  return h.has("\"type\"") && has_any(h, {"\"title\"", "\"author\""}) &&
         has_any(h, {"\"issued\"", "\"container-title\"", "\"DOI\""});
}

ConvertResult convert_csl_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCslJson);
}

}  // namespace lq
