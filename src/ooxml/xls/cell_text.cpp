#include <string>

#include "ooxml/xls/internal.hpp"
#include "ooxml/xls/sheet_stamp.hpp"
#include "svg/reader/value_text.hpp"

namespace lq::xls {

std::string cell_value_text(const CellValue& value) {
  switch (value.kind) {
    case CellKind::Empty: return {};
    case CellKind::Integer: return std::to_string(value.integer);
    case CellKind::Number: return format_shortest_decimal(value.number);
    case CellKind::Text: return value.text;
    case CellKind::Boolean: return value.boolean ? "true" : "false";
    case CellKind::Error: return std::string(excel_error_text(value.error));
  }
  return {};
}

}  // namespace lq::xls
