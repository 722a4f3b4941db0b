// The workbook cell reader, sheet half: one worksheet's substream read into its value cells.
// Records of embedded substreams (charts drawn on the sheet, with their own BOF and EOF)
// are skipped; blank cells hold no value and do not widen the used range. A formula cell
// carries the result cached in the file: a number, a boolean, an error, or a text held in
// the STRING record that follows it.
#include <algorithm>
#include <cstring>

#include "base/byte_cursor.hpp"
#include "ooxml/xls/internal.hpp"

namespace lq::xls {
namespace {

// What one sheet may hold, whatever the records say: a sheet cannot have more positions
// than 65536 rows by 256 columns, and the cell list is capped well below that.
constexpr std::size_t kMaxSheetCells = 1000000;
// The UTF-8 text the cells of one sheet may hold. The preflight bounds what it walks by
// the same figure; this bound also holds for records it does not reach (those after an
// embedded substream), since every shared-string cell holds its own copy of the text.
constexpr std::uint64_t kMaxSheetTextBytes = 134217728;

ConvertError malformed(std::string what) { return ConvertError::invalid(std::move(what)); }

double f64_at(Bytes body, std::uint64_t at) {
  const std::uint64_t bits = load_u64le(body, at);
  double d = 0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

CellValue boolean_or_error(std::uint8_t value, bool is_error) {
  CellValue v;
  if (is_error) {
    v.kind = CellKind::Error;
    v.error = value;
  } else {
    v.kind = CellKind::Boolean;
    v.boolean = value != 0;
  }
  return v;
}

}  // namespace

// Stays long: one dispatch loop over the worksheet records, sharing the pending formula cell and substream depth.
Result<SheetRange> BiffWorkbook::read_range(std::size_t index) const {
  if (index >= sheets_.size()) return malformed("no such worksheet");
  const BiffSheet& sheet = sheets_[index];
  const Bytes stream(stream_);
  SheetRange range;
  std::vector<SheetCell>& cells = range.cells;
  std::uint64_t text_bytes = 0;
  const auto add = [&cells, &text_bytes](std::uint32_t row, std::uint32_t col, std::uint16_t xf,
                                         CellValue value) -> Status {
    if (cells.size() >= kMaxSheetCells) {
      return ConvertError::unsupported("the worksheet holds more than 1000000 cells");
    }
    text_bytes += value.text.size();
    if (text_bytes > kMaxSheetTextBytes) {
      return ConvertError::unsupported("the worksheet text expands beyond 134217728 bytes");
    }
    cells.push_back({row, col, std::move(value), xf});
    return ok_status();
  };
  // The formula cell waiting for its cached text, if the last cell was one.
  constexpr std::size_t kNoFormula = SIZE_MAX;
  std::size_t formula_text = kNoFormula;
  std::uint64_t depth = 0;
  std::uint64_t at = sheet.offset;
  while (at < sheet.end) {
    LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> read, read_biff_record(stream, at));
    if (!read) break;
    LQ_ASSIGN_OR_RETURN(const Fragments fragments,
                        collect_continue_fragments(stream, read->record, read->next, nullptr));
    at = fragments.next;
    const BiffRecord& record = read->record;
    const Bytes body = record.body;
    if (record.type == kRecBof) {
      ++depth;
      continue;
    }
    if (record.type == kRecEof) {
      if (depth <= 1) break;
      --depth;
      continue;
    }
    if (depth > 1) continue;
    const std::uint32_t row = load_u16le(body, 0);
    const std::uint32_t col = load_u16le(body, 2);
    const std::uint16_t xf = body.size() >= 6 ? load_u16le(body, 4) : 0;
    switch (record.type) {
      case kRecNumber: {
        if (body.size() < 14) return malformed("Excel NUMBER record is truncated");
        CellValue v;
        v.kind = CellKind::Number;
        v.number = f64_at(body, 6);
        LQ_TRY(add(row, col, xf, std::move(v)));
        formula_text = kNoFormula;
        break;
      }
      case kRecRk:
        if (body.size() < 10) return malformed("Excel RK record is truncated");
        LQ_TRY(add(row, col, xf, rk_value(load_u32le(body, 6))));
        formula_text = kNoFormula;
        break;
      case kRecMulRk: {
        if (body.size() < 12 || (body.size() - 6) % 6 != 0) return malformed("Excel MULRK record is malformed");
        const std::uint64_t count = (body.size() - 6) / 6;
        for (std::uint64_t i = 0; i < count; ++i) {
          LQ_TRY(add(row, static_cast<std::uint32_t>(col + i), load_u16le(body, 4 + 6 * i),
                     rk_value(load_u32le(body, 4 + 6 * i + 2))));
        }
        formula_text = kNoFormula;
        break;
      }
      case kRecLabelSst: {
        if (body.size() < 10) return malformed("Excel LABELSST record is truncated");
        const std::uint32_t sst = load_u32le(body, 6);
        if (sst >= shared_strings_.size()) return malformed("Excel LABELSST record names a missing shared string");
        if (text_bytes + shared_strings_[sst].size() > kMaxSheetTextBytes) {
          return ConvertError::unsupported("the worksheet text expands beyond 134217728 bytes");
        }
        CellValue v;
        v.kind = CellKind::Text;
        v.text = shared_strings_[sst];
        LQ_TRY(add(row, col, xf, std::move(v)));
        formula_text = kNoFormula;
        break;
      }
      case kRecLabel:
      case kRecRString: {
        if (body.size() < 8) return malformed("Excel LABEL record is truncated");
        CellValue v;
        v.kind = CellKind::Text;
        LQ_ASSIGN_OR_RETURN(v.text, read_string(fragments.parts, 6, false));
        LQ_TRY(add(row, col, xf, std::move(v)));
        formula_text = kNoFormula;
        break;
      }
      case kRecBoolErr:
        if (body.size() < 8) return malformed("Excel BOOLERR record is truncated");
        LQ_TRY(add(row, col, xf, boolean_or_error(body[6], body[7] != 0)));
        formula_text = kNoFormula;
        break;
      case kRecFormula: {
        if (body.size() < 14) return malformed("Excel FORMULA record is truncated");
        formula_text = kNoFormula;
        CellValue v;
        if (load_u16le(body, 12) != 0xFFFF) {
          v.kind = CellKind::Number;
          v.number = f64_at(body, 6);
        } else if (body[6] == 1 || body[6] == 2) {
          v = boolean_or_error(body[8], body[6] == 2);
        } else {
          // 0: the text follows in a STRING record; 3: an empty text.
          v.kind = CellKind::Text;
          if (body[6] == 0) formula_text = cells.size();
        }
        LQ_TRY(add(row, col, xf, std::move(v)));
        break;
      }
      case kRecString:
        if (formula_text != kNoFormula) {
          LQ_ASSIGN_OR_RETURN(cells[formula_text].value.text, read_string(fragments.parts, 0, false));
          text_bytes += cells[formula_text].value.text.size();
          if (text_bytes > kMaxSheetTextBytes) {
            return ConvertError::unsupported("the worksheet text expands beyond 134217728 bytes");
          }
          formula_text = kNoFormula;
        }
        break;
      default: break;
    }
  }
  if (cells.empty()) return range;
  // One cell per position, the last record for a position winning, in row-major order.
  std::stable_sort(cells.begin(), cells.end(), [](const SheetCell& a, const SheetCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (kept > 0 && cells[kept - 1].row == cells[i].row && cells[kept - 1].col == cells[i].col) {
      cells[kept - 1] = std::move(cells[i]);
    } else {
      if (kept != i) cells[kept] = std::move(cells[i]);
      ++kept;
    }
  }
  cells.resize(kept);
  range.empty = false;
  range.first_row = cells.front().row;
  range.last_row = cells.back().row;
  range.first_col = cells.front().col;
  range.last_col = cells.front().col;
  for (const SheetCell& c : cells) {
    range.first_col = std::min(range.first_col, c.col);
    range.last_col = std::max(range.last_col, c.col);
  }
  return range;
}

}  // namespace lq::xls
