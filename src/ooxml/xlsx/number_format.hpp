// Number formats for the other spreadsheet readers (legacy XLS, XLSB): a stored number's
// display text under a format id, with the same codes and rules the XLSX cells use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lq::xlsx {

// The display text of `value_text` (a number in the standard decimal syntax; any other
// text comes back unchanged) under format `num_fmt_id`: its code in `codes` (a workbook's
// own formats), else the built-in code of the id, else General for id 0. `date1904` picks
// the 1904 date system. Never fails.
// A value's display text and the colour its format section names ("#RRGGBB", or empty).
struct FormattedNumber {
  std::string text;
  std::string color;
};

FormattedNumber format_value_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes, bool date1904,
                                      std::string_view value_text, std::uint32_t num_fmt_id);

// A text value under a format with a text section ('@' in the fourth section, or in the
// only one): the section's text. Nothing when the format has none.
std::optional<FormattedNumber> format_text_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes,
                                                    std::string_view text, std::uint32_t num_fmt_id);

// Colour `index` of the spreadsheet programs' default palette of 56 ([Color1] to
// [Color56], and the legacy workbooks' colour indexes 8 to 63), as "#RRGGBB"; empty for an
// index outside 1 to 56.
std::string palette_color(unsigned index);

std::string format_number_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes, bool date1904,
                                   std::string_view value_text, std::uint32_t num_fmt_id);

}  // namespace lq::xlsx
