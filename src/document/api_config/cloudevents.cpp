// The "cloudevents" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

// A CloudEvents event carries the four required context attributes as strings.
bool cloudevents_looks_like_event(const JsonValue& event) {
  for (const std::string_view name : {"specversion", "type", "source", "id"}) {
    const JsonValue* v = event.member(name);
    if (v == nullptr || !v->is_string()) return false;
  }
  return true;
}

}  // namespace

bool sniff_cloudevents(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[') && !h.rest_starts_with('{')) return false;
  const JsonParseResult parsed = parse_json(h.rest());
  if (parsed.value) {
    const JsonValue& root = *parsed.value;
    if (root.is_object()) return cloudevents_looks_like_event(root);
    if (root.is_array()) {
      return !root.elements.empty() && root.elements.front().is_object() &&
             cloudevents_looks_like_event(root.elements.front());
    }
    return false;
  }
  return h.has("\"specversion\"") && h.has("\"type\"") && h.has("\"source\"") && h.has("\"id\"");
}

ConvertResult convert_cloudevents(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCloudevents);
}

}  // namespace lq
