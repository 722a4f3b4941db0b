// Structural scans of the shared strings, the worksheets and the styles: counts and size
// estimates that bound the cell reader, and the first malformed record refused by message.
#include <algorithm>
#include <string>

#include "base/byte_cursor.hpp"
#include "ooxml/xlsb/xlsb_records.hpp"

namespace lq::xlsb {
namespace {

constexpr std::uint64_t kMaxSharedStrings = 1000000;

// Takes in every type number from kCellRk through kFormulaBool, so it depends on the numeric order
// of those constants; a type in the range that the worksheet scan does not name still gets the
// general cell checks.
bool is_cell_record(std::uint16_t type) { return type >= kCellRk && type <= kFormulaBool; }

}  // namespace

// Walks the part to its last record, not just to the end marker, and gives one size per string in
// item order, the form in which scan_xlsb_worksheet looks them up by index.
Result<SharedStringScan> scan_xlsb_shared_strings(Bytes part) {
  SharedStringScan scan;
  bool have_begin = false;
  bool have_end = false;
  std::uint64_t unique = 0;
  std::uint64_t total = 0;
  std::size_t pos = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, scan.records));
    if (!record) break;
    const Bytes body = record->body;
    if (record->type == kSharedStringsBegin) {
      if (body.size() < 8) return ConvertError::invalid("XLSB shared-string header is truncated");
      if (have_begin) return ConvertError::invalid("XLSB shared-string part repeats its header");
      const std::uint32_t references = load_u32le(body, 0);
      unique = load_u32le(body, 4);
      if (unique > references) {
        return ConvertError::invalid("XLSB unique shared-string count exceeds total references");
      }
      // Checked before the reserve below, so a header cannot ask for room for more than
      // kMaxSharedStrings entries.
      if (unique > kMaxSharedStrings) return ConvertError::limit("XLSB shared-string count exceeds its limit");
      have_begin = true;
      scan.sizes.reserve(static_cast<std::size_t>(unique));
    } else if (record->type == kStringItem) {
      if (body.size() < 5) return ConvertError::invalid("XLSB shared-string item is truncated");
      const std::uint64_t chars = load_u32le(body, 1);
      // The count follows one leading byte and the text starts at offset 5, two bytes a character:
      // 3 characters need 5 + 6 = 11 bytes. chars is 64-bit, so doubling it cannot wrap.
      if (chars >= 32768 || body.size() < 5 + 2 * chars) {
        return ConvertError::invalid("XLSB shared-string length is invalid");
      }
      // A UTF-16 unit takes at most 3 bytes in UTF-8, so this is an upper bound and not the exact
      // size: 3 characters count as 9.
      total += chars * 3;
      if (total > kTextBudget) return ConvertError::limit("XLSB shared-string table expands beyond its limit");
      // Items past the declared count already fail the closing check; stop growing the list.
      if (scan.sizes.size() > kMaxSharedStrings) {
        return ConvertError::invalid("XLSB shared-string table is missing its header, end, or declared items");
      }
      scan.sizes.push_back(chars * 3);
    } else if (record->type == kSharedStringsEnd) {
      have_end = true;
    }
  }
  // Without a header unique stays 0, so the flags are tested as well as the count: an empty table
  // passes only with both markers.
  if (!have_begin || !have_end || scan.sizes.size() != unique) {
    return ConvertError::invalid("XLSB shared-string table is missing its header, end, or declared items");
  }
  return scan;
}

Result<XlsbSheetScan> scan_xlsb_worksheet(Bytes part, std::uint64_t& counter,
                                          const std::vector<std::uint64_t>& shared_string_sizes) {
  XlsbSheetScan scan;
  // Cell records hold a column but no row, so the row comes from the last row header and carries
  // over until the next one; cells before the first header count as row 0.
  std::uint32_t row = 0;
  bool have_dimension = false;
  std::uint32_t dim_first_row = 0, dim_last_row = 0, dim_first_col = 0, dim_last_col = 0;
  std::uint32_t low_row = UINT32_MAX, high_row = 0, low_col = UINT32_MAX, high_col = 0;
  std::size_t pos = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, counter));
    // Nothing after the sheet data is read, so the dimension record has to come before this marker
    // to be seen.
    if (!record || record->type == kSheetDataEnd) break;
    const Bytes body = record->body;
    const std::uint16_t type = record->type;
    if (type == kRowHeader) {
      if (body.size() < 4) return ConvertError::invalid("XLSB row header is truncated");
      row = load_u32le(body, 0);
      if (row > kMaxRow) return ConvertError::invalid("XLSB row index exceeds Excel's worksheet limit");
    } else if (type == kWorksheetDimension) {
      if (have_dimension) return ConvertError::invalid("XLSB worksheet contains duplicate BrtWsDim records");
      if (body.size() != 16) return ConvertError::invalid("XLSB BrtWsDim has an invalid size");
      dim_first_row = load_u32le(body, 0);
      dim_last_row = load_u32le(body, 4);
      dim_first_col = load_u32le(body, 8);
      dim_last_col = load_u32le(body, 12);
      if (dim_last_row < dim_first_row || dim_last_col < dim_first_col || dim_last_row > kMaxRow ||
          dim_last_col > kMaxColumn) {
        return ConvertError::invalid("XLSB BrtWsDim bounds are invalid");
      }
      // Bounds are inclusive, hence the + 1 on each side: rows 0 to 9 and columns 0 to 4 span 10 *
      // 5 = 50. The subtractions rely on the order test above, since reversed bounds would wrap.
      scan.declared_span = (static_cast<std::uint64_t>(dim_last_row - dim_first_row) + 1) *
                           (static_cast<std::uint64_t>(dim_last_col - dim_first_col) + 1);
      if (scan.declared_span > kMaxSheetCells) {
        return ConvertError::limit("XLSB worksheet range spans " + std::to_string(scan.declared_span) + " cells");
      }
      have_dimension = true;
    } else if (is_cell_record(type)) {
      // The value starts at offset 8, so 9 bytes is the least a one-byte value needs; below,
      // four-byte values and counts need 12 and doubles 16.
      if (body.size() < 9) return ConvertError::invalid("XLSB cell record is truncated");
      const std::uint32_t col = load_u32le(body, 0);
      if (col > kMaxColumn) return ConvertError::invalid("XLSB column index exceeds Excel's worksheet limit");
      const bool wide =
          type == kCellRk || type == kCellInlineString || type == kCellSharedString || type == kFormulaString;
      const bool eight = type == kCellReal || type == kFormulaNumber;
      if ((wide && body.size() < 12) || (eight && body.size() < 16)) {
        return ConvertError::invalid("XLSB cell payload is shorter than its value");
      }
      if (type == kCellInlineString || type == kFormulaString) {
        const std::uint64_t chars = load_u32le(body, 8);
        if (chars > 32767 || body.size() < 12 + 2 * chars) {
          return ConvertError::invalid("XLSB inline string length is invalid");
        }
        scan.text_estimate += chars * 3;
      } else if (type == kCellSharedString) {
        const std::uint32_t index = load_u32le(body, 8);
        if (index >= shared_string_sizes.size()) {
          return ConvertError::invalid("XLSB shared-string cell index is out of range");
        }
        // The sizes must come from the same workbook's shared strings; a string used by several
        // cells adds its size for each of them.
        scan.text_estimate += shared_string_sizes[index];
      }
      // Tested before the increment, so a sheet with exactly kMaxSheetCells cells passes and the
      // next cell is refused.
      if (scan.cell_records == kMaxSheetCells) {
        return ConvertError::limit("XLSB worksheet contains more than 500000 cells");
      }
      low_row = std::min(low_row, row);
      high_row = std::max(high_row, row);
      low_col = std::min(low_col, col);
      high_col = std::max(high_col, col);
      ++scan.cell_records;
    }
  }
  if (!have_dimension) return ConvertError::invalid("XLSB worksheet has no BrtWsDim record");
  // With no cells the low bounds still hold UINT32_MAX and mean nothing, so the range checks are
  // skipped.
  if (scan.cell_records > 0) {
    // Compared after the loop, so the check holds whether the dimension record came before or
    // after the cells.
    if (low_row < dim_first_row || high_row > dim_last_row || low_col < dim_first_col || high_col > dim_last_col) {
      return ConvertError::invalid("XLSB cell record lies outside the declared sheet range");
    }
    const std::uint64_t span =
        (static_cast<std::uint64_t>(high_row - low_row) + 1) * (static_cast<std::uint64_t>(high_col - low_col) + 1);
    if (span > kMaxSheetCells) {
      return ConvertError::limit("XLSB worksheet cells span " + std::to_string(span) + " positions");
    }
  }
  return scan;
}

// Gives an upper bound in bytes for the number-format strings; running out of records is the only
// successful exit.
Result<std::uint64_t> scan_xlsb_styles(Bytes part, std::uint64_t& counter) {
  std::uint64_t estimate = 0;
  std::size_t pos = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, counter));
    if (!record) return estimate;
    const Bytes body = record->body;
    switch (record->type) {
      case kNumberFormat: {
        if (body.size() < 6) return ConvertError::invalid("XLSB format string is truncated");
        const std::uint64_t chars = load_u32le(body, 2);
        // Two bytes precede the count and the text starts at offset 6: 7 characters need 6 + 14 =
        // 20 bytes and add 21 to the estimate.
        if (chars > 32767 || body.size() < 6 + 2 * chars) {
          return ConvertError::invalid("XLSB format string length is invalid");
        }
        estimate += chars * 3;
        if (estimate > kTextBudget) return ConvertError::limit("XLSB number-format strings exceed the text budget");
        break;
      }
      case kCellFormat:
        if (body.size() <= 3) return ConvertError::invalid("XLSB XF record is truncated");
        break;
      case kNumberFormatsBegin:
        if (body.size() < 4) return ConvertError::invalid("XLSB format table header is truncated");
        if (load_u32le(body, 0) > 100000) return ConvertError::limit("XLSB custom format count exceeds 100000");
        break;
      case kCellFormatsBegin:
        if (body.size() < 4) return ConvertError::invalid("XLSB cell format header is truncated");
        if (load_u32le(body, 0) > 500000) return ConvertError::limit("XLSB cell format count exceeds 500000");
        break;
      default: break;
    }
  }
}

}  // namespace lq::xlsb
