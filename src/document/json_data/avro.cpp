// The "avro" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "document/json_data/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::is_object;
using json_data::is_string_equal;
using json_data::parse_rest;

// Whether a parsed value is an Avro schema or protocol by its structure: a record with its
// fields, a protocol with its messages, a protocol's types list or a union holding one.
bool looks_like_avro(const JsonValue& v) {
  if (v.is_object()) {
    if (v.members.empty()) return false;
    if (is_string_equal(v.member("type"), "record") && is_array(v.member("fields"))) return true;
    const JsonValue* protocol = v.member("protocol");
    if (protocol != nullptr && protocol->is_string() && is_object(v.member("messages"))) return true;
    const JsonValue* types = v.member("types");
    if (is_array(types)) {
      for (const JsonValue& t : types->elements) {
        if (looks_like_avro(t)) return true;
      }
    }
    return false;
  }
  if (v.is_array()) {
    for (const JsonValue& e : v.elements) {
      if (looks_like_avro(e)) return true;
    }
  }
  return false;
}

}  // namespace

bool sniff_avro(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{') && !h.rest_starts_with('[')) return false;
  if (const auto v = parse_rest(h)) return looks_like_avro(*v);
  if (h.has("\"protocol\"")) return true;
  return h.has("\"fields\"") && h.has("\"type\"");
}

ConvertResult convert_avro(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagAvro);
}

}  // namespace lq
