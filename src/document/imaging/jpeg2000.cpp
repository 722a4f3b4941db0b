// The "jpeg2000" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <array>
#include <cstring>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

// Recognises JPEG 2000 data from its first bytes, either FF 4F, which begins a raw codestream, or
// the complete twelve-byte JP2 signature, checking the length before each comparison so that a
// shorter head gives false.
bool sniff_jpeg2000(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::uint8_t, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                                 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0x4F) return true;
  return head.size() >= kJp2Signature.size() &&
         std::memcmp(head.data(), kJp2Signature.data(), kJp2Signature.size()) == 0;
}

ConvertResult convert_jpeg2000(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagJpeg2000);
}

}  // namespace lq
