// A1 references, range texts, break spans and colour texts of the spreadsheet readers.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/xlsx/internal.hpp"

namespace lq::xlsx {
namespace {

}  // namespace

// Parses an A1 reference in one pass: letters build the column in base 26 with A as 1, digits
// build the row. "BC12" gives column 2 * 26 + 3 = 55 and row 12. Case does not matter, and a '$'
// is skipped wherever it stands. The result is empty for a letter after a digit, for other
// characters, and on overflow; the sheet's size limits are not applied here.
std::optional<CellPos> parse_cell_reference(std::string_view text) {
  std::uint64_t col = 0;
  std::uint64_t row = 0;
  bool in_digits = false;
  bool any_digit = false;
  for (char c : text) {
    if (c == '$') continue;
    if (c >= '0' && c <= '9') {
      in_digits = true;
      any_digit = true;
      // Up to this bound row * 10 + 9 is certain to fit in 64 bits, so the plain arithmetic
      // suffices. Above it the checked helpers decide.
      if (row > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
        const auto shifted = checked_mul(row, 10);
        const auto next = shifted ? checked_add<std::uint64_t>(*shifted, c - '0') : std::nullopt;
        if (!next) return std::nullopt;
        row = *next;
      } else {
        row = row * 10 + static_cast<std::uint64_t>(c - '0');
      }
      continue;
    }
    if (in_digits) return std::nullopt;
    std::uint64_t letter = 0;
    if (c >= 'A' && c <= 'Z') {
      letter = static_cast<std::uint64_t>(c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      letter = static_cast<std::uint64_t>(c - 'a' + 1);
    } else {
      return std::nullopt;
    }
    const auto shifted = checked_mul(col, 26);
    const auto next = shifted ? checked_add(*shifted, letter) : std::nullopt;
    if (!next) return std::nullopt;
    col = *next;
  }
  // The column stays 0 only when no letter was read, so "12" fails here just as "A" does for want
  // of a digit.
  if (!any_digit || row == 0 || col == 0) return std::nullopt;
  return CellPos{row, col};
}

// There is no zero digit among the letters, so 1 is taken off before each remainder and division.
// Column 28 gives 27 % 26 = 1, a 'B', then 27 / 26 = 1, an 'A', reversed to "AB". Column 0 gives
// an empty string.
std::string column_letters(std::uint64_t col) {
  std::string letters;
  while (col > 0) {
    letters.push_back(static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  std::reverse(letters.begin(), letters.end());
  return letters;
}

std::string cell_reference_text(std::uint64_t row, std::uint64_t col) {
  char buf[kCellReferenceCapacity];
  return std::string(cell_reference_chars(buf, row, col));
}

// The returned view points into buf, so it lasts only as long as the buffer is kept unchanged. No
// terminating zero is written.
std::string_view cell_reference_chars(char (&buf)[kCellReferenceCapacity], std::uint64_t row, std::uint64_t col) {
  // Letters are written from the end of a scratch area, then the row's digits after them.
  char letters[16];
  // Sixteen places are enough, since a 64-bit column needs at most 14 letters.
  std::size_t n = sizeof letters;
  while (col > 0) {
    letters[--n] = static_cast<char>('A' + (col - 1) % 26);
    col = (col - 1) / 26;
  }
  const std::size_t count = sizeof letters - n;
  std::memcpy(buf, letters + n, count);
  char* end = std::to_chars(buf + count, buf + kCellReferenceCapacity, row).ptr;
  return std::string_view(buf, static_cast<std::size_t>(end - buf));
}

std::string range_reference_text(const CellRange& range) {
  return cell_reference_text(range.first_row, range.first_col) + ":" +
         cell_reference_text(range.last_row, range.last_col);
}

// A single reference becomes a one-cell range. The corners may come in either order: "C5:A2" gives
// rows 2 to 5 and columns 1 to 3.
std::optional<CellRange> parse_cell_range(std::string_view text) {
  const std::size_t colon = text.find(':');
  auto first = parse_cell_reference(text.substr(0, colon));
  if (!first) return std::nullopt;
  CellPos second = *first;
  if (colon != std::string_view::npos) {
    std::string_view rest = text.substr(colon + 1);
    // Text from a second colon on is dropped, so "A1:B2:C3" reads as "A1:B2".
    rest = rest.substr(0, rest.find(':'));
    auto parsed = parse_cell_reference(rest);
    if (!parsed) return std::nullopt;
    second = *parsed;
  }
  return CellRange{std::min(first->row, second.row), std::min(first->col, second.col), std::max(first->row, second.row),
                   std::max(first->col, second.col)};
}

// Cuts the inclusive span after each break: 1 to 10 with breaks 3 and 7 gives 1-3, 4-7 and 8-10.
// The breaks must ascend, as one below the current start is skipped. A break at last is skipped
// too, because it would leave an empty final span.
std::vector<std::pair<std::uint64_t, std::uint64_t>> split_span_at_breaks(std::uint64_t first, std::uint64_t last,
                                                                          const std::vector<std::uint64_t>& breaks) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  if (last < first) return spans;
  std::uint64_t start = first;
  for (std::uint64_t b : breaks) {
    if (start <= b && b < last) {
      spans.emplace_back(start, b);
      start = b + 1;
    }
  }
  spans.emplace_back(start, last);
  return spans;
}

// A pair that is missing or not hexadecimal stays 0 while the others still count: "FFzz10" gives
// 255, 0, 16.
std::array<std::uint8_t, 3> parse_rgb_hex(std::string_view six) {
  std::array<std::uint8_t, 3> out{0, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    if (six.size() < 2 * i + 2) break;
    const int hi = ascii_hex_value(six[2 * i]);
    const int lo = ascii_hex_value(six[2 * i + 1]);
    if (hi >= 0 && lo >= 0) out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

// Takes six digits, or eight with the leading alpha pair dropped unread: "80ff0000" gives
// "#FF0000". Another length or a character that is not a hex digit gives black.
std::string parse_argb_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() == 8) text.remove_prefix(2);
  if (text.size() != 6) return "#000000";
  std::string out = "#";
  for (char c : text) {
    if (ascii_hex_value(c) < 0) return "#000000";
    out.push_back(ascii_upper(c));
  }
  return out;
}

}  // namespace lq::xlsx
