// The workbook cell reader, sheet half: one worksheet's substream read into its value cells.
// Records of embedded substreams (charts drawn on the sheet, with their own BOF and EOF)
// are skipped; blank cells hold no value and do not widen the used range (those with a fill
// inside it are kept for their colour). A formula cell
// carries the result cached in the file: a number, a boolean, an error, or a text held in
// the STRING record that follows it.
#include <algorithm>
#include <cmath>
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

// Where a cell record puts its cell, and the cell's format.
struct CellPlace {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint16_t xf = 0;
};

CellPlace place_of(Bytes body) {
  return {load_u16le(body, 0), load_u16le(body, 2), body.size() >= 6 ? load_u16le(body, 4) : std::uint16_t{0}};
}

// The value cells of one sheet as its records give them, under the sheet's cell and text
// budgets, with the formula cell that waits for its cached text in the next STRING record.
class SheetCells {
 public:
  Status add(const CellPlace& at, CellValue value) {
    if (cells_.size() >= kMaxSheetCells) {
      return ConvertError::unsupported("the worksheet holds more than 1000000 cells");
    }
    text_bytes_ += value.text.size();
    if (text_bytes_ > kMaxSheetTextBytes) {
      return ConvertError::unsupported("the worksheet text expands beyond 134217728 bytes");
    }
    cells_.push_back({at.row, at.col, std::move(value), at.xf});
    formula_text_ = kNoFormula;
    return ok_status();
  }

  Status number(Bytes body) {
    if (body.size() < 14) return malformed("Excel NUMBER record is truncated");
    CellValue v;
    v.kind = CellKind::Number;
    v.number = f64_at(body, 6);
    return add(place_of(body), std::move(v));
  }

  Status rk(Bytes body) {
    if (body.size() < 10) return malformed("Excel RK record is truncated");
    return add(place_of(body), rk_value(load_u32le(body, 6)));
  }

  Status mul_rk(Bytes body) {
    if (body.size() < 12 || (body.size() - 6) % 6 != 0) return malformed("Excel MULRK record is malformed");
    const CellPlace first = place_of(body);
    const std::uint64_t count = (body.size() - 6) / 6;
    for (std::uint64_t i = 0; i < count; ++i) {
      const CellPlace at{first.row, static_cast<std::uint32_t>(first.col + i), load_u16le(body, 4 + 6 * i)};
      LQ_TRY(add(at, rk_value(load_u32le(body, 4 + 6 * i + 2))));
    }
    formula_text_ = kNoFormula;
    return ok_status();
  }

  Status label_sst(Bytes body, const std::vector<std::string>& shared_strings) {
    if (body.size() < 10) return malformed("Excel LABELSST record is truncated");
    const std::uint32_t sst = load_u32le(body, 6);
    if (sst >= shared_strings.size()) return malformed("Excel LABELSST record names a missing shared string");
    if (text_bytes_ + shared_strings[sst].size() > kMaxSheetTextBytes) {
      return ConvertError::unsupported("the worksheet text expands beyond 134217728 bytes");
    }
    CellValue v;
    v.kind = CellKind::Text;
    v.text = shared_strings[sst];
    return add(place_of(body), std::move(v));
  }

  Status label(Bytes body, std::string text) {
    CellValue v;
    v.kind = CellKind::Text;
    v.text = std::move(text);
    return add(place_of(body), std::move(v));
  }

  Status bool_err(Bytes body) {
    if (body.size() < 8) return malformed("Excel BOOLERR record is truncated");
    return add(place_of(body), boolean_or_error(body[6], body[7] != 0));
  }

  Status formula(Bytes body) {
    if (body.size() < 14) return malformed("Excel FORMULA record is truncated");
    CellValue v;
    bool awaits_text = false;
    if (load_u16le(body, 12) != 0xFFFF) {
      v.kind = CellKind::Number;
      v.number = f64_at(body, 6);
    } else if (body[6] == 1 || body[6] == 2) {
      v = boolean_or_error(body[8], body[6] == 2);
    } else {
      // 0: the text follows in a STRING record; 3: an empty text.
      v.kind = CellKind::Text;
      awaits_text = body[6] == 0;
    }
    const std::size_t slot = cells_.size();
    LQ_TRY(add(place_of(body), std::move(v)));
    if (awaits_text) formula_text_ = slot;
    return ok_status();
  }

  bool awaits_text() const { return formula_text_ != kNoFormula; }

  // A blank cell (BLANK, or each of a MULBLANK's) whose XF gives it a fill: kept for its
  // colour while there is room; it holds no value.
  Status blanks(Bytes body, bool multiple, const std::vector<XfColors>& xf_colors) {
    // A blank record that cannot be read costs its colour only, as before blanks were read.
    if (body.size() < 6 || (multiple && (body.size() < 8 || body.size() % 2 != 0))) return ok_status();
    const CellPlace first = place_of(body);
    const std::uint64_t count = multiple ? (body.size() - 6) / 2 : 1;
    for (std::uint64_t i = 0; i < count && blanks_.size() < kMaxFilledBlanks; ++i) {
      const std::uint16_t xf = load_u16le(body, 4 + 2 * i);
      if (xf >= xf_colors.size() || xf_colors[xf].fill.empty()) continue;
      blanks_.push_back({first.row, static_cast<std::uint32_t>(first.col + i), CellValue{}, xf});
    }
    formula_text_ = kNoFormula;
    return ok_status();
  }

  // The cached text of the waiting formula cell, from its STRING record.
  Status cached_text(std::string text) {
    std::string& kept = cells_[formula_text_].value.text;
    kept = std::move(text);
    text_bytes_ += kept.size();
    if (text_bytes_ > kMaxSheetTextBytes) {
      return ConvertError::unsupported("the worksheet text expands beyond 134217728 bytes");
    }
    formula_text_ = kNoFormula;
    return ok_status();
  }

  // One cell per position, the last record for a position winning, in row-major order, and
  // the used range they span.
  SheetRange finish() && {
    SheetRange range;
    range.cells = std::move(cells_);
    std::vector<SheetCell>& cells = range.cells;
    if (cells.empty()) return range;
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
    keep_filled_blanks(range);
    return range;
  }

 private:
  // The filled blanks inside the range and not under a value cell, sorted, one a position.
  void keep_filled_blanks(SheetRange& range) {
    const auto before = [](const SheetCell& a, const SheetCell& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    std::stable_sort(blanks_.begin(), blanks_.end(), before);
    for (SheetCell& blank : blanks_) {
      if (blank.row < range.first_row || blank.row > range.last_row || blank.col < range.first_col ||
          blank.col > range.last_col) {
        continue;
      }
      if (!range.filled_blanks.empty() && !before(range.filled_blanks.back(), blank)) {
        range.filled_blanks.back() = std::move(blank);
        continue;
      }
      if (std::binary_search(range.cells.begin(), range.cells.end(), blank, before)) continue;
      range.filled_blanks.push_back(std::move(blank));
    }
    std::vector<SheetCell>().swap(blanks_);
  }

  static constexpr std::size_t kNoFormula = SIZE_MAX;
  std::vector<SheetCell> cells_;
  std::vector<SheetCell> blanks_;
  std::uint64_t text_bytes_ = 0;
  std::size_t formula_text_ = kNoFormula;  // the formula cell waiting for its cached text
};

// A margin record's inches, when they are a usable length.
std::optional<double> margin_inches(Bytes body) {
  if (body.size() < 8) return std::nullopt;
  const double inches = f64_at(body, 0);
  if (!std::isfinite(inches) || inches < 0 || inches > 50) return std::nullopt;
  return inches;
}

// A SETUP record: paper, scale, fit counts and orientation, unless its flags say the
// printer fields do not hold (fNoPls).
void read_setup(SheetPrint& print, Bytes body) {
  if (body.size() < 12) return;
  const std::uint16_t flags = load_u16le(body, 10);
  if ((flags & 0x0004) != 0) return;
  print.setup = true;
  print.paper = load_u16le(body, 0);
  print.scale = load_u16le(body, 2);
  print.fit_width = load_u16le(body, 6);
  print.fit_height = load_u16le(body, 8);
  print.landscape = (flags & 0x0040) == 0 && (flags & 0x0002) == 0;
}

// A ROW record: the row's height (unless it keeps the default) and whether it is hidden.
void read_row(SheetPrint& print, Bytes body) {
  if (body.size() < 16 || print.row_heights.size() >= kMaxRowRecords) return;
  const std::uint32_t row = load_u16le(body, 0);
  const std::uint16_t height = load_u16le(body, 6);
  if ((load_u16le(body, 12) & 0x0020) != 0) print.hidden_rows.push_back(row);
  if ((height & 0x8000) == 0) print.row_heights.emplace_back(row, height / 20.0);
}

void read_merged(SheetPrint& print, Bytes body) {
  if (body.size() < 2) return;
  const std::uint64_t count = load_u16le(body, 0);
  for (std::uint64_t i = 0; i < count && 2 + 8 * i + 8 <= body.size() && print.merged.size() < kMaxMergedAreas; ++i) {
    const std::uint64_t at = 2 + 8 * i;
    SheetArea area{load_u16le(body, at), load_u16le(body, at + 2), load_u16le(body, at + 4), load_u16le(body, at + 6)};
    if (area.last_row >= area.first_row && area.last_col >= area.first_col) print.merged.push_back(area);
  }
}

// A page-break record: the first row (or column) of each new page; entries of 6 bytes in
// BIFF8, 2 in BIFF5.
void read_breaks(std::vector<std::uint32_t>& out, Bytes body, bool biff8) {
  if (body.size() < 2) return;
  const std::uint64_t count = load_u16le(body, 0);
  const std::uint64_t size = biff8 ? 6 : 2;
  for (std::uint64_t i = 0; i < count && 2 + size * (i + 1) <= body.size() && out.size() < kMaxPageBreaks; ++i) {
    out.push_back(load_u16le(body, 2 + size * i));
  }
}

// One record of the sheet's own substream into how the sheet prints; records it does not
// know, and short ones, change nothing.
void read_print_record(SheetPrint& print, const BiffRecord& record, bool biff8) {
  const Bytes body = record.body;
  const auto flag = [&body] { return body.size() >= 2 && load_u16le(body, 0) != 0; };
  switch (record.type) {
    case kRecColInfo:
      if (body.size() >= 10 && print.columns.size() < kMaxColumnSpans) {
        const std::uint16_t first = load_u16le(body, 0);
        const std::uint16_t last = load_u16le(body, 2);
        if (first <= last) {
          print.columns.push_back({first, last, load_u16le(body, 4), (load_u16le(body, 8) & 0x0001) != 0});
        }
      }
      break;
    case kRecDefColWidth:
      if (body.size() >= 2) print.default_chars = load_u16le(body, 0);
      break;
    case kRecStandardWidth:
      if (body.size() >= 2) print.standard_width = load_u16le(body, 0);
      break;
    case kRecDefaultRowHeight:
      if (body.size() >= 4 && (load_u16le(body, 0) & 0x0002) == 0)
        print.default_row_height = load_u16le(body, 2) / 20.0;
      break;
    case kRecRow: read_row(print, body); break;
    case kRecSetup: read_setup(print, body); break;
    case kRecLeftMargin: print.margins[0] = margin_inches(body); break;
    case kRecRightMargin: print.margins[1] = margin_inches(body); break;
    case kRecTopMargin: print.margins[2] = margin_inches(body); break;
    case kRecBottomMargin: print.margins[3] = margin_inches(body); break;
    case kRecPrintGridlines: print.grid_lines = flag(); break;
    case kRecHCenter: print.center_horizontally = flag(); break;
    case kRecVCenter: print.center_vertically = flag(); break;
    case kRecWsBool:
      if (body.size() >= 2) print.fit_to_page = (load_u16le(body, 0) & 0x0100) != 0;
      break;
    case kRecMergedCells: read_merged(print, body); break;
    case kRecHPageBreaks: read_breaks(print.row_breaks, body, biff8); break;
    case kRecVPageBreaks: read_breaks(print.column_breaks, body, biff8); break;
    default: break;
  }
}

// One record of the sheet's own substream into its cells. `read_text` reads a workbook string
// from the record's fragments at an offset.
template <class ReadText>
Status read_cell_record(SheetCells& cells, const BiffRecord& record, const Fragments& fragments,
                        const std::vector<std::string>& shared_strings, const std::vector<XfColors>& xf_colors,
                        const ReadText& read_text) {
  const Bytes body = record.body;
  switch (record.type) {
    case kRecBlank:
    case kRecMulBlank: return cells.blanks(body, record.type == kRecMulBlank, xf_colors);
    case kRecNumber: return cells.number(body);
    case kRecRk: return cells.rk(body);
    case kRecMulRk: return cells.mul_rk(body);
    case kRecLabelSst: return cells.label_sst(body, shared_strings);
    case kRecLabel:
    case kRecRString: {
      if (body.size() < 8) return malformed("Excel LABEL record is truncated");
      LQ_ASSIGN_OR_RETURN(std::string text, read_text(fragments.parts, 6));
      return cells.label(body, std::move(text));
    }
    case kRecBoolErr: return cells.bool_err(body);
    case kRecFormula: return cells.formula(body);
    case kRecString: {
      if (!cells.awaits_text()) return ok_status();
      LQ_ASSIGN_OR_RETURN(std::string text, read_text(fragments.parts, 0));
      return cells.cached_text(std::move(text));
    }
    default: return ok_status();
  }
}

}  // namespace

Result<SheetRange> BiffWorkbook::read_range(std::size_t index) const {
  if (index >= sheets_.size()) return malformed("no such worksheet");
  const BiffSheet& sheet = sheets_[index];
  const Bytes stream(stream_);
  SheetCells cells;
  SheetPrint print;
  const auto read_text = [this](const std::vector<Bytes>& parts, std::uint64_t at) {
    return read_string(parts, at, false);
  };
  std::uint64_t depth = 0;
  std::uint64_t at = sheet.offset;
  while (at < sheet.end) {
    LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> read, read_biff_record(stream, at));
    if (!read) break;
    LQ_ASSIGN_OR_RETURN(const Fragments fragments,
                        collect_continue_fragments(stream, read->record, read->next, nullptr));
    at = fragments.next;
    const BiffRecord& record = read->record;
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
    read_print_record(print, record, biff8_);
    LQ_TRY(read_cell_record(cells, record, fragments, shared_strings_, xf_colors_, read_text));
  }
  SheetRange range = std::move(cells).finish();
  range.print = std::move(print);
  return range;
}

}  // namespace lq::xls
