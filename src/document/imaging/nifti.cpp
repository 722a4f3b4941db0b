// The "nifti" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <algorithm>
#include <iterator>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

// NIfTI-1: a 348-byte header (its size, in either byte order, as the first word) with the
// magic "ni1" or "n+1" and a NUL at byte 344. NIfTI-2: a 540-byte header with the magic
// "ni2" or "n+2", a NUL and the line-ending check bytes CR LF 1A LF at byte 4.
bool sniff_nifti(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                             static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  if (size == 540 || size == 0x1C020000u) {
    static constexpr std::uint8_t kCheck[] = {'\r', '\n', 0x1A, '\n'};
    return head.size() >= 540 && head[4] == 'n' && (head[5] == 'i' || head[5] == '+') && head[6] == '2' &&
           head[7] == 0 && std::equal(std::begin(kCheck), std::end(kCheck), head.begin() + 8);
  }
  if (head.size() < 348) return false;
  if (size != 348 && size != 0x5C010000u) return false;
  return head[344] == 'n' && (head[345] == 'i' || head[345] == '+') && head[346] == '1' && head[347] == 0;
}

ConvertResult convert_nifti(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagNifti);
}

}  // namespace lq
