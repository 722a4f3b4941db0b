// What the binary workbook converters (legacy XLS and XLSB) share around their sheet pages:
// the page stamp that sets the source format and adds the converter's fixed notices to
// every page, the spreadsheet column names of the page headers, and the small checked
// routines over sheet offsets and shared-string sizes that their record walks use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page_sink.hpp"

namespace lq::xls {

// A page sink wrapper: each page gets `format_id` as its source format (whatever it held)
// and every notice, in order, through add_warning (a text already on the page is not added
// again); title and description stay as they are. It then goes to the inner sink, whose
// result is returned unchanged. The inner sink must outlive the stamp.
class xls_page_stamp final : public PageSink {
 public:
  xls_page_stamp(PageSink& inner, std::string format_id, std::vector<std::string> notices)
      : inner_(inner), format_id_(std::move(format_id)), notices_(std::move(notices)) {}

  Status emit_page(Page page) override;

  const std::vector<std::string>& notices() const { return notices_; }

 private:
  PageSink& inner_;
  std::string format_id_;
  std::vector<std::string> notices_;
};

// The spreadsheet column name of a zero-based column index, in bijective base 26:
// 0 gives "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
std::string excel_column_name(std::uint64_t index);

// The text of a cell error code as BIFF5, BIFF8 and BIFF12 store it: 0x07 "#DIV/0!", 0x2A
// "#N/A" and the like; a code the formats do not define shows as "#N/A".
std::string_view excel_error_text(std::uint8_t code);

// A cell value as both binary workbook readers yield it: dates stay serial numbers.
enum class CellKind : std::uint8_t { Empty, Integer, Number, Text, Boolean, Error };

struct CellValue {
  CellKind kind = CellKind::Empty;
  std::int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  std::uint8_t error = 0;
  std::string text;
};

// An RK number: 30 bits of a double or a signed integer, optionally in hundredths.
CellValue rk_value(std::uint32_t rk);

// The page text of a cell value: numbers as their shortest round-trip decimal without an
// exponent, booleans as "true"/"false", error codes as "#DIV/0!" and the like.
std::string cell_value_text(const CellValue& value);

// Whether two neighbours of a sorted list are equal.
bool has_adjacent_duplicates(std::span<const std::uint64_t> sorted);

// The sum, over the indexes in order, of the size at that index (0 for an index past the
// list), repeats counting each time. LimitExceeded "Excel cell text size overflowed" when
// the 64-bit sum overflows.
Result<std::uint64_t> sum_cell_text_sizes(std::span<const std::uint32_t> indexes, std::span<const std::uint64_t> sizes);

}  // namespace lq::xls
