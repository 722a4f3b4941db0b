// The Unicode Uppercase property of a scalar value.
#pragma once

namespace lq {

// True for A to Z and for the scalar values at or above U+0080 that have the Uppercase
// property (general category Lu or Other_Uppercase).
bool is_unicode_uppercase(char32_t c);

}  // namespace lq
