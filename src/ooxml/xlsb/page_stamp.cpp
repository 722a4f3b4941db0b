// The page stamp of the binary workbook converter and the small routines its pager uses.
#include <algorithm>

#include "ooxml/xlsb/xlsb_workbook.hpp"

namespace lq::xlsb {

Status xlsb_page_stamp::emit_page(Page page) {
  page.source_format = "xlsb";
  for (const std::string& notice : notices_) add_warning_str(page, notice);
  return inner_.emit_page(std::move(page));
}

Result<std::uint64_t> sum_shared_string_sizes(const std::vector<std::uint64_t>& sizes) {
  std::uint64_t total = 0;
  for (const std::uint64_t size : sizes) {
    // The builtin stores the wrapped sum in total even when it reports overflow, so total must not
    // be used after a true result.
    if (__builtin_add_overflow(total, size, &total)) {
      return ConvertError::limit("XLSB shared-string size overflowed");
    }
  }
  return total;
}

// Needs cells ordered by row. For rows 0, 0, 2, 5, asking for 1 or 2 gives index 2, and asking for
// 6 gives 4, the list size.
std::size_t first_cell_at_row(const std::vector<XlsbCell>& cells, std::uint32_t row) {
  const auto at = std::lower_bound(cells.begin(), cells.end(), row,
                                   [](const XlsbCell& cell, std::uint32_t r) { return cell.row < r; });
  return static_cast<std::size_t>(at - cells.begin());
}

}  // namespace lq::xlsb
