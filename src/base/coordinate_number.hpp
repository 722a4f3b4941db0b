// The number text of drawn coordinates (path data of the PDF renderer's pages and of glyph
// outlines): five decimals, then trailing zeros and a trailing point removed. It is the text
// of fixed_number_chars (text_numbers.hpp) in that form, written by a path of its own because
// coordinates are written by the million. Pure functions; none of them fails or allocates
// beyond the text appended to.
#pragma once

#include <cstddef>
#include <string>

namespace lq {

// Room for the text of any double: the largest finite double has 309 integer digits; a sign,
// a point and five decimals fit.
inline constexpr std::size_t kCoordinateNumberCapacity = 330;

// Writes the text of `value` at `out` (room for kCoordinateNumberCapacity bytes) and returns
// its end: correctly rounded (ties to even) to five decimals, then trailing zeros and a
// trailing point removed; a negative value that rounds to zero keeps its sign ("-0"), NaN and
// the infinities are written as 0.
char* write_coordinate_number(char* out, double value);
// The same text appended to `out`.
void append_coordinate_number(std::string& out, double value);

}  // namespace lq
