// The "openapi" format: its content sniffers and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "document/api_config/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

using api_config::early_line_starts_with;
using api_config::has_leading_white_space;
using api_config::head_is_utf8;

}  // namespace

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
    if (t.empty() || t.front() == '#' || t.size() == 3 || has_leading_white_space(line) || t.size() < 8) {
      return false;
    }
    return t.starts_with("openapi:") || t.starts_with("swagger:");
  });
}

ConvertResult convert_openapi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpenapi);
}

}  // namespace lq
