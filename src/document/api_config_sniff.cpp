/*
 * Decides from the head of an input whether it looks like one of a family of API and configuration
 * formats. The JSON sniffers decode the head, check its opening character and then look for quoted
 * keys, two of them after trying a real parse; the YAML sniffers demand a head that is UTF-8
 * throughout and judge it line by line. The sniffers keep no state between calls and do not
 * exclude one another: a JSON head with "openapi", "definitions" and "title" can satisfy both the
 * OpenAPI and the JSON Schema test, so the choice between them lies with the caller.
 */
#include "document/api_config_sniff.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

// Whether the head is well-formed UTF-8 as a whole; a character cut at the end of the head
// makes it ill-formed.
bool head_is_utf8(HeadBytes head) { return is_valid_utf8(head_view(head)); }

bool has_leading_white_space(std::string_view line) { return leading_white_space_bytes(line) > 0; }

// Whether one of the first `max_lines` lines of `text` begins, after its leading white
// space, with `prefix`.
bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2) {
  std::size_t seen = 0;
  bool found = false;
  any_line(text, [&](std::string_view line) {
    // Stops the scan without a match: found is still false here, because a matching line would
    // have ended the scan itself.
    if (seen == max_lines) return true;
    ++seen;
    const std::string_view t = skip_unicode_white_space(line);
    // The emptiness test keeps an unused prefix2 from matching each line, as an empty prefix
    // starts any text.
    found = t.starts_with(prefix1) || (!prefix2.empty() && t.starts_with(prefix2));
    return found;
  });
  return found;
}

// A CloudEvents event carries the four required context attributes as strings.
bool cloudevents_looks_like_event(const JsonValue& event) {
  for (const std::string_view name : {"specversion", "type", "source", "id"}) {
    const JsonValue* v = event.member(name);
    if (v == nullptr || !v->is_string()) return false;
  }
  return true;
}

// A JSON:API resource identity: a string `type` with a string `id` or, failing that, a
// string `lid`.
bool has_resource_identity(const JsonValue& v) {
  if (!v.is_object()) return false;
  const JsonValue* type = v.member("type");
  if (type == nullptr || !type->is_string()) return false;
  const JsonValue* id = v.member("id");
  // An id that is present but not a string, such as 7, does not reject the resource; lid is still
  // tried.
  if (id != nullptr && id->is_string()) return true;
  const JsonValue* lid = v.member("lid");
  return lid != nullptr && lid->is_string();
}

}  // namespace

bool sniff_asyncapi_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // Passes no second prefix, so "asyncapi" is the only key that can match.
  return early_line_starts_with(h.text, 80, "\"asyncapi\"", {});
}

bool sniff_asyncapi(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  return any_line(head_view(head), [](std::string_view line) {
    // Only a top-level key counts, and the raw line is tested because t has lost its indentation.
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.size() >= 9 && t.starts_with("asyncapi:");
  });
}

bool sniff_cloudevents(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('[') && !h.rest_starts_with('{')) return false;
  const JsonParseResult parsed = parse_json(h.rest());
  // Once the text parses, the structure alone decides and the key search at the end is not
  // reached.
  if (parsed.value) {
    const JsonValue& root = *parsed.value;
    if (root.is_object()) return cloudevents_looks_like_event(root);
    if (root.is_array()) {
      // A batch is judged by its first element; the emptiness test must come before front().
      return !root.elements.empty() && root.elements.front().is_object() &&
             cloudevents_looks_like_event(root.elements.front());
    }
    return false;
  }
  // Reached when no value was parsed, as with a head that ends inside the document; here the keys
  // may stand at any depth.
  return h.has("\"specversion\"") && h.has("\"type\"") && h.has("\"source\"") && h.has("\"id\"");
}

bool sniff_github_actions(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  static constexpr std::array<std::string_view, 8> kJobKeys = {"if",    "name",     "uses",       "needs",
                                                              "steps", "runs-on", "strategy", "permissions"};
  // State across lines: "jobs:" sets in_jobs, a key at indent 2 below it sets in_job, and a listed
  // key at indent 4 or more then matches. Indents 1 and 3 change nothing.
  bool in_jobs = false;
  bool in_job = false;
  return any_line(head_view(head), [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    std::string_view key;
    if (!yaml_line_key(t, key)) return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (indent == 0) {
      // Any other top-level key closes the jobs block, so "on:" followed by deeper keys cannot
      // match.
      in_jobs = key == "jobs";
      in_job = false;
    } else if (indent == 2) {
      if (in_jobs) in_job = true;
    } else if (indent >= 4) {
      if (in_jobs && in_job) {
        for (const std::string_view k : kJobKeys) {
          if (key == k) return true;
        }
      }
    }
    return false;
  });
}

bool sniff_graphql(HeadBytes head) {
  // The trailing spaces make the keyword a whole word: "typename x" does not start with "type ".
  // One matching line is enough.
  static constexpr std::array<std::string_view, 8> kPrefixes = {
      "type ", "interface ", "enum ", "input ", "union ", "scalar ", "schema {", "directive @"};
  const std::string text = head_text(head);
  return any_line(text, [](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    for (const std::string_view p : kPrefixes) {
      if (t.starts_with(p)) return true;
    }
    return false;
  });
}

bool sniff_har(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"log\"") && h.has("\"entries\"") && h.has("\"version\"");
}

bool sniff_json_api(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  const JsonParseResult parsed = parse_json(h.rest());
  if (parsed.value && parsed.value->is_object()) {
    const JsonValue& root = *parsed.value;
    if (root.members.empty()) return false;
    // A data member settles the answer alone, and errors is then not consulted. An empty data
    // array gives false, since no element shows an identity.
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
  // For a head that did not parse: "data" by itself is too common a key, so a second one must
  // accompany it.
  return h.has("\"data\"") && (h.has("\"relationships\"") || h.has("\"included\""));
}

bool sniff_jsonschema(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // Either test suffices: a "$schema" key together with a dialect mark, or a schema keyword
  // together with a "title".
  const bool dialect = h.has("\"$schema\"") && (h.has("json-schema.org") || h.has("draft-"));
  const bool shape =
      (h.has("\"properties\"") || h.has("\"$defs\"") || h.has("\"definitions\"")) && h.has("\"title\"");
  return dialect || shape;
}

bool sniff_jsonschema_yaml(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  const std::string_view text = head_view(head);
  const bool dialect_line = any_line(text, [](std::string_view line) {
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    // Stricter than the JSON test: a "draft-" mark without json-schema.org is not enough here.
    return t.starts_with("$schema:") && contains(t, "json-schema.org");
  });
  if (dialect_line) return true;
  const bool shape_line = any_line(text, [](std::string_view line) {
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.starts_with("properties:") || t.starts_with("$defs:");
  });
  if (!shape_line) return false;
  // Unlike the two scans above, this one accepts any indentation, so the "type: string" of a
  // nested property completes the match.
  return any_line(text, [](std::string_view line) { return skip_unicode_white_space(line).starts_with("type:"); });
}

bool sniff_kubernetes_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"apiVersion\"") && h.has("\"kind\"") && h.has("\"metadata\"");
}

bool sniff_kubernetes(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  // Kept across lines so that the three keys may come in any order and at any indentation.
  bool api_version = false;
  bool kind = false;
  bool metadata = false;
  return any_line(head_view(head), [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    api_version = api_version || t.starts_with("apiVersion:");
    kind = kind || t.starts_with("kind:");
    metadata = metadata || t.starts_with("metadata:");
    return api_version && kind && metadata;
  });
}

bool sniff_openapi_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // The lines are those of the rest, so the line holding the opening brace is the first.
  return early_line_starts_with(h.rest(), 80, "\"openapi\"", "\"swagger\"");
}

bool sniff_openapi(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  return any_line(head_view(head), [](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    // Both keys are 8 bytes long, so a shorter line cannot match.
    if (t.empty() || t.front() == '#' || t.size() == 3 || has_leading_white_space(line) || t.size() < 8) {
      return false;
    }
    return t.starts_with("openapi:") || t.starts_with("swagger:");
  });
}

bool sniff_plist(HeadBytes head) {
  const std::string_view bytes = head_view(head);
  // The binary form is not XML, so its signature is tested on the raw bytes before the root
  // element is looked for.
  if (bytes.size() >= 8 && bytes.starts_with("bplist00")) return true;
  return xml::xml_root_is(bytes, "plist");
}

bool sniff_postman(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // The last pattern has no quotes, so it also matches inside a longer key such as "_postman_id".
  return h.rest_starts_with('{') && h.has("\"info\"") && h.has("\"item\"") && h.has("postman");
}

bool sniff_protobuf(HeadBytes head) {
  const std::string text = head_text(head);
  bool syntax = false;
  bool package = false;
  bool message = false;
  bool field = false;
  bool enumeration = false;
  any_line(text, [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    syntax = syntax || t.starts_with("syntax = \"proto");
    package = package || (t.size() >= 8 && t.starts_with("package "));
    message = message || (t.size() >= 8 && (t.starts_with("message ") || t.starts_with("service ")));
    enumeration = enumeration || (t.size() >= 5 && t.starts_with("enum "));
    const std::string_view whole = trim_unicode_white_space(line);
    // A line such as "string name = 1;" counts as a field.
    field = field || (contains(whole, " = ") && whole.ends_with(';'));
    // The scan never stops early, because the result below depends on there being no package line
    // in the whole head.
    return false;
  });
  // With a package line, one message, service or enum line is enough. Without it, a message or
  // service line needs a field line as well, and an enum line does not help.
  return syntax || (package && (message || enumeration)) || (!package && message && field);
}

}  // namespace lq
