// Display texts of cell values as the binary workbook preview shows them: values only, no
// number formats, dates as their serial day numbers.
#include <string>

#include "ooxml/xls/sheet_stamp.hpp"
#include "ooxml/xlsb/xlsb_workbook.hpp"
#include "svg/reader/value_text.hpp"

namespace lq::xlsb {

std::string cell_value_text(const CellValue& value) {
  switch (value.kind) {
    case CellValueKind::Empty: return {};
    case CellValueKind::Integer: return std::to_string(value.integer);
    case CellValueKind::Float: return format_shortest_decimal(value.number);
    case CellValueKind::Text: return value.text;
    case CellValueKind::Boolean: return value.boolean ? "true" : "false";
    case CellValueKind::Error: return std::string(xls::excel_error_text(value.error));
  }
  return {};
}

}  // namespace lq::xlsb
