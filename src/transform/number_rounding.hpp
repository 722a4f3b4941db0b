// Decimal-number rounding inside attribute values, for the `precision` switch of the SVG
// post-processor. Works on text only and knows nothing of XML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lq {

// Whether the attribute (full name as written, case-sensitive) holds numbers to round.
bool is_numeric_attribute(std::string_view name);

// The rounded text of one number is cut to this many bytes before its zeros are trimmed.
inline constexpr std::size_t kMaxRoundedNumberBytes = 32;

// The text with every decimal number that has a point or an exponent written in fixed
// notation with at most `precision` decimals (trailing zeros and point removed, "-0" as
// "0"). Integers, unparsable or non-finite numbers, and numbers whose integer digits alone
// exceed kMaxRoundedNumberBytes keep their text. Any precision is valid; precisions beyond
// the exact decimal expansion of a double add only zeros, which are trimmed. Writes into `out` and returns
// whether anything changed (when nothing did, `out` is left empty).
bool round_numbers_in_text(std::string_view text, std::uint64_t precision, std::string& out);

// Convenience form that always returns the resulting text.
std::string round_numbers_in_text(std::string_view text, std::uint64_t precision);

}  // namespace lq
