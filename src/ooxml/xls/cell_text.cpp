/*
 * Unpacks a 32-bit RK cell number into a CellValue, and turns a CellValue into text according to
 * its kind.
 */
#include <cstring>
#include <string>

#include "ooxml/xls/internal.hpp"
#include "ooxml/xls/sheet_stamp.hpp"
#include "svg/reader/value_text.hpp"

namespace lq::xls {

CellValue rk_value(std::uint32_t rk) {
  CellValue v;
  const bool hundredths = (rk & 0x01) != 0;
  if ((rk & 0x02) != 0) {
    // The signed shift drops the two flag bits and keeps the sign: 0xFFFFFFFA gives -2.
    const std::int32_t whole = static_cast<std::int32_t>(rk) >> 2;
    if (!hundredths) {
      v.kind = CellKind::Integer;
      v.integer = whole;
      return v;
    }
    v.kind = CellKind::Number;
    v.number = static_cast<double>(whole) / 100.0;
    return v;
  }
  // The upper 30 bits are the top of an IEEE double whose other bits are zero; the flags are
  // masked out of the mantissa. 0x3FF00001 decodes to 1.0, then hundredths makes it 0.01.
  const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  v.kind = CellKind::Number;
  v.number = hundredths ? d / 100.0 : d;
  return v;
}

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
