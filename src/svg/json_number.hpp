// The float text of compact JSON as the page's JSON form writes it: the shortest decimal
// digits that read back as the same float, in plain notation with at least one decimal when
// the decimal exponent lies in -5..15 (1.0, 0.00001, 1000000000000000.0) and in scientific
// notation with an explicit exponent sign otherwise (1e+16, 1.25e-7). Negative zero is
// "-0.0"; NaN and infinities are "null".
#pragma once

#include <cstddef>
#include <string>

namespace lq {

// Room for the longest JSON float text (17 digits, sign, point and "e-324" or the leading
// zeros of the plain form), with some spare.
inline constexpr std::size_t kJsonFloatCapacity = 40;

// Writes into `buf` (at least kJsonFloatCapacity bytes) and returns the length.
std::size_t json_float_chars(char* buf, double value);
std::string format_json_float(double value);

}  // namespace lq
