// The "jsonschema" format: its content sniffers and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "document/api_config/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

using api_config::has_leading_white_space;
using api_config::head_is_utf8;

}  // namespace

bool sniff_jsonschema(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  // An API description holds schemas under "definitions" or "components" and has a
  // title, but its "openapi" or "swagger" key makes it the API description.
  if (sniff_openapi_json(head)) return false;
  const bool dialect = h.has("\"$schema\"") && (h.has("json-schema.org") || h.has("draft-"));
  const bool shape = (h.has("\"properties\"") || h.has("\"$defs\"") || h.has("\"definitions\"")) && h.has("\"title\"");
  return dialect || shape;
}

bool sniff_jsonschema_yaml(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  const std::string_view text = head_view(head);
  const bool dialect_line = any_line(text, [](std::string_view line) {
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.starts_with("$schema:") && contains(t, "json-schema.org");
  });
  if (dialect_line) return true;
  const bool shape_line = any_line(text, [](std::string_view line) {
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.starts_with("properties:") || t.starts_with("$defs:");
  });
  if (!shape_line) return false;
  return any_line(text, [](std::string_view line) { return skip_unicode_white_space(line).starts_with("type:"); });
}

ConvertResult convert_jsonschema(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJsonschema);
}

}  // namespace lq
