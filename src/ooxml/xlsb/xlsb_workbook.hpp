// The binary workbook's cell reader: the sheet list of the workbook part and, per worksheet,
// its declared used range and its cells as typed values. It runs after the structural scans,
// over the same opened package, and checks every read again on its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/page_sink.hpp"
#include "ooxml/xls/sheet_stamp.hpp"
#include "ooxml/xlsb/xlsb_records.hpp"
#include "zip/zip_archive.hpp"

namespace lq::xlsb {

enum class SheetVisibility : std::uint8_t { Visible = 0, Hidden = 1, VeryHidden = 2 };
enum class SheetType : std::uint8_t { Worksheet, Other };

struct XlsbSheetInfo {
  std::string name;
  SheetVisibility visibility = SheetVisibility::Visible;
  SheetType type = SheetType::Worksheet;
  std::string part;  // package part name of the sheet's stream
};

// Cell values and their texts are those of the legacy reader (xls::CellValue,
// xls::cell_value_text): integers in decimal, other numbers in the shortest positional form
// that reads back as the same double, text as stored, "true"/"false", the error codes.

struct UsedRange {
  std::uint32_t first_row = 0;
  std::uint32_t last_row = 0;
  std::uint32_t first_col = 0;
  std::uint32_t last_col = 0;
};

struct XlsbCell {
  std::string text;  // empty for an empty cell
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

struct XlsbSheetCells {
  UsedRange range;
  std::vector<XlsbCell> cells;
  std::uint64_t text_bytes = 0;
};

// The opened workbook: its sheets in workbook order and its shared strings.
class XlsbWorkbook {
 public:
  // Fails with a reason text when the workbook part, its relationships or the shared
  // strings cannot be read.
  static Result<XlsbWorkbook> open(ZipArchive archive);

  const std::vector<XlsbSheetInfo>& sheets() const { return sheets_; }
  const ZipArchive& archive() const { return archive_; }
  const std::vector<std::string>& shared_strings() const { return shared_strings_; }

 private:
  explicit XlsbWorkbook(ZipArchive archive) : archive_(std::move(archive)) {}
  ZipArchive archive_;
  std::vector<XlsbSheetInfo> sheets_;
  std::vector<std::string> shared_strings_;
};

// The names of the worksheets (not chart or dialog sheets), in workbook order.
std::vector<std::string> collect_worksheet_names(const std::vector<XlsbSheetInfo>& sheets);

// One worksheet's used range and cells (row, column, display text), under the per-sheet
// limits: 500000 cells in the range and read, 98301 bytes per cell text, 128 MiB of text.
Result<XlsbSheetCells> read_xlsb_sheet_cells(const XlsbWorkbook& workbook, std::string_view sheet);

// "XLSB worksheet '{sheet}' contains a malformed binary record".
ConvertError malformed_xlsb_worksheet_error(std::string_view sheet);

// Stamps every page with the source format "xlsb" and the converter's notices: the stamp of
// the legacy workbook converter with its format id fixed.
class xlsb_page_stamp final : public PageSink {
 public:
  xlsb_page_stamp(PageSink& inner, std::vector<std::string> notices) : stamp_(inner, "xlsb", std::move(notices)) {}
  Status emit_page(Page page) override { return stamp_.emit_page(std::move(page)); }

 private:
  xls::xls_page_stamp stamp_;
};

// The whole conversion over the input's bytes (already read under the input cap).
ConvertResult convert_xlsb_bytes(std::vector<std::uint8_t> input, const ConvertOptions& options, PageSink& sink);

// The total of the shared-string sizes, or LimitExceeded "XLSB shared-string size overflowed".
Result<std::uint64_t> sum_shared_string_sizes(const std::vector<std::uint64_t>& sizes);
// The first position of the row-sorted cells whose row is not below `row`.
std::size_t first_cell_at_row(const std::vector<XlsbCell>& cells, std::uint32_t row);

}  // namespace lq::xlsb
