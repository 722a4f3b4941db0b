// The "jt" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <algorithm>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

bool sniff_jt(std::span<const std::uint8_t> head) {
  if (head.size() < 8) return false;
  const std::string_view view = head_view(head);
  return view.starts_with("Version ") && contains(view.substr(0, std::min<std::size_t>(view.size(), 96)), " JT");
}

ConvertResult convert_jt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJt);
}

}  // namespace lq
