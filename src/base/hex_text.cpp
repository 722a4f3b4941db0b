/*
 * Fills digits from the right, four bits each, dropping higher ones: 0x1C1 in 2 digits gives "C1".
 */
#include "hex_text.hpp"

namespace lq {

std::string upper_hex_digits(unsigned long long value, std::size_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(digits, '0');
  for (std::size_t i = digits; i > 0; --i, value >>= 4) out[i - 1] = kDigits[value & 0xF];
  return out;
}

}  // namespace lq
