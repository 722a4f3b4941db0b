// The "asyncapi" format: its content sniffers and its converter entry.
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

// Accepts a JSON head by an "asyncapi" key that opens a line, after any white space, among the
// first 80 lines of h.text. The empty second prefix passed to early_line_starts_with means there
// is no alternative key.
bool sniff_asyncapi_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  return early_line_starts_with(h.text, 80, "\"asyncapi\"", {});
}

bool sniff_asyncapi(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  return any_line(head_view(head), [](std::string_view line) {
    // Indentation is tested on the raw line, since the trim below removes it; an indented
    // asyncapi: is a nested key and does not count.
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.size() >= 9 && t.starts_with("asyncapi:");
  });
}

ConvertResult convert_asyncapi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagAsyncapi);
}

}  // namespace lq
