// The "compose" format: its content sniffers and its converter entry.
#include "document/json_data/json_data.hpp"

#include <array>
#include <string_view>

#include "document/json_data/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

using json_data::has_any;

}  // namespace

bool sniff_compose_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // Works on key names in the text without parsing, so a head cut off in mid-object can still
  // match. Nesting is not checked: "services" and one of the keys below may stand anywhere.
  if (!h.rest_starts_with('{') || !h.has("\"services\"")) return false;
  return has_any(h, {"\"image\"", "\"build\"", "\"environment\"", "\"restart\"", "\"container_name\"", "\"expose\"",
                     "\"healthcheck\"", "\"deploy\"", "\"profiles\"", "\"ports\"", "\"depends_on\"", "\"volumes\"",
                     "\"networks\"", "\"secrets\""});
}

bool sniff_compose(HeadBytes head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  static constexpr std::array<std::string_view, 16> kServiceKeys = {
      "image",   "build",    "ports",    "expose",     "deploy",     "command",     "restart",     "volumes",
      "secrets", "profiles", "networks", "entrypoint", "depends_on", "environment", "healthcheck", "container_name"};
  bool in_services = false;
  bool service_seen = false;
  bool answer = false;
  // Tracks the position by indentation; returning true ends the scan. For "services:", "  web:", "
  // image: nginx" the first line sets in_services, the second service_seen, and the third matches
  // a service key and gives yes.
  any_line(text, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    std::string_view key;
    if (!yaml_line_key(t, key)) return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (indent == 0) {
      // Stops with answer still false. A service key met earlier would already have ended the scan
      // with yes, so the order of the lines counts.
      if (key == "kind" || key == "apiVersion") return true;  // a Kubernetes-like head: no
      in_services = key == "services";
      // Each top-level key starts afresh, so a service name must follow "services" before deeper
      // keys count.
      service_seen = false;
    } else if (in_services && indent == 2) {
      // Service names are recognised at exactly two bytes of indent; lines indented by one or
      // three change nothing.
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

ConvertResult convert_compose(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCompose);
}

}  // namespace lq
