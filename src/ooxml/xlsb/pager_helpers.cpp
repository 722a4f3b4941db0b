// The small routines of the binary workbook pager.
#include <algorithm>

#include "base/byte_cursor.hpp"
#include "ooxml/xlsb/xlsb_workbook.hpp"

namespace lq::xlsb {

// An empty list sums to 0; on overflow the partial total is dropped and only the error is
// returned.
Result<std::uint64_t> sum_shared_string_sizes(const std::vector<std::uint64_t>& sizes) {
  std::uint64_t total = 0;
  for (const std::uint64_t size : sizes) {
    const auto sum = checked_add(total, size);
    if (!sum) return ConvertError::limit("XLSB shared-string size overflowed");
    total = *sum;
  }
  return total;
}

// Binary search, so cells must already be in row order; a row without cells gives the first cell
// of the next later row, or cells.size() when none follows.
std::size_t first_cell_at_row(const std::vector<XlsbCell>& cells, std::uint32_t row) {
  const auto at = std::lower_bound(cells.begin(), cells.end(), row,
                                   [](const XlsbCell& cell, std::uint32_t r) { return cell.row < r; });
  return static_cast<std::size_t>(at - cells.begin());
}

}  // namespace lq::xlsb
