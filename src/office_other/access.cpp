// The "access" format: its content sniffer (the converter is in src/summaries).
#include "office_other/office_other.hpp"

#include <string_view>

#include "sniff/sniff_text.hpp"

namespace lq {

// At least 15 bytes, the page signature 00 01 00 00 first, and one of the three engine
// markers anywhere in the head.
bool sniff_access(std::span<const std::uint8_t> head) {
  if (head.size() < 15) return false;
  if (head[0] != 0x00 || head[1] != 0x01 || head[2] != 0x00 || head[3] != 0x00) return false;
  const std::string_view bytes = head_view(head);
  return contains(bytes, "Standard ACE DB") || contains(bytes, "Standard Jet DB") || contains(bytes, "MSISAM Database");
}

}  // namespace lq
