// Display texts of cell values as the binary workbook preview shows them: values only, no
// number formats, dates as their serial day numbers.
#include <charconv>
#include <cmath>
#include <string>

#include "ooxml/xlsb/xlsb_workbook.hpp"

namespace lq::xlsb {

std::string plain_decimal_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The shortest round-trip digits, then placed around the decimal point without exponent.
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view s(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::string out;
  if (s.front() == '-') {
    out.push_back('-');
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  std::string digits(1, s[0]);
  if (e > 1) digits.append(s.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else if (point >= count) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

std::string excel_column_name(std::uint32_t column) {
  std::string letters;
  std::uint64_t n = static_cast<std::uint64_t>(column) + 1;
  while (n > 0) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return letters;
}

namespace {

std::string error_code_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#DATA!";
  }
}

}  // namespace

std::string cell_value_text(const CellValue& value) {
  switch (value.kind) {
    case CellValueKind::Empty: return {};
    case CellValueKind::Integer: return std::to_string(value.integer);
    case CellValueKind::Float: return plain_decimal_text(value.number);
    case CellValueKind::Text: return value.text;
    case CellValueKind::Boolean: return value.boolean ? "true" : "false";
    case CellValueKind::Error: return error_code_text(value.error);
  }
  return {};
}

}  // namespace lq::xlsb
