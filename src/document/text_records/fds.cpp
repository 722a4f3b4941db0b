// The "fds" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <string>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_fds(std::span<const std::uint8_t> head) {
  std::string text = head_text(head);
  for (char& c : text) c = ascii_upper(c);
  return contains(text, "&HEAD") && contains(text, "CHID");
}

ConvertResult convert_fds(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFds);
}

}  // namespace lq
