// The "fhir-json" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "unicode_uppercase.hpp"

namespace lq {
namespace {

using json_data::parse_rest;

}  // namespace

bool sniff_fhir_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  // A head that does not parse, such as one cut off in mid-object, is judged by the key's presence
  // alone. Once it parses, the stricter test of the value below decides.
  if (!v || !v->is_object()) return h.has("\"resourceType\"");
  const JsonValue* type = v->member("resourceType");
  if (type == nullptr || !type->is_string() || type->string.empty()) return false;
  const Utf8Step first = decode_utf8_at(type->string, 0);
  // "Patient" passes and "patient" does not. Decoding a whole character lets capitals outside
  // ASCII count too.
  return first.valid && is_unicode_uppercase(first.scalar);
}

ConvertResult convert_fhir_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFhirJson);
}

}  // namespace lq
