/*
 * Turns UTF-16 bytes of either byte order into UTF-8 in one pass, refusing malformed input instead
 * of substituting characters. The first bad unit ends the decoding with an error, and no partial
 * text is returned.
 */
#include "input/text_utf16.hpp"

#include <cstdint>

#include "base/text_utf8.hpp"

namespace lq {

namespace {

std::string hex4(std::uint16_t unit) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(unit >> shift) & 0xF]);
  return out;
}

}  // namespace

Result<std::string> decode_utf16_text(std::string_view bytes, bool little_endian, std::size_t skip,
                                      std::string_view what) {
  const std::string_view order = little_endian ? "UTF-16LE" : "UTF-16BE";
  if (bytes.size() % 2 != 0) {
    return ConvertError::invalid(std::string(what) + " " + std::string(order) + " input has an odd byte length");
  }
  // `skip` must be even: together with the even length checked above, that keeps both byte reads
  // inside `bytes`.
  const auto unit_at = [&](std::size_t i) {
    const auto lo = static_cast<std::uint8_t>(bytes[little_endian ? i : i + 1]);
    const auto hi = static_cast<std::uint8_t>(bytes[little_endian ? i + 1 : i]);
    return static_cast<std::uint16_t>(lo | (hi << 8));
  };
  // Offsets count from the start of `bytes`, skipped bytes included.
  const auto invalid = [&](std::uint16_t unit, std::size_t at) {
    return ConvertError::invalid(std::string(what) + " " + std::string(order) +
                                 " input is invalid: unpaired surrogate " + hex4(unit) + " at byte " +
                                 std::to_string(at));
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = skip; i < bytes.size(); i += 2) {
    const std::uint16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate as the last unit has no partner to read.
      if (i + 2 >= bytes.size()) return invalid(unit, i);
      const std::uint16_t low = unit_at(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return invalid(unit, i);
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t scalar = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
      append_utf8(out, scalar);
      // Steps over the low half, which would otherwise be reported as unpaired.
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return invalid(unit, i);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace lq
