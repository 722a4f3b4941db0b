// The "mrc" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <cstring>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

// Recognises MRC data by "MAP " at byte 208 together with a plausible first word, and needs at
// least 216 bytes to decide.
bool sniff_mrc(std::span<const std::uint8_t> head) {
  if (head.size() < 216 || std::memcmp(head.data() + 208, "MAP ", 4) != 0) return false;
  // The word is tried in both byte orders, and one positive reading is enough: 00 00 00 80 is
  // negative as little-endian but 128 as big-endian. Zero fails both.
  const std::uint32_t le = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                           static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  const std::uint32_t be = static_cast<std::uint32_t>(head[3]) | static_cast<std::uint32_t>(head[2]) << 8 |
                           static_cast<std::uint32_t>(head[1]) << 16 | static_cast<std::uint32_t>(head[0]) << 24;
  return static_cast<std::int32_t>(le) > 0 || static_cast<std::int32_t>(be) > 0;
}

ConvertResult convert_mrc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMrc);
}

}  // namespace lq
