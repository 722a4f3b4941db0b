// Number texts shared by many readers and writers: splitting number lists, lenient CAD
// number parsing, strict parsing of owned texts, and the four-decimal office number text.
// Pure functions; none of them fails (an unusable text gives nothing or false).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

// The non-empty pieces between runs of Unicode white space, borrowed from `text`, in
// order. Commas are not separators.
std::vector<std::string_view> split_number_list(std::string_view text);

// A number of CAD and mesh texts: trimmed of Unicode white space, then the decimal syntax
// of attr_f64, also accepting a bare leading point ".5", "-.5", "+.5", "." (as 0), ".e3".
std::optional<double> parse_cad_number(std::string_view text);

// The whole text as an optional '+' and one or more ASCII digits fitting in 64 bits.
std::optional<std::uint64_t> parse_u64_text(std::string text);
// The whole text in the decimal syntax of attr_f64, untrimmed.
std::optional<double> parse_f64_text(std::string text);
// True exactly for "true" and "1".
bool parse_bool_text(std::string text);

// Room for the longest fixed-decimal text: 309 integral digits of the largest double, a
// sign, a point and up to 22 decimals.
inline constexpr std::size_t kFixedDecimalCapacity = 340;

// A finite value in fixed notation with `decimals` decimals (at most 22), rounded from the
// exact binary value (ties to even), then trailing zeros and a trailing point removed; a
// negative value that rounds to zero keeps its sign ("-0"). Writes into `buf` (at least
// kFixedDecimalCapacity bytes) and returns the length; never allocates.
std::size_t fixed_decimal_chars(char* buf, double value, unsigned decimals);

// Fixed notation with four decimals, rounded from the exact binary value (ties to even),
// then trailing zeros and a trailing point removed: 12.5 -> "12.5", 0.123456 -> "0.1235",
// -0.00001 -> "-0". Non-finite values give "NaN", "inf" and "-inf".
std::string format_ooxml_number(double value);
// The same text appended to `out`, or written into `buf` (at least kFixedDecimalCapacity
// bytes) with its length returned.
void append_ooxml_number(std::string& out, double value);
std::size_t ooxml_number_chars(char* buf, double value);

}  // namespace lq
