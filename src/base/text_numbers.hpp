// Number texts shared by many readers and writers: splitting number lists, lenient CAD
// number parsing, strict parsing of owned texts, and the one fixed-notation writer whose
// form (decimals, trailing zeros, sign of zero, text of NaN and the infinities) every
// family's number text names, the shortest decimal text and the four-decimal office text.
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

// The whole text as a signed decimal integer (optional '+' or '-', then digits) that fits in
// 64 bits.
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);
// The whole text as a decimal floating-point number (optional sign, digits with an optional
// fraction, optional exponent; or inf, infinity, nan in any case). A value past the range of
// a double is the nearest, infinity or zero.
std::optional<double> parse_decimal_f64(std::string_view text);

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

// How a number text shows NaN and the infinities.
enum class NonFiniteText {
  kWords,     // "NaN", "inf", "-inf": texts that are read back as numbers
  kZero,      // as the value 0 is written: coordinates, where only a number is valid
  kCLibrary,  // as the C library's printf writes them: "nan", "-nan", "inf", "-inf"
};

// What becomes of the sign of a value whose text shows zero.
enum class NegativeZero {
  kKeep,       // "-0", "-0.00": every negative value keeps its sign, -0 itself too
  kDropExact,  // -0 itself is written unsigned; other negative values keep the sign
  kDrop,       // no text that shows zero has a sign
};

// A fixed-notation number text: `decimals` decimals (at most 22), rounded from the exact
// binary value (ties to even, as printf and to_chars do); with `trim_zeros` the trailing
// zeros and then a trailing point are dropped.
struct FixedForm {
  unsigned decimals = 0;
  bool trim_zeros = true;
  NegativeZero negative_zero = NegativeZero::kKeep;
  NonFiniteText non_finite = NonFiniteText::kWords;
};

// Writes `value` in `form` into `buf` (at least kFixedDecimalCapacity bytes) and returns
// the length; never allocates.
std::size_t fixed_number_chars(char* buf, double value, FixedForm form);
// The same text appended to `out`, or returned.
void append_fixed_number(std::string& out, double value, FixedForm form);
std::string format_fixed_number(double value, FixedForm form);

// The shortest decimal text in fixed notation that reads back as the same double: "10",
// "0.1", "0.30000000000000004", "-0"; non-finite values as `non_finite` says.
void append_shortest_decimal(std::string& out, double value, NonFiniteText non_finite = NonFiniteText::kWords);
std::string format_shortest_decimal(double value, NonFiniteText non_finite = NonFiniteText::kWords);

// Fixed notation with four decimals, rounded from the exact binary value (ties to even),
// then trailing zeros and a trailing point removed: 12.5 -> "12.5", 0.123456 -> "0.1235",
// -0.00001 -> "-0". Non-finite values give "NaN", "inf" and "-inf".
std::string format_ooxml_number(double value);
// The same text appended to `out`, or written into `buf` (at least kFixedDecimalCapacity
// bytes) with its length returned.
void append_ooxml_number(std::string& out, double value);
std::size_t ooxml_number_chars(char* buf, double value);

}  // namespace lq
