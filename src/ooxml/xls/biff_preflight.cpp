// The structural preflight of a BIFF workbook stream. One forward pass over the globals
// (sheet directory, shared strings, text records) and then over each worksheet's byte
// range (cell coordinates, MULRK and merged-cell layouts, DIMENSIONS), refusing what is
// broken or what would make the cell reader build more than the budgets below allow. It
// keeps only the sheet offsets, one size estimate per shared string and the current
// sheet's shared-string references.
#include <algorithm>

#include "base/byte_cursor.hpp"
#include "ooxml/xls/internal.hpp"
#include "ooxml/xls/sheet_stamp.hpp"

namespace lq::xls {
namespace {

constexpr std::uint64_t kMaxRecords = 2000000;
constexpr std::size_t kMaxSheets = 256;
constexpr std::uint32_t kMaxUniqueStrings = 1000000;
// Checked against three figures: the shared table alone, the text total as each worksheet ends,
// and both together at the end of run().
constexpr std::uint64_t kMaxStringBytes = 134217728;  // estimated UTF-8 bytes of strings and text
constexpr std::uint64_t kMaxCellRecords = 1000000;
constexpr std::uint64_t kMaxMergedRanges = 100000;
// Applied twice per worksheet: to the rectangle its cells really span and to the area its
// DIMENSIONS record declares.
constexpr std::uint64_t kMaxSheetCells = 500000;
constexpr std::uint64_t kMaxDeclaredCells = 2000000;
// Columns need this check because a 16-bit field can hold up to 65535. Cell rows also come from
// 16-bit fields, so they cannot pass kSheetRows.
constexpr std::uint32_t kSheetColumns = 256;
constexpr std::uint32_t kSheetRows = 65536;
// Characters are estimated at 3 UTF-8 bytes each, the most a UTF-16 unit can become.
constexpr std::uint64_t kBytesPerChar = 3;

// An overflow becomes UINT64_MAX, which is above every budget, so a later comparison refuses it
// instead of seeing a small wrapped total.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return checked_add(a, b).value_or(UINT64_MAX); }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) { return checked_mul(a, b).value_or(UINT64_MAX); }

ConvertError invalid(std::string_view text) { return ConvertError::invalid(std::string(text)); }
ConvertError limit(std::string_view text) { return ConvertError::limit(std::string(text)); }

// The shared-string estimates: char count x 3 per string, refused past the budgets.
class SizeEstimates final : public SharedStringVisitor {
 public:
  // The declared count is checked before reserve, so an oversized count is refused without
  // allocating for it.
  Status begin(std::uint32_t unique_count) override {
    if (unique_count > kMaxUniqueStrings) {
      return limit("Excel shared string table contains more than 1000000 unique strings");
    }
    sizes.reserve(unique_count);
    return ok_status();
  }
  Status string_start(std::uint16_t char_count) override {
    // A string of 10 characters is charged 30 bytes. The largest 16-bit count gives 196605, and
    // the walk is refused at the first string past the budget, so this plain addition cannot wrap.
    current_ = kBytesPerChar * char_count;
    running_ += current_;
    if (running_ > kMaxStringBytes) return limit("Excel shared string table expands beyond 134217728 bytes");
    return ok_status();
  }
  // The estimate rests on the character count alone, so the bytes and their width do not matter
  // here.
  void chars(Bytes /*bytes*/, bool /*wide*/) override {}
  // Sizes are appended in table order, so a string's position here matches the index that LABELSST
  // cells use.
  void string_end() override { sizes.push_back(current_); }

  std::vector<std::uint64_t> sizes;

 private:
  std::uint64_t running_ = 0;
  std::uint64_t current_ = 0;
};

// The row and column bounds mean something only when cells is above zero. string_indexes keeps
// repeats: a string shown in five cells is listed five times.
struct SheetScan {
  std::vector<std::uint32_t> string_indexes;
  std::uint64_t cells = 0;
  std::uint32_t low_row = 0, high_row = 0, low_col = 0, high_col = 0;
};

// The end values are exclusive: rows 0 to 10 cover ten rows, and equal start and end mean an empty
// area.
struct Dimensions {
  std::uint32_t first_row = 0, row_end = 0, first_col = 0, col_end = 0;
};

// The two accepted lengths differ in row width: 10 bytes carry 16-bit rows, 14 bytes carry 32-bit
// rows. The last two bytes are not read in either layout.
Result<Dimensions> parse_dimensions_record(Bytes body) {
  Dimensions d;
  if (body.size() == 10) {
    d.first_row = load_u16le(body, 0);
    d.row_end = load_u16le(body, 2);
    d.first_col = load_u16le(body, 4);
    d.col_end = load_u16le(body, 6);
  } else if (body.size() == 14) {
    d.first_row = load_u32le(body, 0);
    d.row_end = load_u32le(body, 4);
    d.first_col = load_u16le(body, 8);
    d.col_end = load_u16le(body, 10);
  } else {
    return ConvertError::invalid("Excel DIMENSIONS record length " + std::to_string(body.size()) + " is invalid");
  }
  // Since the ends are exclusive, 65536 rows and 256 columns are still valid here.
  if (d.row_end < d.first_row || d.row_end > kSheetRows || d.col_end > kSheetColumns) {
    return invalid("Excel DIMENSIONS record is outside BIFF bounds");
  }
  // An unusable first column is widened to 0 rather than refused. With first_col 5 and col_end 3
  // the area becomes columns 0 to 3, so three columns are counted.
  if (d.first_col >= kSheetColumns || d.first_col > d.col_end) d.first_col = 0;
  return d;
}

class Preflight {
 public:
  // One counter serves globals and worksheets alike, so the record limit holds for the whole
  // stream.
  explicit Preflight(Bytes stream) : stream_(stream) { records_.limit = kMaxRecords; }

  // Globals must come first: they fill the sheet offsets and string sizes that the worksheet walk
  // uses. The last check adds the table to the cell text, as each may fit alone: 100000000 and
  // 50000000 bytes pass separately but not together.
  Status run() {
    LQ_TRY(walk_globals());
    LQ_TRY(walk_sheets());
    if (saturating_add(text_, string_total_) > kMaxStringBytes) {
      return limit("Excel workbook strings expand beyond 134217728 bytes");
    }
    return ok_status();
  }

 private:
  // The record at `at` with its CONTINUE fragments, every record counted.
  Result<std::pair<BiffRecord, Fragments>> next_record(std::uint64_t at) {
    LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> read, read_biff_record(stream_, at));
    // Callers have made sure a record starts at `at`.
    if (!read) return invalid("truncated Excel BIFF record header");
    LQ_TRY(records_.bump());
    LQ_ASSIGN_OR_RETURN(Fragments fragments, collect_continue_fragments(stream_, read->record, read->next, &records_));
    return std::make_pair(read->record, std::move(fragments));
  }

  // The whole body is charged, fixed fields included, so the figure errs on the high side: a
  // 20-byte body with no continuation adds 60. Nothing is refused here; check_sheet_span and run
  // compare the total.
  void add_text(const BiffRecord& record, const Fragments& fragments) {
    text_ = saturating_add(text_, saturating_mul(record.body.size() + fragments.continuation_bytes, kBytesPerChar));
  }

  Status walk_globals() {
    std::uint64_t at = 0;
    while (true) {
      if (at == stream_.size()) return invalid("Excel BIFF workbook is missing its sheet directory or global EOF");
      LQ_ASSIGN_OR_RETURN(const auto read, next_record(at));
      const auto& [record, fragments] = read;
      switch (record.type) {
        case kRecEof: return ok_status();
        case kRecBoundSheet:
          if (record.body.size() < 6) return invalid("Excel BoundSheet record is truncated");
          offsets_.push_back(load_u32le(record.body, 0));
          // Tested after the push, so 256 sheets pass and the 257th is refused.
          if (offsets_.size() > kMaxSheets) return limit("Excel workbook contains more than 256 sheets");
          break;
        case kRecRString:
        case kRecLabel:
        case kRecString: add_text(record, fragments); break;
        case kRecSst: {
          SizeEstimates estimates;
          LQ_TRY(walk_shared_strings(fragments.parts, estimates));
          std::uint64_t total = 0;
          for (const std::uint64_t size : estimates.sizes) {
            const std::optional<std::uint64_t> sum = checked_add(total, size);
            if (!sum) return limit("Excel shared string size overflowed");
            total = *sum;
          }
          if (total > kMaxStringBytes) return limit("Excel shared strings expand beyond 134217728 bytes");
          // Sizes and total are replaced together so they stay in step. A further table in the
          // globals would replace this one, not add to it.
          string_sizes_ = std::move(estimates.sizes);
          string_total_ = total;
          break;
        }
        case kRecBof:
          if (record.body.size() < 2) return invalid("Excel BOF record is truncated");
          break;
        default: break;
      }
      // fragments.next lies past the CONTINUE records, so they are not visited again as records of
      // their own.
      at = fragments.next;
    }
  }

  Status walk_sheets() {
    // Sorting lets each sheet end where the next begins: offsets 900 and 300 in a 1500-byte stream
    // give 300 to 900 and 900 to 1500. The sheet number in messages therefore follows stream
    // order, not directory order. The duplicate test also needs sorted input.
    std::sort(offsets_.begin(), offsets_.end());
    if (has_adjacent_duplicates(offsets_)) return invalid("Excel workbook contains duplicate sheet offsets");
    for (const std::uint64_t offset : offsets_) {
      if (offset >= stream_.size()) return invalid("Excel sheet offset points outside the Workbook stream");
    }
    for (std::size_t k = 0; k < offsets_.size(); ++k) {
      const std::uint64_t end = k + 1 < offsets_.size() ? offsets_[k + 1] : stream_.size();
      LQ_TRY(walk_sheet(k, offsets_[k], end));
    }
    return ok_status();
  }

  Status record_cell_position(SheetScan& scan, std::uint32_t row, std::uint32_t col) const {
    if (col >= kSheetColumns) {
      return ConvertError::invalid("Excel cell coordinate (" + std::to_string(row) + ", " + std::to_string(col) +
                                   ") exceeds the BIFF worksheet bounds");
    }
    // The first cell sets both ends of the range. Starting from the zero defaults would stretch it
    // to row 0 and column 0.
    if (scan.cells == 0) {
      scan.low_row = scan.high_row = row;
      scan.low_col = scan.high_col = col;
    } else {
      scan.low_row = std::min(scan.low_row, row);
      scan.high_row = std::max(scan.high_row, row);
      scan.low_col = std::min(scan.low_col, col);
      scan.high_col = std::max(scan.high_col, col);
    }
    scan.cells = saturating_add(scan.cells, 1);
    return ok_status();
  }

  Status check_sheet_span(std::size_t k, const SheetScan& scan) {
    // A sheet without cells is skipped, as its zero bounds would count as one cell. Otherwise the
    // full rectangle counts, gaps included: cells at (0, 0) and (9999, 99) span 10000 x 100 =
    // 1000000 and are refused.
    if (scan.cells > 0) {
      const std::uint64_t span = (static_cast<std::uint64_t>(scan.high_row) - scan.low_row + 1) *
                                 (static_cast<std::uint64_t>(scan.high_col) - scan.low_col + 1);
      if (span > kMaxSheetCells) {
        return ConvertError::limit("Excel worksheet " + std::to_string(k) + " spans " + std::to_string(span) +
                                   " cells; maximum is 500000");
      }
    }
    // Shared strings are charged here by cell reference, on top of text_, which already holds the
    // text of the globals, earlier sheets and this sheet's own records.
    LQ_ASSIGN_OR_RETURN(const std::uint64_t sheet_text, sum_cell_text_sizes(scan.string_indexes, string_sizes_));
    const std::uint64_t total = saturating_add(text_, sheet_text);
    if (total > kMaxStringBytes) return limit("Excel worksheet text expands beyond 134217728 bytes");
    text_ = total;
    return ok_status();
  }

  Status sheet_record(std::size_t k, SheetScan& scan, const BiffRecord& record, const Fragments& fragments) {
    const Bytes body = record.body;
    switch (record.type) {
      case kRecFormula:
      case kRecRString:
      case kRecLabel:
      case kRecLabelSst:
      case kRecNumber:
      case kRecBoolErr:
      case kRecRk: {
        if (body.size() < 4) return invalid("Excel worksheet cell record is truncated");
        LQ_TRY(record_cell_position(scan, load_u16le(body, 0), load_u16le(body, 2)));
        cell_records_ = saturating_add(cell_records_, 1);
        // LABELSST holds a table index instead of text, so its charge waits for check_sheet_span.
        if (record.type == kRecLabelSst) {
          if (body.size() < 10) return invalid("Excel LABELSST record is truncated");
          scan.string_indexes.push_back(load_u32le(body, 6));
        } else if (record.type != kRecNumber && record.type != kRecBoolErr && record.type != kRecRk) {
          add_text(record, fragments);
        }
        return ok_status();
      }
      // This record carries text but no position, so it adds to the text total and not to the
      // cells.
      case kRecString: add_text(record, fragments); return ok_status();
      case kRecMulRk: {
        if (body.size() < 12) return invalid("Excel MULRK record is truncated");
        const std::uint32_t row = load_u16le(body, 0);
        const std::uint32_t first = load_u16le(body, 2);
        const std::uint32_t last = load_u16le(body, body.size() - 2);
        // Six bytes per column plus six for the row and the two column numbers: columns 2 to 4
        // need 3 x 6 + 6 = 24. The order test comes first because the unsigned subtraction would
        // wrap.
        if (last < first || body.size() != (static_cast<std::uint64_t>(last) - first + 1) * 6 + 6) {
          return invalid("invalid Excel MULRK record size");
        }
        // Going column by column applies the bounds check to each, so a last column of 256 or more
        // is refused.
        for (std::uint32_t c = first; c <= last; ++c) LQ_TRY(record_cell_position(scan, row, c));
        // The record counts as many cells, not one, toward the cell budget.
        cell_records_ = saturating_add(cell_records_, last - first + 1);
        return ok_status();
      }
      case kRecMergedCells: {
        if (body.size() < 2) return invalid("Excel merged-cell record is truncated");
        const std::uint64_t count = load_u16le(body, 0);
        // Three ranges need exactly 26 bytes. This equality keeps the loads in the loop below
        // inside the body.
        if (body.size() != 8 * count + 2) return invalid("Excel merged-cell record has an invalid length");
        merged_ = saturating_add(merged_, count);
        if (merged_ > kMaxMergedRanges) return limit("Excel workbook contains more than 100000 merged ranges");
        for (std::uint64_t i = 0; i < count; ++i) {
          const std::uint64_t at = 2 + 8 * i;
          const std::uint16_t first_row = load_u16le(body, at);
          const std::uint16_t last_row = load_u16le(body, at + 2);
          const std::uint16_t first_col = load_u16le(body, at + 4);
          const std::uint16_t last_col = load_u16le(body, at + 6);
          if (last_col >= kSheetColumns || first_row > last_row || first_col > last_col) {
            return invalid("Excel merged-cell range exceeds BIFF sheet bounds");
          }
        }
        return ok_status();
      }
      case kRecDimensions: {
        LQ_ASSIGN_OR_RETURN(const Dimensions d, parse_dimensions_record(body));
        if (d.row_end > d.first_row && d.col_end > d.first_col) {
          const auto product = checked_mul<std::uint32_t>(d.row_end - d.first_row, d.col_end - d.first_col);
          if (!product) return limit("Excel sheet dimensions overflowed");
          const std::uint32_t declared = *product;
          if (declared > kMaxSheetCells) {
            return ConvertError::limit("Excel worksheet " + std::to_string(k) + " declares " +
                                       std::to_string(declared) + " cells; maximum is 500000");
          }
          // Sheets that fit singly can still exceed the workbook total: five declaring 450000
          // cells each reach 2250000.
          declared_ = saturating_add(declared_, declared);
          if (declared_ > kMaxDeclaredCells) return limit("Excel workbook declares more than 2000000 worksheet cells");
        }
        return ok_status();
      }
      case kRecBof:
        if (body.size() < 2) {
          return ConvertError::invalid("Excel worksheet " + std::to_string(k) + " BOF record is truncated");
        }
        return ok_status();
      default: return ok_status();
    }
  }

  Status walk_sheet(std::size_t k, std::uint64_t at, std::uint64_t end) {
    SheetScan scan;
    while (true) {
      if (at == end)
        return ConvertError::invalid("Excel worksheet " + std::to_string(k) + " is missing its EOF record");
      // CONTINUE records are collected against the whole stream, so they can carry the position
      // past this sheet's end; that is caught here. The order matters, as end - at would wrap if
      // at were larger.
      if (end > stream_.size() || at > end || end - at < 4) return invalid("invalid Excel worksheet record boundary");
      // This first read only checks that the record ends within the sheet. It does not touch the
      // counter; next_record reads the record again and counts it.
      LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> peek, read_biff_record(stream_, at));
      if (!peek || peek->next > end) return invalid("Excel worksheet record crosses sheet boundary");
      LQ_ASSIGN_OR_RETURN(const auto read, next_record(at));
      const auto& [record, fragments] = read;
      if (record.type == kRecEof) return check_sheet_span(k, scan);
      LQ_TRY(sheet_record(k, scan, record, fragments));
      if (cell_records_ > kMaxCellRecords) return limit("Excel workbook contains more than 1000000 cell records");
      at = fragments.next;
    }
  }

  Bytes stream_;
  RecordCounter records_;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint64_t> string_sizes_;
  std::uint64_t string_total_ = 0;
  // Never reset between sheets, like the three counters below, so these budgets apply to the
  // workbook as a whole.
  std::uint64_t text_ = 0;
  std::uint64_t cell_records_ = 0;
  std::uint64_t declared_ = 0;
  std::uint64_t merged_ = 0;
};

}  // namespace

// Only the verdict is returned; the offsets and sizes gathered on the way are dropped with the
// temporary object.
Status parse_biff_workbook(Bytes stream) { return Preflight(stream).run(); }

}  // namespace lq::xls
