#include <string>

#include "ooxml/xls/internal.hpp"
#include "svg/reader/value_text.hpp"

namespace lq::xls {
namespace {

// The texts of the BIFF error codes; a code the format does not define shows as #N/A.
std::string_view error_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2B: return "#DATA!";
    default: return "#N/A";
  }
}

}  // namespace

std::string cell_value_text(const CellValue& value) {
  switch (value.kind) {
    case CellKind::Empty: return {};
    case CellKind::Integer: return std::to_string(value.integer);
    case CellKind::Number: return format_shortest_decimal(value.number);
    case CellKind::Text: return value.text;
    case CellKind::Boolean: return value.boolean ? "true" : "false";
    case CellKind::Error: return std::string(error_text(value.error));
  }
  return {};
}

}  // namespace lq::xls
