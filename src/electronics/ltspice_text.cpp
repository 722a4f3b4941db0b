#include "electronics/ltspice_text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/text_utf8.hpp"
#include "cad/dxf/dxf_pairs.hpp"
#include "input/text_utf16.hpp"

namespace lq {

namespace {

Result<std::string> decode_utf16(std::string_view bytes, bool little_endian, std::size_t skip) {
  return decode_utf16_text(bytes, little_endian, skip, "LTspice");
}

}  // namespace

Result<std::string> decode_ltspice_text(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) == 0xFE) {
    return decode_utf16(bytes, true, 2);
  }
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE && static_cast<std::uint8_t>(bytes[1]) == 0xFF) {
    return decode_utf16(bytes, false, 2);
  }
  // Without a mark, UTF-16 shows itself by the NUL half of its ASCII characters: the
  // schematic starts with the ASCII word "Version".
  if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') return decode_utf16(bytes, true, 0);
  if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') return decode_utf16(bytes, false, 0);
  if (is_valid_utf8(bytes)) return std::string(bytes);
  // Anything else is the Windows code page LTspice writes (0xB5 for the micro sign).
  return decode_dxf_line(bytes);
}

}  // namespace lq
