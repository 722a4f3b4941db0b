// The legacy Excel converter: the workbook stream is taken from the compound file under a
// byte cap and preflighted, then the cell reader gives each sheet's used range (or its
// print areas, where the sheet has them), which is cut into chunks of 40 rows by 12
// columns, each drawn as one grid page. Cell values are shown under their number formats
// (the FORMAT and XF records, as the XLSX cells apply them); fixed notices on every page
// say what is left out.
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
constexpr std::uint64_t kChunkRows = 40;
constexpr std::uint64_t kChunkColumns = 12;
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

// A cell's page text: numbers under the number format of their XF, other values as
// cell_value_text gives them; with the colour the format's section names, if any.
xlsx::FormattedNumber formatted_cell_text(const BiffWorkbook& book, const xls::SheetCell& cell) {
  std::string text = xls::cell_value_text(cell.value);
  if (cell.value.kind != xls::CellKind::Number && cell.value.kind != xls::CellKind::Integer) return {text, {}};
  if (cell.value.kind == xls::CellKind::Number && !std::isfinite(cell.value.number)) return {text, {}};
  return xlsx::format_value_by_codes(book.number_formats(), book.date1904(), text, book.format_of_xf(cell.xf));
}

// A cell's colours as its XF gives them, a colour of its number format over its font's.
CellColors cell_colors(const BiffWorkbook& book, const xls::SheetCell& cell, std::string format_color) {
  const xls::XfColors& xf = book.colors_of_xf(cell.xf);
  return CellColors{xf.fill, format_color.empty() ? xf.text : std::move(format_color)};
}

// The part of a used range inside a print area: its cells and corners (empty when they do
// not meet).
SheetRange area_range(const SheetRange& used, const xls::SheetArea& area) {
  SheetRange out;
  if (used.empty) return out;
  const std::uint32_t r0 = std::max(used.first_row, area.first_row);
  const std::uint32_t r1 = std::min(used.last_row, area.last_row);
  const std::uint32_t c0 = std::max(used.first_col, area.first_col);
  const std::uint32_t c1 = std::min(used.last_col, area.last_col);
  if (r1 < r0 || c1 < c0) return out;
  for (const xls::SheetCell& cell : used.cells) {
    if (cell.row >= r0 && cell.row <= r1 && cell.col >= c0 && cell.col <= c1) out.cells.push_back(cell);
  }
  for (const xls::SheetCell& cell : used.filled_blanks) {
    if (cell.row >= r0 && cell.row <= r1 && cell.col >= c0 && cell.col <= c1) out.filled_blanks.push_back(cell);
  }
  if (out.cells.empty()) return out;
  out.empty = false;
  out.first_row = r0;
  out.last_row = r1;
  out.first_col = c0;
  out.last_col = c1;
  return out;
}

// The first cell of a sorted list at or after (row, col).
std::vector<xls::SheetCell>::const_iterator first_in_row(const std::vector<xls::SheetCell>& cells, std::uint64_t row,
                                                         std::uint64_t col) {
  return std::lower_bound(cells.begin(), cells.end(), std::make_pair(row, col),
                          [](const xls::SheetCell& cell, const std::pair<std::uint64_t, std::uint64_t>& at) {
                            return cell.row != at.first ? cell.row < at.first : cell.col < at.second;
                          });
}

// Gives cell (r, c) of a table `width` cells wide its colours, when it has any of its own.
void set_colors(Table& table, std::uint64_t r, std::uint64_t c, std::size_t width, CellColors colors) {
  if (colors == CellColors{}) return;
  const auto row = static_cast<std::size_t>(r);
  if (table.colors.size() <= row) table.colors.resize(row + 1);
  table.colors[row].resize(width);
  table.colors[row][static_cast<std::size_t>(c)] = std::move(colors);
}

struct Pager {
  const ConvertOptions& options;
  PageSink& sink;
  const BiffWorkbook& book;
  std::uint64_t page_counter = 0;
  std::uint64_t projected_pages = 0;

  std::uint64_t chunks(std::uint64_t n, std::uint64_t per) { return (std::max<std::uint64_t>(n, 1) + per - 1) / per; }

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

  Status chunk_page(const std::string& sheet, const SheetRange& range, std::uint64_t row0, std::uint64_t row1,
                    std::uint64_t col0, std::uint64_t col1) {
    Table table;
    const std::size_t width = static_cast<std::size_t>(col1 - col0);
    for (std::uint64_t c = col0; c < col1; ++c) table.header.push_back(xls::excel_column_name(c));
    table.alignments.assign(width, ColumnAlignment::Left);
    table.rows.reserve(static_cast<std::size_t>(row1 - row0));
    for (std::uint64_t r = row0; r < row1; ++r) {
      std::vector<std::string>& texts = table.rows.emplace_back(width);
      for (auto it = first_in_row(range.filled_blanks, r, col0);
           it != range.filled_blanks.end() && it->row == r && it->col < col1; ++it) {
        set_colors(table, r - row0, it->col - col0, width, cell_colors(book, *it, {}));
      }
      for (auto it = first_in_row(range.cells, r, col0); it != range.cells.end() && it->row == r && it->col < col1;
           ++it) {
        xlsx::FormattedNumber shown = formatted_cell_text(book, *it);
        if (shown.text.size() > kMaxCellTextBytes) {
          return ConvertError::limit("Excel worksheet '" + sheet + "' contains a cell larger than 65536 bytes");
        }
        texts[static_cast<std::size_t>(it->col - col0)] = std::move(shown.text);
        set_colors(table, r - row0, it->col - col0, width, cell_colors(book, *it, std::move(shown.color)));
      }
    }
    const std::string rows = std::to_string(row0 + 1) + "\u2013" + std::to_string(row1);
    const std::string cols = xls::excel_column_name(col0) + "\u2013" + xls::excel_column_name(col1 - 1);
    return emit(render_table_grid(table), sheet + " \u2014 rows " + rows + ", columns " + cols,
                "Excel worksheet '" + sheet + "', rows " + rows + ", columns " + cols);
  }

  static std::uint64_t rows_of(const SheetRange& range) {
    return range.empty ? 0 : static_cast<std::uint64_t>(range.last_row) - range.first_row + 1;
  }
  static std::uint64_t cols_of(const SheetRange& range) {
    return range.empty ? 0 : static_cast<std::uint64_t>(range.last_col) - range.first_col + 1;
  }

  // Adds the pages of one sheet part to the workbook's count, before anything is drawn.
  Status count(const std::string& name, const SheetRange& range) {
    const std::uint64_t rows = rows_of(range);
    const std::uint64_t cols = cols_of(range);
    const std::uint64_t cells = rows * cols;  // at most 65536 x 65536 positions
    if (cells > kMaxSheetCells) {
      return ConvertError::limit("Excel worksheet '" + name + "' spans " + std::to_string(cells) +
                                 " cells; maximum is 500000");
    }
    const std::optional<std::uint64_t> total =
        checked_add(projected_pages, chunks(rows, kChunkRows) * chunks(cols, kChunkColumns));
    if (!total) return ConvertError::limit("Excel page count overflowed");
    projected_pages = *total;
    if (projected_pages > options.max_pages) {
      return ConvertError::limit("Excel workbook pagination would create " + std::to_string(projected_pages) +
                                 " pages; maximum is " + std::to_string(options.max_pages));
    }
    return ok_status();
  }

  Status sheet(const std::string& name, const SheetRange& range) {
    const std::uint64_t rows = rows_of(range);
    const std::uint64_t cols = cols_of(range);
    if (rows == 0 || cols == 0) return empty_sheet(name);
    const std::uint64_t row_end = static_cast<std::uint64_t>(range.last_row) + 1;
    const std::uint64_t col_end = static_cast<std::uint64_t>(range.last_col) + 1;
    for (std::uint64_t r = range.first_row; r < row_end; r += kChunkRows) {
      for (std::uint64_t c = range.first_col; c < col_end; c += kChunkColumns) {
        LQ_TRY(chunk_page(name, range, r, std::min(r + kChunkRows, row_end), c, std::min(c + kChunkColumns, col_end)));
      }
    }
    return ok_status();
  }
};

// The parts of sheet `i` that become pages: its used range, or, for a sheet with print
// areas, each area's used part (an area without values gives the empty-sheet page).
Result<std::vector<SheetRange>> sheet_parts(const BiffWorkbook& book, std::size_t i) {
  const xls::BiffSheet& sheet = book.sheets()[i];
  auto range = book.read_range(i);
  if (!range.ok()) {
    if (range.error().kind == ErrorKind::Unsupported) {
      return ConvertError::invalid("cannot read Excel worksheet '" + sheet.name + "': " + range.error().message);
    }
    return malformed_cells_error(sheet.name);
  }
  std::vector<SheetRange> parts;
  if (sheet.print_areas.empty()) {
    parts.push_back(std::move(*range));
    return parts;
  }
  for (const xls::SheetArea& area : sheet.print_areas) {
    SheetRange part = area_range(*range, area);
    if (!part.empty) parts.push_back(std::move(part));
  }
  if (parts.empty()) parts.emplace_back();
  return parts;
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
  const auto printed = [&](std::size_t i) { return !any_visible || visible(sheets[i]); };
  xls::xls_page_stamp stamp(sink, "xls", notices);
  Pager pager{options, stamp, book};
  // The page count is known before anything is drawn: every sheet is measured first, so a
  // workbook that would paginate past max_pages (or holds a sheet too large) is refused
  // before its first page is written. The sheets are then read again, one at a time.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!printed(i)) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<SheetRange> parts, sheet_parts(book, i));
    for (const SheetRange& part : parts) LQ_TRY(pager.count(sheets[i].name, part));
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!printed(i)) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<SheetRange> parts, sheet_parts(book, i));
    for (const SheetRange& part : parts) LQ_TRY(pager.sheet(sheets[i].name, part));
  }
  return notices;
}

}  // namespace lq
