// TTML time expressions, begins, cue ends and the time-range text.
#include "text_records/ttml_time.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace lq {
namespace {

// True for empty text as well, so callers that need at least one digit test for that themselves.
bool all_ttml_digits(std::string_view text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Gives nothing for empty text, for any character that is not a digit (signs and spaces included),
// and for numbers above 64 bits.
std::optional<std::uint64_t> parse_ttml_digits(std::string_view text) {
  if (text.empty() || !all_ttml_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. The maximum ends in
    // ...1615: with 1844674407370955161 read so far, a next digit 5 still fits and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Absent operands pass through as absent, so sums can be nested and one test at the end catches a
// parse failure or an overflow anywhere in them.
std::optional<std::uint64_t> ttml_checked_add(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a || !b || *a > UINT64_MAX - *b) return std::nullopt;
  return *a + *b;
}

std::optional<std::uint64_t> ttml_checked_mul(std::optional<std::uint64_t> a, std::uint64_t b) {
  // The zero test keeps the division valid; the division itself finds an overflow without causing
  // it.
  if (!a || (b != 0 && *a > UINT64_MAX / b)) return std::nullopt;
  return *a * b;
}

// Indexed by the number of fraction digits, so a fraction must be limited to nine digits before
// the lookup.
constexpr std::uint64_t kTtmlPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};

// Splits the fraction off first, then requires exactly two colons, so a form with a fourth field
// such as "00:00:01:12" gives nothing. "01:02:03.5" becomes 3600000 + 120000 + 3000 + 500 =
// 3723500.
std::optional<std::uint64_t> parse_ttml_clock(std::string_view text) {
  std::string_view whole = text;
  std::optional<std::uint64_t> fraction = 0;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    whole = text.substr(0, dot);
    fraction = parse_ttml_fraction(text.substr(dot + 1));
    if (!fraction) return std::nullopt;
  }
  const std::size_t first = whole.find(':');
  // If the only colon stood after the dot, first is npos and first + 1 wraps to 0. The search then
  // runs over the whole part again, finds nothing, and the text is refused below.
  const std::size_t second = whole.find(':', first + 1);
  if (second == std::string_view::npos || whole.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view hours = whole.substr(0, first);
  const std::string_view minutes = whole.substr(first + 1, second - first - 1);
  const std::string_view seconds = whole.substr(second + 1);
  // Hours may have more than two digits, for long media, while minutes and seconds have exactly
  // two and must stay below 60.
  if (hours.size() < 2 || minutes.size() != 2 || seconds.size() != 2) return std::nullopt;
  const std::optional<std::uint64_t> h = parse_ttml_digits(hours);
  const std::optional<std::uint64_t> m = parse_ttml_digits(minutes);
  const std::optional<std::uint64_t> s = parse_ttml_digits(seconds);
  if (!h || !m || !s || *m >= 60 || *s >= 60) return std::nullopt;
  return ttml_checked_add(ttml_checked_add(ttml_checked_add(ttml_checked_mul(h, 3600000), *m * 60000), *s * 1000),
                          fraction);
}

// Needs non-empty text, because it looks at the last character; parse_ttml_time sees to that. The
// unit sets the factor in milliseconds, and the number may have a fraction in any unit.
std::optional<std::uint64_t> parse_ttml_offset(std::string_view text) {
  std::uint64_t factor = 0;
  // "ms" has to be tried before the single letters: it also ends in "s", and "250ms" would
  // otherwise be left as "250m" and refused.
  if (text.size() > 1 && text.ends_with("ms")) {
    factor = 1;
    text.remove_suffix(2);
  } else {
    switch (text.back()) {
      case 'h': factor = 3600000; break;
      case 'm': factor = 60000; break;
      case 's': factor = 1000; break;
      default: return std::nullopt;
    }
    text.remove_suffix(1);
  }
  std::string_view integer = text;
  std::optional<std::string_view> fraction;
  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    integer = text.substr(0, dot);
    fraction = text.substr(dot + 1);
  }
  std::optional<std::uint64_t> total = ttml_checked_mul(parse_ttml_digits(integer), factor);
  if (!total) return std::nullopt;
  if (fraction) {
    if (fraction->empty() || fraction->size() > 9 || !all_ttml_digits(*fraction)) return std::nullopt;
    const std::uint64_t scale = kTtmlPowersOfTen[fraction->size()];
    // Adding half the scale rounds to the nearest millisecond. For "1.0006s" the part is (6 * 1000
    // + 5000) / 10000 = 1, giving 1001; for "1.5h" it is 1800000, giving 5400000.
    const std::optional<std::uint64_t> part =
        ttml_checked_add(ttml_checked_mul(parse_ttml_digits(*fraction), factor), scale / 2);
    if (!part) return std::nullopt;
    total = ttml_checked_add(total, *part / scale);
  }
  return total;
}

// Expects a value below 100; a larger one would produce a character that is not a digit.
void append_ttml_two(std::string& out, std::uint64_t v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// Hours are padded to two digits but not wrapped at a day, so 3723500 gives "01:02:03.500" and 100
// hours show as "100".
void append_ttml_clock(std::string& out, std::uint64_t t) {
  const std::uint64_t hours = t / 3600000;
  if (hours < 10) out += '0';
  out += std::to_string(hours);
  out += ':';
  append_ttml_two(out, (t / 60000) % 60);
  out += ':';
  append_ttml_two(out, (t / 1000) % 60);
  out += '.';
  const std::uint64_t ms = t % 1000;
  out += static_cast<char>('0' + ms / 100);
  append_ttml_two(out, ms % 100);
}

}  // namespace

std::optional<std::uint64_t> parse_ttml_fraction(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || !all_ttml_digits(digits)) return std::nullopt;
  const std::uint64_t scale = kTtmlPowersOfTen[digits.size()];
  // Rounding can reach a full second: "9996" gives (9996000 + 5000) / 10000 = 1000, which the
  // clock sum carries into the next second. Nine digits times 1000 stay far below the 64-bit
  // limit.
  return (*parse_ttml_digits(digits) * 1000 + scale / 2) / scale;
}

std::optional<std::uint64_t> parse_ttml_time(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.find(':') != std::string_view::npos) return parse_ttml_clock(text);
  return parse_ttml_offset(text);
}

Status check_ttml_time_base(const std::optional<std::string>& value) {
  if (!value || (value->size() == 5 && ascii_lower(*value) == "media")) return ok_status();
  return ConvertError::unsupported("TTML timeBase values other than media are not supported");
}

// A missing begin means starting together with the parent. A readable one is added to the parent's
// begin but keeps the parent's validity, so a good value below a bad one does not revive the cue.
// Only the element with the bad value reports unsupported, so it is counted once and not again for
// its descendants.
TtmlBegin resolve_ttml_begin(std::uint64_t parent_begin, bool parent_valid, const std::optional<std::string>& value) {
  if (!value) return {parent_begin, parent_valid, false};
  const std::optional<std::uint64_t> begin = ttml_checked_add(parent_begin, parse_ttml_time(*value));
  if (!begin) return {parent_begin, false, true};
  return {*begin, parent_valid, false};
}

TtmlCueEnd ttml_cue_end(std::uint64_t parent_begin, std::uint64_t cue_begin, const std::optional<std::string>& end,
                        const std::optional<std::string>& dur) {
  // An end value wins over dur even when it cannot be read; there is no fallback. With the parent
  // at 10000 and the cue at 12000, end "5s" gives 15000 and dur "5s" gives 17000.
  if (end) {
    const std::optional<std::uint64_t> at = ttml_checked_add(parent_begin, parse_ttml_time(*end));
    return {at, !at.has_value()};
  }
  if (dur) {
    const std::optional<std::uint64_t> at = ttml_checked_add(cue_begin, parse_ttml_time(*dur));
    return {at, !at.has_value()};
  }
  // No end and not unsupported: the cue is valid and open-ended.
  return {};
}

std::string format_ttml_range(std::uint64_t begin, std::optional<std::uint64_t> end) {
  std::string out;
  append_ttml_clock(out, begin);
  out += "\u2013";
  if (end) {
    append_ttml_clock(out, *end);
  } else {
    out += '?';
  }
  return out;
}

}  // namespace lq
