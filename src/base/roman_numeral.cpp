/*
 * Builds the numeral greedily, taking the largest amount that still fits.
 */
#include "base/roman_numeral.hpp"

#include <string_view>
#include <utility>

namespace lq {

std::string lower_roman_numeral(std::uint64_t value) {
  // Falling order, with pairs such as "cm" listed, keeps greedy right: 1994 gives m, cm, xc, iv.
  static constexpr std::pair<std::uint64_t, std::string_view> kDigits[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [amount, digits] : kDigits) {
    for (; value >= amount; value -= amount) out += digits;
  }
  return out;
}

}  // namespace lq
