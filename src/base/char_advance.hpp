// The per-character width estimate that text layout uses instead of font metrics.
#pragma once

namespace lq {

// The advance of one character in em (multiply by the font size): by character class,
// from 0 for controls and combining marks to 1.0 for wide CJK characters.
double estimate_char_advance(char32_t c);

// The advance of one character of bold type in em: estimate_char_advance widened by
// kBoldAdvanceScale. The bold faces of the common sans-serif families run wider than the
// estimate, lower-case words by about a quarter, digits and capitals by less; the scale
// covers them, so that bold text measured by it does not draw wider than measured.
inline constexpr double kBoldAdvanceScale = 1.3;
double estimate_bold_char_advance(char32_t c);

}  // namespace lq
