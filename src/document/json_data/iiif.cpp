// The "iiif" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include <string>
#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {

bool sniff_iiif(HeadBytes head) {
  const std::string lower = head_lower_text(head);
  const std::string_view rest = skip_unicode_white_space(lower);
  if (rest.empty() || rest.front() != '{') return false;
  // Dropping white space lets one needle match any layout: "type" : "Manifest", already lowered,
  // becomes "type":"manifest". Spaces inside strings vanish as well, which is harmless since the
  // needles contain none.
  std::string compact;
  compact.reserve(lower.size());
  for (std::size_t at = 0; at < lower.size();) {
    const Utf8Step step = decode_utf8_at(lower, at);
    // Invalid bytes are copied unchanged. The loop advances by step.length, so it relies on that
    // being at least one even for them.
    if (!step.valid || !is_unicode_white_space(step.scalar)) compact.append(lower, at, step.length);
    at += step.length;
  }
  if (!contains(compact, "iiif.io/api/presentation")) return false;
  for (const std::string_view pair : {"\"type\":\"manifest\"", "\"type\":\"collection\"", "\"@type\":\"sc:manifest\"",
                                      "\"@type\":\"sc:collection\""}) {
    if (contains(compact, pair)) return true;
  }
  return false;
}

ConvertResult convert_iiif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagIiif);
}

}  // namespace lq
