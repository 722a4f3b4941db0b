// Display texts of cell values as the binary workbook preview shows them: values only, no
// number formats, dates as their serial day numbers.
#include <string>

#include "ooxml/xlsb/xlsb_workbook.hpp"
#include "svg/reader/value_text.hpp"

namespace lq::xlsb {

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
    case CellValueKind::Float: return format_shortest_decimal(value.number);
    case CellValueKind::Text: return value.text;
    case CellValueKind::Boolean: return value.boolean ? "true" : "false";
    case CellValueKind::Error: return error_code_text(value.error);
  }
  return {};
}

}  // namespace lq::xlsb
