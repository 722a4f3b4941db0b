// The per-character width estimate that text layout uses instead of font metrics.
#pragma once

namespace lq {

// The advance of one character in em (multiply by the font size): by character class,
// from 0 for controls and combining marks to 1.0 for wide CJK characters.
double estimate_char_advance(char32_t c);

}  // namespace lq
