// The adaptive filter choice of the PNG encoder for one row: each of the five filter types
// is scored by the sum of its filtered bytes read as signed magnitudes, and the least sum
// wins, the first of equal sums in type order. This is the choice the PNG library makes
// when it is given all five, made here in one pass per type over the row without a row
// buffer, stopping a type's sum as soon as it reaches the best so far; the encoder then has
// the library filter each row by the one type chosen, so the bytes written are the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lq {

// The filter type, 0 None, 1 Sub, 2 Up, 3 Average or 4 Paeth, for a row of `size` bytes
// whose row above is `previous` (zeros for the first row), with `bytes_per_pixel` bytes to
// the left neighbour (1 for depths under 8 bits).
int choose_png_row_filter(const std::uint8_t* row, const std::uint8_t* previous, std::size_t size,
                          std::size_t bytes_per_pixel);

}  // namespace lq
