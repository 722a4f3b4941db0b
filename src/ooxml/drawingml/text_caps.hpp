// Text drawn in capitals, as the office formats' all-caps and small-caps run properties ask:
// the letters of a run become capitals, and for small capitals the letters written small
// become capitals of a smaller size in pieces of their own. Pure functions; they never fail.
#pragma once

#include <vector>

#include "core/page.hpp"

namespace lq::dml {

// The size of a small capital against the run's font size.
inline constexpr double kSmallCapsScale = 0.8;

// The capital of a letter of the Latin, Greek and Cyrillic alphabets; other characters as
// they are.
char32_t capital_of(char32_t c);

// Appends `run` to `out` in capitals: one run with every letter a capital, or for `small`
// capitals, pieces that alternate between the letters written as capitals (the run's size)
// and those written small (capitals at kSmallCapsScale of it); spaces, digits and marks stay
// in the piece they are in.
void append_in_capitals(const TextRun& run, bool small, std::vector<TextRun>& out);

}  // namespace lq::dml
