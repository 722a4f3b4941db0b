// The binary workbook converter: package checks, the structural preflight under per-part
// caps and workbook budgets, then each worksheet's used range cut into pages of 40 rows by
// 12 columns of cell values.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/byte_cursor.hpp"
#include "core/read_input.hpp"
#include "ooxml/xlsb/xlsb_records.hpp"
#include "ooxml/xlsb/xlsb_workbook.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"
#include "table/table.hpp"
#include "zip/zip_directory.hpp"
#include "zip/zip_source.hpp"

namespace lq {
namespace {

using namespace xlsb;

constexpr std::uint64_t kInputCap = 67108864;
constexpr std::uint64_t kMaxEntries = 10000;
constexpr std::uint64_t kMaxEntryBytes = 67108864;
constexpr std::uint64_t kMaxPackageBytes = 134217728;
constexpr std::uint64_t kMaxWorkbookCells = 1000000;
constexpr std::uint64_t kMaxWorkbookSpans = 2000000;
// The page projection in convert_xlsb_bytes and the loops in emit_sheet_pages both use these two
// sizes, which keeps the projected count equal to the pages drawn.
constexpr std::uint32_t kPageRows = 40;
constexpr std::uint32_t kPageColumns = 12;

constexpr std::string_view kValuesNotice =
    "XLSB cells are shown as values; formula recalculation, cell styles, merged-cell layout, charts, and drawings are "
    "not reproduced";
constexpr std::string_view kMacroNotice = "VBA macros are never executed; chartsheets and dialog sheets are omitted";
constexpr std::string_view kOtherSheetsNotice = "non-worksheet Excel sheet types were omitted";
constexpr std::string_view kHiddenNotice = "hidden and very-hidden worksheets are included in the preview";

// The text is a copy, and the relationship map parsed from it owns its strings, so the map does
// not depend on how long this copy lives.
std::string as_string(const std::vector<std::uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Opens the input as a ZIP archive and checks every entry's name and declared size.
Result<ZipArchive> open_checked_package(std::vector<std::uint8_t> input) {
  const auto source = make_memory_zip_source(std::move(input));
  auto end = read_zip_end_record(*source);
  if (!end.ok()) return ConvertError::invalid("invalid XLSB ZIP package: " + end.error().message);
  // The count in the end record is tested first, so an oversized archive is refused before its
  // directory is read.
  if (end->entry_count > kMaxEntries) {
    return ConvertError::limit("XLSB package contains " + std::to_string(end->entry_count) +
                               " entries; maximum is 10000");
  }
  auto directory = read_zip_directory(*source, kMaxEntries);
  if (!directory.ok()) return ConvertError::invalid("invalid XLSB ZIP package: " + directory.error().message);
  ZipArchive archive(source, std::move(directory).value());
  // The set holds views of the entry names rather than copies, so the archive's entries must stay
  // in place while the loop runs.
  std::unordered_set<std::string_view> names;
  names.reserve(archive.entry_count());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const ZipEntry& entry = archive.entry(i);
    if (entry.name.size() > 4096 || !is_safe_part_name(entry.name)) {
      return ConvertError::invalid("XLSB package has an unsafe part name");
    }
    // Later steps find parts by name, and a repeated name would leave it unclear which entry they
    // get.
    if (!names.insert(entry.name).second) {
      return ConvertError::invalid("XLSB package repeats ZIP entry '" + entry.name + "'");
    }
    if (entry.uncompressed_size > kMaxEntryBytes) {
      return ConvertError::limit("XLSB package entry '" + entry.name + "' is " +
                                 std::to_string(entry.uncompressed_size) + " bytes; maximum is 67108864");
    }
    // These are declared sizes; read_xlsb_part later compares them with the bytes really read. An
    // entry adds at most 67108864 and the total is tested after each one, so it cannot wrap.
    total += entry.uncompressed_size;
    if (total > kMaxPackageBytes) return ConvertError::limit("XLSB package expands beyond 134217728 bytes");
  }
  return archive;
}

// The structural preflight: every key part read under its cap and scanned, and the
// workbook-wide budgets checked, before any cell value is built.
Status preflight(const ZipArchive& archive) {
  // Both parts are looked up before either is inflated, so an incomplete package fails early with
  // the missing name.
  for (const std::string_view required : {"xl/workbook.bin", "xl/_rels/workbook.bin.rels"}) {
    if (!archive.find(required)) return ConvertError::invalid("XLSB package is missing " + std::string(required));
  }
  LQ_ASSIGN_OR_RETURN(const auto workbook_part, read_xlsb_part(archive, "xl/workbook.bin", 16777216));
  LQ_ASSIGN_OR_RETURN(const auto rels_part, read_xlsb_part(archive, "xl/_rels/workbook.bin.rels", 1048576));
  LQ_ASSIGN_OR_RETURN(const RelationshipMap relationships, parse_xlsb_workbook_rels(as_string(rels_part)));
  LQ_ASSIGN_OR_RETURN(const WorkbookScan workbook, parse_xlsb_workbook(workbook_part, relationships));
  const std::vector<std::string>& parts = workbook.worksheets.parts;
  if (parts.empty() || parts.size() > 1000) {
    return ConvertError::invalid("XLSB workbook has no bounded worksheet list");
  }
  // This running total covers the whole workbook. The worksheet and style scans take it by
  // reference and add to it, while the shared-string scan returns a count of its own that is added
  // below.
  std::uint64_t records = workbook.records;

  std::vector<std::uint64_t> string_sizes;
  std::uint64_t string_total = 0;
  // The shared-string part is optional. Without it the size list stays empty and its total stays
  // zero, and the worksheet scans run against that empty list.
  if (archive.find("xl/sharedStrings.bin")) {
    LQ_ASSIGN_OR_RETURN(const auto strings_part, read_xlsb_part(archive, "xl/sharedStrings.bin", 33554432));
    LQ_ASSIGN_OR_RETURN(SharedStringScan strings, scan_xlsb_shared_strings(strings_part));
    records += strings.records;
    // The string scan starts its own count, so the combined figure needs its own test: 1200000
    // records so far plus 900000 here is refused, though neither passes the limit alone.
    if (records > kMaxRecords) return ConvertError::limit("XLSB workbook exceeds 2000000 binary records");
    LQ_ASSIGN_OR_RETURN(string_total, sum_shared_string_sizes(strings.sizes));
    string_sizes = std::move(strings.sizes);
  }

  std::unordered_set<std::string_view> seen;
  std::uint64_t cells = 0;
  std::uint64_t spans = 0;
  std::uint64_t text = 0;
  for (const std::string& name : parts) {
    // Two directory entries can lead to the same part, through one relationship id or through two.
    // Repeats are refused, so no part is scanned twice. The views point into `parts`, which does
    // not change during the loop.
    if (!seen.insert(name).second) return ConvertError::invalid("XLSB workbook repeats a worksheet path");
    if (!archive.find(name)) return ConvertError::invalid("XLSB worksheet part '" + name + "' is missing");
    LQ_ASSIGN_OR_RETURN(const auto sheet_part, read_xlsb_part(archive, name, 67108864));
    LQ_ASSIGN_OR_RETURN(const XlsbSheetScan sheet, scan_xlsb_worksheet(sheet_part, records, string_sizes));
    cells += sheet.cell_records;
    spans += sheet.declared_span;
    text += sheet.text_estimate;  // each estimate is bounded, so the sums cannot wrap
    // Testing after each sheet stops the scan at the first one that takes a total over its budget,
    // before further parts are inflated.
    if (cells > kMaxWorkbookCells || spans > kMaxWorkbookSpans || text > kTextBudget) {
      return ConvertError::limit("XLSB workbook exceeds the aggregate worksheet budgets");
    }
  }

  std::uint64_t format_text = 0;
  if (archive.find("xl/styles.bin")) {
    LQ_ASSIGN_OR_RETURN(const auto styles_part, read_xlsb_part(archive, "xl/styles.bin", 16777216));
    LQ_ASSIGN_OR_RETURN(format_text, scan_xlsb_styles(styles_part, records));
  }
  if (records > kMaxRecords) return ConvertError::limit("XLSB workbook exceeds 2000000 binary records");
  // The three text figures share one budget, and an overflow counts as exceeding it. For example,
  // 100000000 + 30000000 + 5000000 = 135000000 is refused even though each part is below
  // 134217728.
  const auto expanded = checked_add(text, string_total);
  const auto all = expanded ? checked_add(*expanded, format_text) : std::nullopt;
  if (!all || *all > kTextBudget) return ConvertError::limit("XLSB expanded text exceeds 134217728 bytes");
  return ok_status();
}

// Turns zero-based rows into the one-based numbers shown to readers: 40 and 79 give 41 and 80.
// Widening before the addition keeps the largest 32-bit row from wrapping to 0.
std::string row_range_text(std::uint32_t first, std::uint32_t last) {
  return std::to_string(static_cast<std::uint64_t>(first) + 1) + "\u2013" +
         std::to_string(static_cast<std::uint64_t>(last) + 1);
}

// Cuts one worksheet's used range into pages: row chunks outside, column chunks inside.
Status emit_sheet_pages(const std::string& sheet, XlsbSheetCells& data, std::uint64_t& page_number, PageSink& sink) {
  // Both ends of the range are inclusive, so columns 2 to 14 make 13 columns. The range must not
  // be reversed, as the subtraction is unsigned.
  const UsedRange& range = data.range;
  const std::uint32_t cols = range.last_col - range.first_col + 1;
  // Sorting puts the cells of a row chunk next to one another, which the begin-to-end loop below
  // relies on. Stability matters for duplicates: cells with the same row and column keep their
  // read order, so the last one read ends up in the grid.
  std::stable_sort(data.cells.begin(), data.cells.end(),
                   [](const XlsbCell& a, const XlsbCell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
  // The loop variable is 64-bit so that adding 40 near the top of the 32-bit range still ends the
  // loop. Rows 0 to 99 give chunks 0 to 39, 40 to 79 and 80 to 99.
  for (std::uint64_t chunk_first = range.first_row; chunk_first <= range.last_row; chunk_first += kPageRows) {
    const auto first_row = static_cast<std::uint32_t>(chunk_first);
    const std::uint32_t last_row = std::min<std::uint32_t>(range.last_row, first_row + kPageRows - 1);
    const std::uint32_t rows = last_row - first_row + 1;
    // The grid starts as empty strings over the full width of the range, so positions without a
    // cell appear blank and a chunk with no cells still produces its pages.
    std::vector<std::vector<std::string>> grid(rows, std::vector<std::string>(cols));
    const std::size_t begin = first_cell_at_row(data.cells, first_row);
    // At the largest 32-bit row, last_row + 1 would wrap to 0, so the end of the list is taken
    // directly.
    const std::size_t end = last_row == UINT32_MAX ? data.cells.size() : first_cell_at_row(data.cells, last_row + 1);
    for (std::size_t i = begin; i < end; ++i) {
      XlsbCell& cell = data.cells[i];
      // Indexes are relative to the range, so every cell must lie inside data.range. The text is
      // moved out, which means the same data cannot be drawn a second time.
      grid[cell.row - first_row][cell.col - range.first_col] = std::move(cell.text);
    }
    // Thirty columns give widths of 12, 12 and 6. Pages run left to right within a row chunk
    // before the next rows begin.
    for (std::uint32_t col_offset = 0; col_offset < cols; col_offset += kPageColumns) {
      const std::uint32_t width = std::min(kPageColumns, cols - col_offset);
      Table table;
      table.header.reserve(width);
      for (std::uint32_t c = 0; c < width; ++c) {
        table.header.push_back(xls::excel_column_name(range.first_col + col_offset + c));
      }
      table.rows.reserve(rows);
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::vector<std::string>& line = grid[r];
        // Column slices do not overlap, so each string is moved out of the grid exactly once.
        table.rows.emplace_back(std::make_move_iterator(line.begin() + col_offset),
                                std::make_move_iterator(line.begin() + col_offset + width));
      }
      table.alignments.assign(width, ColumnAlignment::Left);
      Page page = render_table_grid(table);
      // The counter belongs to the caller and runs on across sheets, so numbering starts at 1 and
      // does not restart with each worksheet.
      page.number = ++page_number;
      const std::string columns = xls::excel_column_name(range.first_col + col_offset) + "\u2013" +
                                  xls::excel_column_name(range.first_col + col_offset + width - 1);
      const std::string where = "rows " + row_range_text(first_row, last_row) + ", columns " + columns;
      page.title = sheet + " \u2014 " + where;
      page.description = "Excel Binary Workbook worksheet '" + sheet + "', " + where;
      LQ_TRY(sink.emit_page(std::move(page)));
    }
  }
  return ok_status();
}

}  // namespace

ConvertResult convert_xlsb(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller of the caller's limit and the fixed cap applies, so options can lower the
  // 67108864-byte cap but not raise it.
  LQ_ASSIGN_OR_RETURN(auto input,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kInputCap), "XLSB workbook"));
  return xlsb::convert_xlsb_bytes(std::move(input), options, sink);
}

ConvertResult xlsb::convert_xlsb_bytes(std::vector<std::uint8_t> input, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(ZipArchive archive, open_checked_package(std::move(input)));
  // Preflight must come before the workbook is opened: it applies the structural limits while
  // keeping only counts and sizes, so an oversized file is refused before cell values are built.
  LQ_TRY(preflight(archive));

  auto opened = XlsbWorkbook::open(archive);
  if (!opened.ok()) return ConvertError::invalid("invalid XLSB workbook: " + opened.error().message);
  const XlsbWorkbook& workbook = *opened;
  const std::vector<XlsbSheetInfo>& sheets = workbook.sheets();
  if (sheets.empty()) return ConvertError::invalid("XLSB workbook contains no sheets");
  if (sheets.size() > 1000) {
    return ConvertError::limit("XLSB workbook contains " + std::to_string(sheets.size()) + " sheets; maximum is 1000");
  }
  const std::vector<std::string> worksheets = collect_worksheet_names(sheets);
  // Sheets exist here but none is a worksheet, for instance only chart sheets, so the error is
  // "unsupported" rather than "invalid".
  if (worksheets.empty()) return ConvertError::unsupported("XLSB file has no standard worksheets to preview");

  Warnings notices{std::string(kValuesNotice), std::string(kMacroNotice)};
  const bool other =
      std::any_of(sheets.begin(), sheets.end(), [](const XlsbSheetInfo& s) { return s.type != SheetType::Worksheet; });
  const bool hidden = std::any_of(sheets.begin(), sheets.end(),
                                  [](const XlsbSheetInfo& s) { return s.visibility != SheetVisibility::Visible; });
  if (other) notices.emplace_back(kOtherSheetsNotice);
  if (hidden) notices.emplace_back(kHiddenNotice);

  // Created once all notices are gathered, since it receives them together with the sink. Pages
  // are emitted through it and not to the sink directly.
  xlsb_page_stamp stamp(sink, notices);
  std::uint64_t workbook_cells = 0;
  std::uint64_t workbook_text = 0;
  std::uint64_t projected_pages = 0;
  // Every worksheet is measured before anything is drawn, so that a workbook past its
  // limits is refused before its first page is written; the sheets are then read again,
  // one at a time, to draw them.
  for (const std::string& sheet : worksheets) {
    LQ_ASSIGN_OR_RETURN(XlsbSheetCells data, read_xlsb_sheet_cells(workbook, sheet));
    workbook_cells += data.cells.size();
    workbook_text += data.text_bytes;
    if (workbook_cells > kMaxWorkbookCells) {
      return ConvertError::limit("XLSB workbook contains more than 1000000 populated cells");
    }
    if (workbook_text > kTextBudget) return ConvertError::limit("XLSB cell text exceeds 134217728 expanded bytes");
    // Each difference is widened before 1 is added, so the count of an inclusive range cannot
    // wrap.
    const std::uint64_t rows = static_cast<std::uint64_t>(data.range.last_row - data.range.first_row) + 1;
    const std::uint64_t cols = static_cast<std::uint64_t>(data.range.last_col - data.range.first_col) + 1;
    // The limit is on the area spanned, not on filled cells, because emit_sheet_pages allocates a
    // string for every position. Two cells in one column, at rows 0 and 999999, span 1000000 and
    // are refused.
    if (rows * cols > kMaxSheetCells) {
      return ConvertError::limit("XLSB worksheet '" + sheet + "' spans " + std::to_string(rows * cols) +
                                 " cells; maximum is 500000");
    }
    // Both divisions round up, matching the loops in emit_sheet_pages: 100 rows by 30 columns give
    // 3 row chunks times 3 column chunks, 9 pages.
    const std::uint64_t pages = ((cols + kPageColumns - 1) / kPageColumns) * ((rows + kPageRows - 1) / kPageRows);
    const auto total = checked_add(projected_pages, pages);
    if (!total) return ConvertError::limit("XLSB page count overflowed");
    projected_pages = *total;
    // The total covers all sheets so far, so the number in the message is the count up to this
    // sheet and not for the whole workbook.
    if (projected_pages > options.max_pages) {
      return ConvertError::limit("XLSB workbook pagination would create " + std::to_string(projected_pages) +
                                 " pages; maximum is " + std::to_string(options.max_pages));
    }
  }
  std::uint64_t page_number = 0;
  for (const std::string& sheet : worksheets) {
    // Each sheet's cells live for one pass of the loop, so the first loop's totals never require
    // all sheets to be in memory together.
    LQ_ASSIGN_OR_RETURN(XlsbSheetCells data, read_xlsb_sheet_cells(workbook, sheet));
    LQ_TRY(emit_sheet_pages(sheet, data, page_number, stamp));
  }
  return notices;
}

}  // namespace lq
