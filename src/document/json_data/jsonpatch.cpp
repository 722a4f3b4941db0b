// The "jsonpatch" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::has_any;

}  // namespace

bool sniff_jsonpatch(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[')) return false;
  return h.has("\"op\"") && h.has("\"path\"") &&
         has_any(h, {"\"add\"", "\"remove\"", "\"replace\"", "\"move\"", "\"copy\"", "\"test\""});
}

ConvertResult convert_jsonpatch(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJsonpatch);
}

}  // namespace lq
