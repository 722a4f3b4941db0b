// The "mbox" format: its content sniffer, is_mbox_from_line and its converter entry.
#include "document/mail/mail.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compound_file.hpp"
#include "core/temp_file.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool equals_one_of_ci(std::string_view word, std::span<const std::string_view> choices) {
  if (word.size() != 3) return false;
  for (const std::string_view c : choices) {
    if (starts_with_ascii_ci(word, c)) return true;
  }
  return false;
}

// An unsigned 8-bit decimal: an optional "+", then one or more ASCII digits (leading zeros
// allowed) whose value is at most 255.
std::optional<unsigned> parse_u8_decimal(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return value;
}

// HH:MM:SS: exactly three colon-separated parts of exactly two ASCII digits each.
bool is_clock_time(std::string_view text) {
  return text.size() == 8 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && text[2] == ':' &&
         is_ascii_digit(text[3]) && is_ascii_digit(text[4]) && text[5] == ':' && is_ascii_digit(text[6]) &&
         is_ascii_digit(text[7]);
}

bool is_four_digit_year(std::string_view text) {
  return text.size() == 4 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && is_ascii_digit(text[2]) &&
         is_ascii_digit(text[3]);
}

}  // namespace

bool is_mbox_from_line(std::string_view line) {
  static constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (line.size() < 5 || !line.starts_with("From ")) return false;
  // Fields of the rest: runs of ASCII white space separate them, empty ones are dropped.
  // Only the first fields are kept by position; a year field may be any at index 5 or later.
  std::array<std::string_view, 5> fields{};
  std::size_t count = 0;
  bool year = false;
  const std::string_view rest = line.substr(5);
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && is_ascii_space(rest[at])) ++at;
    if (at >= rest.size()) break;
    const std::size_t start = at;
    while (at < rest.size() && !is_ascii_space(rest[at])) ++at;
    const std::string_view field = rest.substr(start, at - start);
    if (count < fields.size()) {
      fields[count] = field;
    } else if (is_four_digit_year(field)) {
      year = true;
    }
    ++count;
  }
  if (count < 6 || !year) return false;
  std::string_view weekday = fields[1];
  if (weekday.ends_with(',')) weekday.remove_suffix(1);
  if (!equals_one_of_ci(weekday, kWeekdays) || !equals_one_of_ci(fields[2], kMonths)) return false;
  const std::optional<unsigned> day = parse_u8_decimal(fields[3]);
  if (!day || *day < 1 || *day > 31) return false;
  return is_clock_time(fields[4]);
}

// The first line of the head, its line feed and one carriage return before it removed,
// must be an mbox From_ separator; a byte-order mark or blank lines before it fail.
bool sniff_mbox(std::span<const std::uint8_t> head) {
  std::string_view line = head_view(head);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return is_mbox_from_line(line);
}

ConvertResult convert_mbox(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMbox);
}

}  // namespace lq
