// The "json-api" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

// A JSON:API resource identity: a string `type` with a string `id` or, failing that, a
// string `lid`.
bool has_resource_identity(const JsonValue& v) {
  if (!v.is_object()) return false;
  const JsonValue* type = v.member("type");
  if (type == nullptr || !type->is_string()) return false;
  const JsonValue* id = v.member("id");
  if (id != nullptr && id->is_string()) return true;
  const JsonValue* lid = v.member("lid");
  return lid != nullptr && lid->is_string();
}

}  // namespace

bool sniff_json_api(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const JsonParseResult parsed = parse_json(h.rest());
  if (parsed.value && parsed.value->is_object()) {
    const JsonValue& root = *parsed.value;
    if (root.members.empty()) return false;
    if (const JsonValue* data = root.member("data")) {
      if (data->is_array()) {
        for (const JsonValue& element : data->elements) {
          if (has_resource_identity(element)) return true;
        }
        return false;
      }
      return data->is_object() && has_resource_identity(*data);
    }
    const JsonValue* errors = root.member("errors");
    return errors != nullptr && errors->is_array() && !errors->elements.empty();
  }
  return h.has("\"data\"") && (h.has("\"relationships\"") || h.has("\"included\""));
}

ConvertResult convert_json_api(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJsonApi);
}

}  // namespace lq
