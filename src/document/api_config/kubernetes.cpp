// The "kubernetes" format: its content sniffers and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "document/api_config/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using api_config::head_is_utf8;

}  // namespace

bool sniff_kubernetes_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // The three quoted keys may stand in any order in the head; only the opening brace has a fixed
  // place.
  return h.rest_starts_with('{') && h.has("\"apiVersion\"") && h.has("\"kind\"") && h.has("\"metadata\"");
}

bool sniff_kubernetes(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  // The flags outlive each line, so the keys may come in any order, and the scan ends at the line
  // that supplies the third.
  bool api_version = false;
  bool kind = false;
  bool metadata = false;
  return any_line(head_view(head), [&](std::string_view line) {
    // Leading white space is dropped, so an indented kind: counts as well.
    const std::string_view t = skip_unicode_white_space(line);
    api_version = api_version || t.starts_with("apiVersion:");
    kind = kind || t.starts_with("kind:");
    metadata = metadata || t.starts_with("metadata:");
    return api_version && kind && metadata;
  });
}

ConvertResult convert_kubernetes(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagKubernetes);
}

}  // namespace lq
