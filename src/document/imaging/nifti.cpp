// The "nifti" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_nifti(std::span<const std::uint8_t> head) {
  if (head.size() < 348) return false;
  const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                             static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  if (size != 348 && size != 0x5C010000u) return false;
  return head[344] == 'n' && (head[345] == 'i' || head[345] == '+') && head[346] == '1' && head[347] == 0;
}

ConvertResult convert_nifti(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("nifti"); }

}  // namespace lq
