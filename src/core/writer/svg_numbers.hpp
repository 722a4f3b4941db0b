// Number texts of the SVG writers.
//
// Every number of a page file goes through format_output_number and every transform through
// format_svg_matrix: fixed notation, at most `precision` decimals (capped at 12), trailing
// zeros and a trailing point removed, never an exponent, never "-0", and "0" for NaN,
// infinities and values too small to show. format_decimal3 is the three-decimal text of the
// drawing writers (mesh and CAD output).
//
// The *_chars forms write into a caller's buffer of at least kNumberTextCapacity bytes and
// return the text's length; they never allocate, so the serialisers can call them for every
// coordinate. None of these functions fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/out_buffer.hpp"
#include "core/page.hpp"

namespace lq {

// The largest precision any writer uses; larger requests are treated as this.
inline constexpr unsigned kMaxOutputPrecision = 12;

// Room for the longest number text: 309 integral digits of the largest double, a sign, a
// point and 12 decimals, with some spare.
inline constexpr std::size_t kNumberTextCapacity = 352;

// min(precision, 12), as the writers use it.
constexpr unsigned capped_precision(std::uint64_t precision) {
  return precision > kMaxOutputPrecision ? kMaxOutputPrecision : static_cast<unsigned>(precision);
}

// min(precision + extra, 12) without overflow (transforms use p + 3, effect chains p + 2).
constexpr unsigned precision_plus(std::uint64_t precision, unsigned extra) {
  return capped_precision(capped_precision(precision) + extra);
}

std::size_t output_number_chars(char* buf, double value, std::uint64_t precision);
std::string format_output_number(double value, std::uint64_t precision);
void put_output_number(OutBuffer& out, double value, std::uint64_t precision);

// "matrix(a b c d e f)", each number at precision + 3.
std::string format_svg_matrix(const Transform& transform, std::uint64_t precision);
void put_svg_matrix(OutBuffer& out, const Transform& transform, std::uint64_t precision);

// Rounded half away from zero to three decimals; integral results without decimals, others
// in their shortest round-trip form. Non-finite values and negative zero give "0".
std::size_t decimal3_chars(char* buf, double value);
std::string format_decimal3(double value);

}  // namespace lq
