// The "dwg" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <cstring>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

bool sniff_dwg(std::span<const std::uint8_t> head) {
  return head.size() >= 6 && std::memcmp(head.data(), "AC10", 4) == 0 && is_ascii_digit(static_cast<char>(head[4])) &&
         is_ascii_digit(static_cast<char>(head[5]));
}

ConvertResult convert_dwg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDwg);
}

}  // namespace lq
