// The "cyclonedx" format: its content sniffers and its converter entry.
#include "document/json_data/json_data.hpp"

#include <string>

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_cyclonedx(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // Only the format name is matched without regard to case; the two keys must appear exactly as
  // spelled.
  return h.rest_starts_with('{') && h.has("\"bomFormat\"") && contains(ascii_lower(h.text), "cyclonedx") &&
         h.has("\"specVersion\"");
}

bool sniff_cyclonedx_xml(HeadBytes head) {
  const std::string lower = head_lower_text(head);
  // The needles are lower case because the text has been lowered. The tags are left open, so
  // "<bom" matches with attributes after it, and one of three child elements must also appear.
  return contains(lower, "<bom") && contains(lower, "cyclonedx.org/schema/bom/") &&
         (contains(lower, "<components") || contains(lower, "<metadata") || contains(lower, "<vulnerabilities"));
}

ConvertResult convert_cyclonedx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagCyclonedx);
}

}  // namespace lq
