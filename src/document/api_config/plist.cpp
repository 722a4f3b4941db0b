// The "plist" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

bool sniff_plist(HeadBytes head) {
  const std::string_view bytes = head_view(head);
  if (bytes.size() >= 8 && bytes.starts_with("bplist00")) return true;
  return xml::xml_root_is(bytes, "plist");
}

ConvertResult convert_plist(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPlist);
}

}  // namespace lq
