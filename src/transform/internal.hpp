// Private helpers of the SVG post-processor, shared by its files.
#pragma once

#include <cstddef>
#include <string_view>

namespace lq::transform_detail {

// The extent of a decimal number that starts at `start` (after an optional sign: digits,
// at most one point before any exponent, at most one exponent letter with an optional sign).
struct NumberSpan {
  std::size_t end = 0;
  bool has_point = false;
  bool has_exponent = false;
};
NumberSpan scan_decimal_number(std::string_view text, std::size_t start);

}  // namespace lq::transform_detail
