// Lower-case Roman numerals for note marks (i, ii, iii, ...).
#pragma once

#include <cstdint>
#include <string>

namespace lq {

// The numeral of `value` in lower case; empty for 0. Callers pass counts they bound.
std::string lower_roman_numeral(std::uint64_t value);

}  // namespace lq
