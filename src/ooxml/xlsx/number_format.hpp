// Number formats for the other spreadsheet readers (legacy XLS, XLSB): a stored number's
// display text under a format id, with the same codes and rules the XLSX cells use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lq::xlsx {

// The display text of `value_text` (a number in the standard decimal syntax; any other
// text comes back unchanged) under format `num_fmt_id`: its code in `codes` (a workbook's
// own formats), else the built-in code of the id, else General for id 0. `date1904` picks
// the 1904 date system. Never fails.
std::string format_number_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes, bool date1904,
                                   std::string_view value_text, std::uint32_t num_fmt_id);

}  // namespace lq::xlsx
