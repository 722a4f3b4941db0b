/*
 * Decides from the first bytes of an input whether it looks like a given data format. The JSON
 * sniffers decode the head and check its opening bracket, then either parse the rest and test its
 * structure or search the text for quoted key names. Those that parse fall back to the text search
 * when parsing fails, as it does when the head ends inside the document. YAML, XML and line-based
 * formats are tested on the text directly. The sniffers share no state, but their answers overlap,
 * so the order in which a caller asks them matters.
 */
#include "document/json_data_sniff.hpp"

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "unicode_uppercase.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

// Compares the whole string, case included. A null pointer, which a lookup of a missing key gives,
// answers no.
bool is_string_equal(const JsonValue* v, std::string_view text) {
  return v != nullptr && v->is_string() && v->string == text;
}

bool is_array(const JsonValue* v) { return v != nullptr && v->is_array(); }
bool is_object(const JsonValue* v) { return v != nullptr && v->is_object(); }
// For formats where an empty list is no evidence; is_array alone accepts [].
bool is_non_empty_array(const JsonValue* v) { return is_array(v) && !v->elements.empty(); }

bool has_any(const DecodedHead& h, std::initializer_list<std::string_view> needles) {
  for (const std::string_view n : needles) {
    if (h.has(n)) return true;
  }
  return false;
}

// Whether a parsed value is an Avro schema or protocol by its structure: a record with its
// fields, a protocol with its messages, a protocol's types list or a union holding one.
bool looks_like_avro(const JsonValue& v) {
  if (v.is_object()) {
    if (v.members.empty()) return false;
    // A record is recognised by its own two members; the entries of "fields" are not examined.
    if (is_string_equal(v.member("type"), "record") && is_array(v.member("fields"))) return true;
    const JsonValue* protocol = v.member("protocol");
    if (protocol != nullptr && protocol->is_string() && is_object(v.member("messages"))) return true;
    const JsonValue* types = v.member("types");
    if (is_array(types)) {
      // A types list can decide on its own, without "messages":
      // {"protocol":"P","types":[{"type":"record","fields":[]}]} answers yes through the recursive
      // call.
      for (const JsonValue& t : types->elements) {
        if (looks_like_avro(t)) return true;
      }
    }
    return false;
  }
  if (v.is_array()) {
    // In a union such as ["null",{"type":"record","fields":[]}] the plain name is neither object
    // nor array and answers no, then the record answers yes.
    for (const JsonValue& e : v.elements) {
      if (looks_like_avro(e)) return true;
    }
  }
  return false;
}

// The parsed rest of the head when it is one whole JSON value.
std::optional<JsonValue> parse_rest(const DecodedHead& h) { return parse_json(h.rest()).value; }

}  // namespace

bool sniff_avro(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // An opening square bracket is let through because a schema may be a union at top level.
  if (!h.rest_starts_with('{') && !h.rest_starts_with('[')) return false;
  // A successful parse is final: the looser key search below is not tried after a no from the
  // structure.
  if (const auto v = parse_rest(h)) return looks_like_avro(*v);
  if (h.has("\"protocol\"")) return true;
  return h.has("\"fields\"") && h.has("\"type\"");
}

bool sniff_cityjson(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) return is_string_equal(v->member("type"), "CityJSON") && is_object(v->member("CityObjects"));
  return h.has("\"CityObjects\"") && h.has("\"type\"");
}

// Looks for the quoted keys anywhere in the head, whatever their nesting. Unlike the list in
// sniff_compose, this one leaves out "command" and "entrypoint".
bool sniff_compose_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{') || !h.has("\"services\"")) return false;
  return has_any(h, {"\"image\"", "\"build\"", "\"environment\"", "\"restart\"", "\"container_name\"", "\"expose\"",
                     "\"healthcheck\"", "\"deploy\"", "\"profiles\"", "\"ports\"", "\"depends_on\"", "\"volumes\"",
                     "\"networks\"", "\"secrets\""});
}

// Walks the YAML lines by indentation instead of parsing them. With "services:" at indent 0,
// "web:" at 2 and "image: x" at 4, the first line opens the section, the second marks a service
// and the third sets the answer.
bool sniff_compose(HeadBytes head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  static constexpr std::array<std::string_view, 16> kServiceKeys = {
      "image",    "build",    "ports",      "expose",     "deploy",      "command",     "restart",       "volumes",
      "secrets",  "profiles", "networks",   "entrypoint", "depends_on",  "environment", "healthcheck", "container_name"};
  bool in_services = false;
  bool service_seen = false;
  // The result is kept here because the callback's return value has another job: true ends the
  // walk, for a yes as well as for a no.
  bool answer = false;
  any_line(text, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    // Blank lines, comments and document markers leave the section state as it is.
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    std::string_view key;
    if (!yaml_line_key(t, key)) return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (indent == 0) {
      if (key == "kind" || key == "apiVersion") return true;  // a Kubernetes-like head: no
      // Any other top-level key closes the section, so an "image" key nested under "volumes:" does
      // not count. Clearing service_seen makes each section need a service name of its own.
      in_services = key == "services";
      service_seen = false;
    } else if (in_services && indent == 2) {
      // Service names are expected at exactly two bytes of indent; keys at one or three change
      // nothing.
      service_seen = true;
    } else if (in_services && service_seen && indent >= 4) {
      for (const std::string_view k : kServiceKeys) {
        if (key == k) {
          answer = true;
          return true;
        }
      }
    }
    return false;
  });
  return answer;
}

// Three groups must each give a hit: [{"type":"book","title":"X"}] lacks a key of the last group
// and answers no, and adding "issued" makes it a yes.
bool sniff_csl_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[') && !h.rest_starts_with('{')) return false;
  return h.has("\"type\"") && has_any(h, {"\"title\"", "\"author\""}) &&
         has_any(h, {"\"issued\"", "\"container-title\"", "\"DOI\""});
}

// Key names must match in case, while the format name is sought in a lower-cased copy, so
// "CycloneDX" and "cyclonedx" both pass.
bool sniff_cyclonedx(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"bomFormat\"") && contains(ascii_lower(h.text), "cyclonedx") &&
         h.has("\"specVersion\"");
}

// The whole head is lower-cased first, so the needles have to stay in lower case. Tag needles have
// no closing bracket, which lets attributes follow the name.
bool sniff_cyclonedx_xml(HeadBytes head) {
  const std::string lower = ascii_lower(head_text(head));
  return contains(lower, "<bom") && contains(lower, "cyclonedx.org/schema/bom/") &&
         (contains(lower, "<components") || contains(lower, "<metadata") || contains(lower, "<vulnerabilities"));
}

bool sniff_fhir_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  // Without a parsed object the value cannot be checked, so the key name alone decides.
  if (!v || !v->is_object()) return h.has("\"resourceType\"");
  const JsonValue* type = v->member("resourceType");
  // The empty string is turned away before its first character is decoded below.
  if (type == nullptr || !type->is_string() || type->string.empty()) return false;
  const Utf8Step first = decode_utf8_at(type->string, 0);
  // "Patient" passes and "patient" does not; the type name is not compared with a list of known
  // ones.
  return first.valid && is_unicode_uppercase(first.scalar);
}

bool sniff_iiif(HeadBytes head) {
  const std::string lower = ascii_lower(head_text(head));
  const std::string_view rest = skip_unicode_white_space(lower);
  if (rest.empty() || rest.front() != '{') return false;
  // Dropping white space lets one needle match any layout: "type" : "Manifest" becomes
  // "type":"manifest" after lower-casing and compacting. White space inside string values goes
  // too, so the needles must contain none.
  std::string compact;
  compact.reserve(lower.size());
  for (std::size_t at = 0; at < lower.size();) {
    const Utf8Step step = decode_utf8_at(lower, at);
    // Bytes that are not valid UTF-8 are copied unchanged instead of ending the scan.
    if (!step.valid || !is_unicode_white_space(step.scalar)) compact.append(lower, at, step.length);
    at += step.length;
  }
  if (!contains(compact, "iiif.io/api/presentation")) return false;
  // The "@type" forms need needles of their own, since the opening quote in "type" rules out a
  // match inside "@type".
  for (const std::string_view pair : {"\"type\":\"manifest\"", "\"type\":\"collection\"", "\"@type\":\"sc:manifest\"",
                                      "\"@type\":\"sc:collection\""}) {
    if (contains(compact, pair)) return true;
  }
  return false;
}

// Accepts any head that opens like an object or array, so it also says yes where the specific JSON
// sniffers do. Asked before them, it would hide their answers.
bool sniff_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('[') || h.rest_starts_with('{');
}

bool sniff_jsonfeed(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"version\"") && h.has("jsonfeed.org/version/") && h.has("\"items\"") &&
         h.has("\"title\"");
}

// There is no test of the opening character, so JSON-LD embedded in other text is found as well.
bool sniff_jsonld(HeadBytes head) {
  const std::string text = head_text(head);
  return contains(text, "\"@context\"") &&
         (contains(text, "\"@graph\"") || contains(text, "\"@id\"") || contains(text, "\"@type\""));
}

// A patch is an array of operations, so an opening brace is refused. The operation name is sought
// anywhere, not tied to the "op" key.
bool sniff_jsonpatch(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[')) return false;
  return h.has("\"op\"") && h.has("\"path\"") &&
         has_any(h, {"\"add\"", "\"remove\"", "\"replace\"", "\"move\"", "\"copy\"", "\"test\""});
}

// The end marker has to lie within the head: a first record longer than that answers no.
bool sniff_lcov(HeadBytes head) {
  const std::string text = head_text(head);
  return contains(text, "SF:") && contains(text, "DA:") && contains(text, "end_of_record");
}

bool sniff_ocel_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  if (const auto v = parse_rest(h)) {
    // All four members must be arrays, but they may be empty.
    return v->is_object() && is_array(v->member("eventTypes")) && is_array(v->member("events")) &&
           is_array(v->member("objectTypes")) && is_array(v->member("objects"));
  }
  return h.has("\"eventTypes\"") && h.has("\"events\"") && h.has("\"objectTypes\"") && h.has("\"objects\"");
}

bool sniff_openlabel(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  if (const auto v = parse_rest(h)) return is_object(v->member("openlabel"));
  return h.has("\"openlabel\"");
}

bool sniff_otlp_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  static constexpr std::array<std::string_view, 4> kSignals = {"resourceSpans", "resourceMetrics", "resourceLogs",
                                                               "resourceProfiles"};
  if (const auto v = parse_rest(h)) {
    for (const std::string_view name : kSignals) {
      // One signal with an entry is enough, so an empty "resourceSpans" beside a filled
      // "resourceLogs" still answers yes.
      if (is_non_empty_array(v->member(name))) return true;
    }
    return false;
  }
  for (const std::string_view name : kSignals) {
    if (h.has("\"" + std::string(name) + "\"")) return true;
  }
  return false;
}

bool sniff_sarif(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // The last pair accepts either the version number or the word sarif in lower case, which may
  // stand inside a schema address.
  return h.rest_starts_with('{') && h.has("\"runs\"") && h.has("\"tool\"") && h.has("\"version\"") &&
         (h.has("2.1.0") || h.has("sarif"));
}

bool sniff_spdx(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"spdxVersion\"") && h.has("\"SPDXID\"") &&
         has_any(h, {"\"packages\"", "\"files\"", "\"relationships\""});
}

bool sniff_spdx_tagvalue(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  const std::string_view rest = h.rest();
  const bool version_line = rest.starts_with("SPDXVersion:") || contains(rest, "\nSPDXVersion:");
  return version_line && h.has("SPDX-2.") && (h.has("PackageName:") || h.has("FileName:"));
}

bool sniff_stix_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) {
    const JsonValue* type = v->member("type");
    if (type == nullptr || !type->is_string()) return false;
    // Bundles are decided before the id test, so a bundle without an id can still answer yes.
    if (type->string == "bundle") return is_array(v->member("objects"));
    const JsonValue* id = v->member("id");
    if (id == nullptr || !id->is_string() || !contains(id->string, "--")) return false;
    // Any one of the three keys will do, and their values are not looked at.
    return v->has_member("spec_version") || v->has_member("created") || v->has_member("modified");
  }
  return h.has("\"type\"") && h.has("\"id\"") && h.has("--") && (h.has("\"spec_version\"") || h.has("\"created\""));
}

bool sniff_taxii_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const auto v = parse_rest(h);
  if (v && v->is_object()) {
    const JsonValue& root = *v;
    if (root.members.empty()) return false;
    const JsonValue* objects = root.member("objects");
    if (is_array(objects)) {
      if (root.has_member("more") || root.has_member("next")) return true;
      for (const JsonValue& entry : objects->elements) {
        // Entries of other kinds are passed over, so a mixed list is judged by its objects.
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

// The version key is not enough by itself; either the changes or the planned values must also show
// up within the head.
bool sniff_terraform_plan(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"format_version\"") &&
         (h.has("\"resource_changes\"") || h.has("\"planned_values\""));
}

}  // namespace lq
