/*
 * Turns the UTF-8 sequence at `pos` into one scalar: C3 A9 gives (3 << 6) | 0x29 = 0xE9. `pos`
 * must be below the text's size.
 */
#include "svg/reader/value_text.hpp"

namespace lq {

char32_t next_utf8_scalar(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (pos + len > text.size()) len = text.size() - pos;
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos += len;
  return c;
}

}  // namespace lq
