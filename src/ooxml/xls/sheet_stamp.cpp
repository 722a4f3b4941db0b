/*
 * Stamps outgoing pages with a source format and notices before handing them to the wrapped sink,
 * and supplies stateless helpers for column names, error texts, duplicate checks on sorted lists
 * and overflow-checked size sums.
 */
#include "ooxml/xls/sheet_stamp.hpp"

#include <algorithm>

#include "base/byte_cursor.hpp"

namespace lq::xls {

Status xls_page_stamp::emit_page(Page page) {
  page.source_format = format_id_;
  for (const std::string& notice : notices_) add_warning_str(page, notice);
  return inner_.emit_page(std::move(page));
}

std::string excel_column_name(std::uint64_t index) {
  std::string name;
  while (true) {
    name.push_back(static_cast<char>('A' + index % 26));
    if (index < 26) break;
    // This numbering has no zero digit, so one is taken off after each division: 28 gives 'C' (28
    // % 26 = 2), then 28 / 26 - 1 = 0 gives 'A', and the reversal turns "CA" into "AC".
    index = index / 26 - 1;
  }
  std::reverse(name.begin(), name.end());
  return name;
}

std::string_view excel_error_text(std::uint8_t code) {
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

bool has_adjacent_duplicates(std::span<const std::uint64_t> sorted) {
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

Result<std::uint64_t> sum_cell_text_sizes(std::span<const std::uint32_t> indexes,
                                          std::span<const std::uint64_t> sizes) {
  std::uint64_t total = 0;
  for (const std::uint32_t index : indexes) {
    if (index >= sizes.size()) continue;
    const std::optional<std::uint64_t> next = checked_add(total, sizes[index]);
    if (!next) return ConvertError::limit("Excel cell text size overflowed");
    total = *next;
  }
  return total;
}

}  // namespace lq::xls
