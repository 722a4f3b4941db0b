#include "electronics/ltspice_text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/text_utf8.hpp"
#include "cad/dxf/dxf_pairs.hpp"
#include "xml/xml_utf8.hpp"

namespace lq {

namespace {

std::string hex4(std::uint16_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(unit >> shift) & 0xF]);
  return out;
}

Result<std::string> decode_utf16(std::string_view bytes, bool little_endian, std::size_t skip) {
  const std::string_view order = little_endian ? "UTF-16LE" : "UTF-16BE";
  if (bytes.size() % 2 != 0) {
    return ConvertError::invalid("LTspice " + std::string(order) + " input has an odd byte length");
  }
  const auto unit_at = [&](std::size_t i) {
    const auto lo = static_cast<std::uint8_t>(bytes[little_endian ? i : i + 1]);
    const auto hi = static_cast<std::uint8_t>(bytes[little_endian ? i + 1 : i]);
    return static_cast<std::uint16_t>(lo | (hi << 8));
  };
  const auto invalid = [&](std::uint16_t unit, std::size_t at) {
    return ConvertError::invalid("LTspice " + std::string(order) + " input is invalid: unpaired surrogate " +
                                 hex4(unit) + " at byte " + std::to_string(at));
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  // The mark bytes, when present, are not part of the text.
  for (std::size_t i = skip; i < bytes.size(); i += 2) {
    const std::uint16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return invalid(unit, i);
      const std::uint16_t low = unit_at(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return invalid(unit, i);
      const char32_t scalar = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
      append_utf8(out, scalar);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return invalid(unit, i);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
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
