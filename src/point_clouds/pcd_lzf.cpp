/*
 * Expands LZF data in a single pass. A control byte below 32 announces literal bytes; a larger one
 * copies bytes already written to the output. Each run is checked against the room left before it
 * is written, and the final size must match exactly.
 */
#include <cstring>

#include "point_clouds/pcd_layout.hpp"

namespace lq {

Result<std::vector<std::uint8_t>> decode_lzf(std::span<const std::uint8_t> compressed, std::size_t expected) {
  std::vector<std::uint8_t> out;
  out.reserve(expected);
  std::size_t at = 0;
  const std::size_t size = compressed.size();
  while (at < size) {
    const unsigned control = compressed[at++];
    if (control < 32) {
      const std::size_t run = control + 1;
      if (size - at < run || expected - out.size() < run) {
        return ConvertError::invalid("invalid PCD LZF literal run");
      }
      out.insert(out.end(), compressed.begin() + static_cast<std::ptrdiff_t>(at),
                 compressed.begin() + static_cast<std::ptrdiff_t>(at + run));
      at += run;
      continue;
    }
    // Control 0x20 followed by 0x00 gives length 1 and distance 0: three copies of the last byte.
    std::size_t length = control >> 5;
    if (length == 7) {
      if (at == size) return ConvertError::invalid("truncated PCD LZF back-reference");
      length += compressed[at++];
    }
    if (at == size) return ConvertError::invalid("truncated PCD LZF offset");
    const std::size_t distance = ((control & 0x1Fu) << 8) | compressed[at++];
    const std::size_t copy = length + 2;
    if (distance >= out.size() || expected - out.size() < copy) {
      return ConvertError::invalid("invalid PCD LZF back-reference");
    }
    std::size_t from = out.size() - distance - 1;
    // Copies byte by byte because the source may run into bytes this loop has just appended.
    for (std::size_t k = 0; k < copy; ++k) out.push_back(out[from++]);
  }
  if (out.size() != expected) {
    return ConvertError::invalid("PCD LZF data decoded to " + std::to_string(out.size()) + " bytes; expected " +
                                 std::to_string(expected));
  }
  return out;
}

}  // namespace lq
