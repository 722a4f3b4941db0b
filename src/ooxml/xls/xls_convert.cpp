// The legacy Excel converter: the workbook stream is taken from the compound file under a
// byte cap and preflighted, then the cell reader gives each sheet's used range with its
// print records, and the sheet is drawn as it prints (sheet_print.cpp): on its paper within
// its margins, its print areas where it has them, over as many pages as it needs. Cell
// values are shown under their number formats (the FORMAT and XF records, as the XLSX cells
// apply them); fixed notices on every page say what is left out.
#include <algorithm>
#include <cmath>

#include "base/byte_cursor.hpp"
#include "core/read_input.hpp"
#include "input/compound_file.hpp"
#include "ooxml/xls/internal.hpp"
#include "ooxml/xls/sheet_stamp.hpp"
#include "ooxml/xlsx/number_format.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"
#include "table/table.hpp"

namespace lq {
namespace {

using xls::BiffWorkbook;
using xls::SheetRange;

constexpr std::uint64_t kMaxInputBytes = 67108864;
constexpr std::uint64_t kMaxStreamBytes = 67108864;
constexpr std::size_t kMaxSheets = 256;
constexpr std::uint64_t kMaxSheetCells = 500000;
constexpr std::size_t kMaxCellTextBytes = 65536;

constexpr std::string_view kInputLabel = "legacy Excel workbook";
constexpr std::string_view kFormattingNotice =
    "Excel cell formatting, merged-cell layout, charts, drawings, and embedded objects are not reproduced";
constexpr std::string_view kFormulaNotice =
    "Formula cells use cached results; formulas are not recalculated, and macros are never executed";
constexpr std::string_view kHiddenNotice = "hidden and very-hidden worksheets are left out of the pages";
// A workbook whose every sheet is hidden (which spreadsheet programs never save) shows them
// all rather than no page.
constexpr std::string_view kAllHiddenNotice = "hidden and very-hidden worksheets are included in the preview";

ConvertError malformed_cells_error(std::string_view sheet) {
  return ConvertError::invalid("Excel parser rejected malformed cells in worksheet '" + std::string(sheet) + "'");
}

// The workbook stream, read whole, checked and preflighted; released by the caller.
Status preflight_container(std::span<const std::uint8_t> input) {
  auto file = CompoundFile::open_bytes(input);
  if (!file.ok()) {
    return ConvertError::invalid("legacy Excel file is not a valid compound workbook: " + file.error().message);
  }
  std::string_view name = "Workbook";
  if (!file->is_stream(name)) {
    name = "Book";
    if (!file->is_stream(name)) return ConvertError::invalid("Excel compound file is missing Workbook stream");
  }
  auto entry = file->find(name);
  if (!entry.ok()) return ConvertError::invalid("cannot open Excel Workbook stream: " + entry.error().message);
  if (!entry->has_value()) return ConvertError::invalid("Excel compound file is missing Workbook stream");
  const CompoundEntry& stream = **entry;
  if (stream.length > kMaxStreamBytes) {
    return ConvertError::limit("Excel Workbook stream is " + std::to_string(stream.length) +
                               " bytes; maximum is 67108864");
  }
  auto bytes = file->read_stream_prefix(stream, stream.length);
  if (!bytes.ok()) {
    if (bytes.error().kind == ErrorKind::Io) return std::move(bytes).error();
    return ConvertError::invalid("cannot open Excel Workbook stream: " + bytes.error().message);
  }
  if (bytes->size() != stream.length) {
    return ConvertError::invalid("Excel Workbook stream ended before its declared length");
  }
  return xls::parse_biff_workbook(*bytes);
}

struct Pager {
  const ConvertOptions& options;
  PageSink& sink;
  const BiffWorkbook& book;
  const xls::PrintedSheets& printed;
  std::uint64_t page_counter = 0;
  std::uint64_t projected_pages = 0;

  Status emit(Page page, std::string title, std::string description) {
    page.number = ++page_counter;
    page.title = std::move(title);
    page.description = std::move(description);
    return sink.emit_page(std::move(page));
  }

  Status empty_sheet(const std::string& sheet) {
    Table table;
    table.header = {"Worksheet"};
    table.rows = {{"No populated cells"}};
    table.alignments = {ColumnAlignment::Left};
    return emit(render_table_grid(table), sheet + " (empty worksheet)", "Empty Excel worksheet '" + sheet + "'");
  }

  static std::uint64_t rows_of(const SheetRange& range) {
    return range.empty ? 0 : static_cast<std::uint64_t>(range.last_row) - range.first_row + 1;
  }
  static std::uint64_t cols_of(const SheetRange& range) {
    return range.empty ? 0 : static_cast<std::uint64_t>(range.last_col) - range.first_col + 1;
  }

  // Adds the pages of one sheet to the workbook's count, before anything is drawn.
  Status count(const xls::BiffSheet& sheet, const SheetRange& range) {
    const std::uint64_t cells = rows_of(range) * cols_of(range);  // at most 65536 x 65536 positions
    if (cells > kMaxSheetCells) {
      return ConvertError::limit("Excel worksheet '" + sheet.name + "' spans " + std::to_string(cells) +
                                 " cells; maximum is 500000");
    }
    for (const xls::SheetCell& cell : range.cells) {
      if (cell.value.text.size() > kMaxCellTextBytes) {
        return ConvertError::limit("Excel worksheet '" + sheet.name + "' contains a cell larger than 65536 bytes");
      }
    }
    const std::uint64_t pages = range.empty ? 1 : printed.count_pages(book, sheet, range);
    const std::optional<std::uint64_t> total = checked_add(projected_pages, pages);
    if (!total) return ConvertError::limit("Excel page count overflowed");
    projected_pages = *total;
    if (projected_pages > options.max_pages) {
      return ConvertError::limit("Excel workbook pagination would create " + std::to_string(projected_pages) +
                                 " pages; maximum is " + std::to_string(options.max_pages));
    }
    return ok_status();
  }

  // A sheet on the pages it prints on; a sheet without values on one page saying so.
  Status sheet(const xls::BiffSheet& sheet, const SheetRange& range) {
    if (range.empty) return empty_sheet(sheet.name);
    return printed.emit(book, sheet, range, options.max_pages, page_counter, sink);
  }
};

// The used range of sheet `i`, with its print records.
Result<SheetRange> sheet_range(const BiffWorkbook& book, std::size_t i) {
  const xls::BiffSheet& sheet = book.sheets()[i];
  auto range = book.read_range(i);
  if (!range.ok()) {
    if (range.error().kind == ErrorKind::Unsupported) {
      return ConvertError::invalid("cannot read Excel worksheet '" + sheet.name + "': " + range.error().message);
    }
    return malformed_cells_error(sheet.name);
  }
  return std::move(*range);
}

}  // namespace

ConvertResult convert_xls(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> input,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxInputBytes), kInputLabel));
  return xls::convert_xls_bytes(input, options, sink);
}

ConvertResult xls::convert_xls_bytes(Bytes input, const ConvertOptions& options, PageSink& sink) {
  LQ_TRY(preflight_container(input));

  auto opened = BiffWorkbook::open(input);
  if (!opened.ok()) {
    if (opened.error().kind == ErrorKind::Unsupported) {
      return ConvertError::invalid("invalid Excel workbook: " + opened.error().message);
    }
    return ConvertError::invalid("Excel parser rejected a malformed BIFF record");
  }
  const BiffWorkbook& book = *opened;
  const auto& sheets = book.sheets();
  if (sheets.empty()) return ConvertError::invalid("Excel workbook contains no worksheets");
  if (sheets.size() > kMaxSheets) {
    return ConvertError::limit("Excel workbook contains " + std::to_string(sheets.size()) + " sheets; maximum is 256");
  }
  std::vector<std::string> notices = {std::string(kFormattingNotice), std::string(kFormulaNotice)};
  // Sheets the author hid are on no page, as a spreadsheet program prints them.
  const auto visible = [](const xls::BiffSheet& s) { return s.visibility == xls::SheetVisibility::Visible; };
  const bool any_visible = std::any_of(sheets.begin(), sheets.end(), visible);
  if (!std::all_of(sheets.begin(), sheets.end(), visible)) {
    notices.emplace_back(any_visible ? kHiddenNotice : kAllHiddenNotice);
  }
  const auto printed_sheet = [&](std::size_t i) { return !any_visible || visible(sheets[i]); };
  xls::xls_page_stamp stamp(sink, "xls", notices);
  const xls::PrintedSheets printed(book);
  Pager pager{options, stamp, book, printed};
  // The page count is known before anything is drawn: every sheet is measured first, so a
  // workbook that would paginate past max_pages (or holds a sheet too large) is refused
  // before its first page is written. The sheets are then read again, one at a time.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!printed_sheet(i)) continue;
    LQ_ASSIGN_OR_RETURN(const SheetRange range, sheet_range(book, i));
    LQ_TRY(pager.count(sheets[i], range));
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!printed_sheet(i)) continue;
    LQ_ASSIGN_OR_RETURN(const SheetRange range, sheet_range(book, i));
    LQ_TRY(pager.sheet(sheets[i], range));
  }
  return notices;
}

}  // namespace lq
