// The "stix-json" format: its content sniffer and its converter entry.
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

bool sniff_stix_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) {
    const JsonValue* type = v->member("type");
    if (type == nullptr || !type->is_string()) return false;
    // A bundle is settled by its objects array; no id or timestamp is asked for.
    if (type->string == "bundle") return is_array(v->member("objects"));
    const JsonValue* id = v->member("id");
    // A lone object needs an id with a double hyphen, as in "indicator--1234". An id of "1234"
    // answers no even when "created" is present.
    if (id == nullptr || !id->is_string() || !contains(id->string, "--")) return false;
    return v->has_member("spec_version") || v->has_member("created") || v->has_member("modified");
  }
  // Reached when the rest does not parse, for example because the head ends inside the document.
  // The keys may then stand at any depth.
  return h.has("\"type\"") && h.has("\"id\"") && h.has("--") && (h.has("\"spec_version\"") || h.has("\"created\""));
}

ConvertResult convert_stix_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagStixJson);
}

}  // namespace lq
