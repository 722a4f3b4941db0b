#include "text_numbers.hpp"

#include "number_list_pieces.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "ascii.hpp"
#include "text_utf8.hpp"

namespace lq {

namespace {

// Whether `body` (the number without its sign) has the decimal syntax: digits with an
// optional '.' and fraction, at least one digit in all, then an optional exponent.
// `magnitude` receives the power of ten of the first non-zero digit, exponent included
// (0 when every digit is zero); its sign tells an overflow from an underflow.
bool is_decimal_body(std::string_view body, std::int64_t& magnitude) {
  // Exponents are saturated far beyond any double, so the sums below cannot overflow.
  constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
  std::size_t p = 0;
  std::int64_t integer_digits = 0;
  std::int64_t fraction_digits = 0;
  bool seen_point = false;
  // The first non-zero digit: in the integer part (its 1-based position) or the fraction.
  bool nonzero = false;
  bool lead_in_integer = false;
  std::int64_t lead_position = 0;
  for (; p < body.size(); ++p) {
    const char c = body[p];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!is_ascii_digit(c)) break;
    std::int64_t& count = seen_point ? fraction_digits : integer_digits;
    ++count;
    if (!nonzero && c != '0') {
      nonzero = true;
      lead_in_integer = !seen_point;
      lead_position = count;
    }
  }
  if (integer_digits + fraction_digits == 0) return false;
  std::int64_t exponent = 0;
  if (p < body.size()) {
    if (body[p] != 'e' && body[p] != 'E') return false;
    ++p;
    bool negative = false;
    if (p < body.size() && (body[p] == '+' || body[p] == '-')) negative = body[p++] == '-';
    if (p >= body.size()) return false;
    for (; p < body.size(); ++p) {
      if (!is_ascii_digit(body[p])) return false;
      if (exponent < kExponentCap) exponent = exponent * 10 + (body[p] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (!nonzero) {
    magnitude = 0;
  } else {
    // Integer digit k of n stands for 10^(n-k); fraction digit j for 10^-j.
    magnitude = (lead_in_integer ? integer_digits - lead_position : -lead_position) + exponent;
  }
  return true;
}

// The length of the white-space character at `at`, or 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  const Utf8Step s = decode_utf8_at(text, at);
  return s.valid && is_unicode_white_space(s.scalar) ? s.length : 0;
}

}  // namespace

std::string_view next_number_list_piece(std::string_view text, std::size_t& at) {
  // ASCII bytes, nearly all of a number list, are told apart inline; any other byte is
  // decoded, and a character that is no white space is stepped over whole.
  auto ascii_space = [](unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); };
  std::size_t i = at;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (!ascii_space(b)) break;
      ++i;
      continue;
    }
    const std::size_t ws = white_space_at(text, i);
    if (ws == 0) break;
    i += ws;
  }
  const std::size_t start = i;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (ascii_space(b)) break;
      ++i;
      continue;
    }
    if (white_space_at(text, i) != 0) break;
    i += decode_utf8_at(text, i).length;
  }
  i = std::min(i, text.size());  // a sequence cut short by the end counts to the end
  at = i;
  return text.substr(start, i - start);
}

void split_number_list_into(std::string_view text, std::vector<std::string_view>& pieces) {
  pieces.clear();
  std::size_t at = 0;
  for (std::string_view piece = next_number_list_piece(text, at); !piece.empty();
       piece = next_number_list_piece(text, at)) {
    pieces.push_back(piece);
  }
}

std::vector<std::string_view> split_number_list(std::string_view text) {
  std::vector<std::string_view> pieces;
  split_number_list_into(text, pieces);
  return pieces;
}

std::optional<double> parse_cad_number(std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  if (t.empty()) return std::nullopt;
  if (auto v = parse_decimal_f64(t)) return v;
  // Writers of these formats drop the zero before a leading point; "." alone is 0.
  if (t.front() == '.') return parse_decimal_f64("0" + std::string(t));
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '+') && t[1] == '.') {
    return parse_decimal_f64(std::string(t.substr(0, 1)) + "0." + std::string(t.substr(2)));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> parse_u64_text(std::string text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_f64_text(std::string text) { return parse_decimal_f64(text); }

bool parse_bool_text(std::string text) { return text == "true" || text == "1"; }

namespace {

constexpr double kDecimalScale[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kDecimalDivisor[16] = {
    1,         10,         100,         1000,         10000,         100000,         1000000,         10000000,
    100000000, 1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000};

// Trailing zeros, then a trailing point, dropped from a fixed-notation text.
std::size_t trim_fixed(const char* buf, std::size_t len) {
  while (len > 0 && buf[len - 1] == '0') --len;
  if (len > 0 && buf[len - 1] == '.') --len;
  return len;
}

// The short path of fixed_decimal_chars (see there), every decimal written: the length, or
// 0 where the value takes the general conversion.
std::size_t short_padded_chars(char* buf, double value, unsigned decimals) {
  if (decimals >= std::size(kDecimalDivisor)) return 0;
  const double scaled = std::fabs(value * kDecimalScale[decimals]);
  if (!(scaled < 4503599627370496.0)) return 0;
  const auto whole_scaled = static_cast<std::uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole_scaled);  // exact below 2^52
  if (!(std::fabs(fraction - 0.5) > scaled * 0x1p-52)) return 0;
  const std::uint64_t n = whole_scaled + (fraction > 0.5 ? 1 : 0);
  std::size_t len = 0;
  if (std::signbit(value)) buf[len++] = '-';
  const std::uint64_t divisor = kDecimalDivisor[decimals];
  len = static_cast<std::size_t>(std::to_chars(buf + len, buf + kFixedDecimalCapacity, n / divisor).ptr - buf);
  if (decimals == 0) return len;
  buf[len++] = '.';
  std::uint64_t part = n % divisor;
  for (unsigned i = decimals; i > 0; --i) {
    buf[len + i - 1] = static_cast<char>('0' + part % 10);
    part /= 10;
  }
  return len + decimals;
}

}  // namespace

std::size_t fixed_decimal_chars(char* buf, double value, unsigned decimals) {
  // Integers (most coordinates, sizes and counts) are their own digits at any precision.
  const double magnitude = std::fabs(value);
  if (magnitude < 4503599627370496.0) {
    const auto whole = static_cast<std::uint64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
      std::size_t len = 0;
      if (std::signbit(value)) buf[len++] = '-';
      return static_cast<std::size_t>(std::to_chars(buf + len, buf + kFixedDecimalCapacity, whole).ptr - buf);
    }
  }
  // Short path: the scaled value S = value * 10^d (10^d is exact for d <= 22) below 2^52 in
  // magnitude. Its floating-point product lies within half a unit in the last place of the
  // exact one, which is at most S * 2^-53; so when its fraction is further than S * 2^-52
  // from one half, rounding the exact value to an integer gives the same N as rounding the
  // product, with no tie, and the digits are N's with the point d places from the right.
  // Near-halves and large values take the general conversion.
  if (decimals < std::size(kDecimalDivisor)) {
    const double scaled = std::fabs(value * kDecimalScale[decimals]);
    if (scaled < 4503599627370496.0) {
      const auto whole_scaled = static_cast<std::uint64_t>(scaled);
      const double fraction = scaled - static_cast<double>(whole_scaled);  // exact below 2^52
      if (std::fabs(fraction - 0.5) > scaled * 0x1p-52) {
        const std::uint64_t n = whole_scaled + (fraction > 0.5 ? 1 : 0);
        std::size_t len = 0;
        if (std::signbit(value)) buf[len++] = '-';
        const std::uint64_t divisor = kDecimalDivisor[decimals];
        len = static_cast<std::size_t>(std::to_chars(buf + len, buf + kFixedDecimalCapacity, n / divisor).ptr - buf);
        std::uint64_t part = n % divisor;
        if (part == 0) return len;
        unsigned digits = decimals;
        while (part % 10 == 0) {
          part /= 10;
          --digits;
        }
        buf[len++] = '.';
        for (unsigned i = digits; i > 0; --i) {
          buf[len + i - 1] = static_cast<char>('0' + part % 10);
          part /= 10;
        }
        return len + digits;
      }
    }
  }
  // to_chars with a precision rounds the exact binary value to nearest, ties to even.
  const auto [end, ec] =
      std::to_chars(buf, buf + kFixedDecimalCapacity, value, std::chars_format::fixed, static_cast<int>(decimals));
  if (ec != std::errc()) {
    buf[0] = '0';
    return 1;
  }
  return decimals > 0 ? trim_fixed(buf, static_cast<std::size_t>(end - buf)) : static_cast<std::size_t>(end - buf);
}

namespace {

std::size_t copy_number_text(char* buf, std::string_view text) {
  std::memcpy(buf, text.data(), text.size());
  return text.size();
}

// The text of a non-finite value, or nothing where it is written as a number (kZero).
std::optional<std::string_view> non_finite_text(double value, NonFiniteText form) {
  switch (form) {
    case NonFiniteText::kWords:
      if (std::isnan(value)) return "NaN";
      return value < 0 ? "-inf" : "inf";
    case NonFiniteText::kCLibrary:
      if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
      return value < 0 ? "-inf" : "inf";
    case NonFiniteText::kZero: break;
  }
  return std::nullopt;
}

// Whether a fixed-notation text shows zero: only '-', '0' and '.' in it.
bool shows_zero(std::string_view text) { return text.find_first_not_of("-0.") == std::string_view::npos; }

}  // namespace

std::size_t fixed_number_chars(char* buf, double value, FixedForm form) {
  if (!std::isfinite(value)) {
    if (const auto text = non_finite_text(value, form.non_finite)) return copy_number_text(buf, *text);
    value = 0;
  }
  if (form.negative_zero != NegativeZero::kKeep && value == 0) value = 0;  // -0 itself
  std::size_t len = 0;
  if (form.trim_zeros) {
    len = fixed_decimal_chars(buf, value, form.decimals);
  } else if (len = short_padded_chars(buf, value, form.decimals); len == 0) {
    // With at most 22 decimals the capacity always suffices.
    const auto res = std::to_chars(buf, buf + kFixedDecimalCapacity, value, std::chars_format::fixed,
                                   static_cast<int>(form.decimals));
    len = static_cast<std::size_t>(res.ptr - buf);
  }
  if (form.negative_zero == NegativeZero::kDrop && len > 1 && buf[0] == '-' && shows_zero({buf, len})) {
    std::memmove(buf, buf + 1, --len);
  }
  return len;
}

void append_fixed_number(std::string& out, double value, FixedForm form) {
  char buf[kFixedDecimalCapacity];
  out.append(buf, fixed_number_chars(buf, value, form));
}

std::string format_fixed_number(double value, FixedForm form) {
  char buf[kFixedDecimalCapacity];
  return std::string(buf, fixed_number_chars(buf, value, form));
}

void append_shortest_decimal(std::string& out, double value, NonFiniteText non_finite) {
  if (!std::isfinite(value)) {
    if (const auto text = non_finite_text(value, non_finite)) {
      out += *text;
      return;
    }
    value = 0;
  }
  // The longest shortest fixed text of a double (a subnormal) is below 400 characters.
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, res.ptr);
}

std::string format_shortest_decimal(double value, NonFiniteText non_finite) {
  std::string out;
  append_shortest_decimal(out, value, non_finite);
  return out;
}

std::size_t ooxml_number_chars(char* buf, double value) {
  return fixed_number_chars(buf, value, {4, true, NegativeZero::kKeep, NonFiniteText::kWords});
}

void append_ooxml_number(std::string& out, double value) {
  char buf[kFixedDecimalCapacity];
  out.append(buf, ooxml_number_chars(buf, value));
}

std::string format_ooxml_number(double value) {
  std::string out;
  append_ooxml_number(out, value);
  return out;
}

std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
  std::size_t p = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) p = 1;
  if (p >= text.size()) return std::nullopt;
  for (std::size_t i = p; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i])) return std::nullopt;
  }
  // from_chars takes a '-' but not a '+'.
  const std::string_view number = text[0] == '+' ? text.substr(1) : text;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_decimal_f64(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ascii_ci(body, "inf") || equals_ascii_ci(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ascii_ci(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  std::int64_t magnitude = 0;
  if (!is_decimal_body(body, magnitude)) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: the nearest value is infinity or zero.
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace lq
