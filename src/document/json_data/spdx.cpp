// The "spdx" format: its content sniffers and its converter entry.
#include "document/json_data/json_data.hpp"

#include <string_view>

#include "document/json_data/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::has_any;

}  // namespace

// Works by text search without parsing, so a head that ends inside the document is judged like a
// whole one. Both identifying keys are needed, plus one key that holds content.
bool sniff_spdx(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"spdxVersion\"") && h.has("\"SPDXID\"") &&
         has_any(h, {"\"packages\"", "\"files\"", "\"relationships\""});
}

bool sniff_spdx_tagvalue(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  const std::string_view rest = h.rest();
  // The tag has to open a line, at the very start or right after a newline; a mention in mid-line
  // does not count.
  const bool version_line = rest.starts_with("SPDXVersion:") || contains(rest, "\nSPDXVersion:");
  return version_line && h.has("SPDX-2.") && (h.has("PackageName:") || h.has("FileName:"));
}

ConvertResult convert_spdx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSpdx);
}

}  // namespace lq
