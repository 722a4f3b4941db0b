/*
 * Reads a binary workbook in two stages. Opening resolves the workbook part's relationships first,
 * because the sheet directory needs them to turn an entry's relationship id into a part name, and
 * then loads the shared strings if the package has them. Reading a sheet later finds it by name,
 * walks its records once and turns value records into display text, taking indexed strings from
 * the table loaded at opening. The walks share one shape: a position and a record count that live
 * in the loop and are handed to read_xlsb_record each time. An error ends the read without a
 * partial result.
 */
#include "ooxml/xlsb/xlsb_workbook.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/byte_cursor.hpp"

namespace lq::xlsb {
namespace {

// Byte caps handed to read_xlsb_part: 16 MiB for the workbook part, 1 MiB for its relationships,
// 32 MiB for the shared strings and 64 MiB for one worksheet.
constexpr std::uint64_t kWorkbookCap = 16777216;
constexpr std::uint64_t kRelationshipsCap = 1048576;
constexpr std::uint64_t kSharedStringsCap = 33554432;
constexpr std::uint64_t kWorksheetCap = 67108864;
// Equals 32767 * 3: the string reads below pass 32767 as their length limit, and a UTF-16 unit
// takes at most three bytes in UTF-8. The error message repeats the number as text, so both must
// change together.
constexpr std::uint64_t kMaxCellTextBytes = 98301;
constexpr std::uint32_t kNullCount = 0xFFFFFFFF;

// Keeps the message and drops the error's kind, so open() reports its failures as invalid even
// where the inner error was a limit.
std::string reason_of(const ConvertError& error) { return error.message; }

// The sheet directory of the workbook part: name, visibility and the part each entry names.
Result<std::vector<XlsbSheetInfo>> read_sheet_directory(Bytes part, const RelationshipMap& relationships) {
  std::vector<XlsbSheetInfo> sheets;
  std::uint64_t records = 0;
  std::size_t pos = 0;
  for (;;) {
    // The loop ends only because this call moves pos past the record it returns.
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, records));
    // Running out of records counts as the end too, so a directory without its end record still
    // yields the sheets found.
    if (!record || record->type == kSheetDirectoryEnd) return sheets;
    if (record->type != kSheetEntry) continue;
    const Bytes body = record->body;
    // Twelve bytes cover the visibility at offset 0 and the length field of the relationship id at
    // offset 8.
    if (body.size() < 12) return ConvertError::invalid("sheet entry is truncated");
    const std::uint32_t state = load_u32le(body, 0);
    // The values 0 to 2 are exactly the SheetVisibility enumerators, which is what makes the cast
    // further down valid.
    if (state > 2) return ConvertError::invalid("sheet entry has an invalid visibility");
    // An all-ones length marks an absent id. Such an entry names no part and is skipped, not
    // refused.
    if (load_u32le(body, 8) == kNullCount) continue;
    WideString id;
    if (read_wide_string(body, 8, 2048, id) != WideStringFault::None) {
      return ConvertError::invalid("sheet relationship id is malformed");
    }
    WideString name;
    // The name follows the id directly, so the end of the first read is the start of the second.
    if (read_wide_string(body, id.end, 255, name) != WideStringFault::None) {
      return ConvertError::invalid("sheet name is malformed");
    }
    const auto rel = relationships.find(id.text);
    // Refuses an unknown id, a relationship that holds no target, and a target name that fails the
    // part-name check. The message still needs the name, so it is moved out only afterwards.
    if (rel == relationships.end() || !rel->second || !is_safe_part_name(*rel->second)) {
      return ConvertError::invalid("sheet '" + name.text + "' has no internal part");
    }
    XlsbSheetInfo info;
    info.name = std::move(name.text);
    info.visibility = static_cast<SheetVisibility>(state);
    // Targets are taken as relative to xl/: "worksheets/sheet1.bin" becomes
    // "xl/worksheets/sheet1.bin" and counts as a worksheet, while a part in another folder becomes
    // Other.
    info.part = "xl/" + *rel->second;
    info.type = info.part.starts_with("xl/worksheets/") ? SheetType::Worksheet : SheetType::Other;
    sheets.push_back(std::move(info));
    if (sheets.size() > 1000) return sheets;  // the caller refuses the count by message
  }
}

// Strings are stored in record order, because a cell refers to its string by position. Dropping a
// bad item would shift the later indexes, so a malformed one fails the whole table.
Result<std::vector<std::string>> read_shared_strings(Bytes part) {
  std::vector<std::string> strings;
  std::uint64_t records = 0;
  std::size_t pos = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const auto record, read_xlsb_record(part, pos, records));
    if (!record) return strings;
    if (record->type == kSharedStringsBegin && record->body.size() >= 8) {
      // The declared count is only a hint for the allocation. It is capped at a million, so a file
      // that claims four billion strings does not get memory for them up front.
      strings.reserve(std::min<std::size_t>(load_u32le(record->body, 4), 1000000));
    } else if (record->type == kStringItem) {
      WideString item;
      if (read_wide_string(record->body, 1, 32767, item) != WideStringFault::None) {
        return ConvertError::invalid("shared string is malformed");
      }
      strings.push_back(std::move(item.text));
    }
  }
}

// The body must hold at least at + 8 bytes; the caller checks that first.
double f64_at(Bytes body, std::uint64_t at) { return std::bit_cast<double>(load_u64le(body, at)); }

// The typed value of one cell record, or a reason text.
Result<xls::CellValue> cell_record_value(std::uint16_t type, Bytes body, const std::vector<std::string>& shared) {
  xls::CellValue value;
  // The value starts at offset 8. A case that finds the body too short breaks out of the switch
  // and ends in the shared "truncated" error, so a new case needs its own length check.
  const auto need = [&](std::size_t n) { return body.size() >= n; };
  switch (type) {
    case kCellRk:
      if (!need(12)) break;
      return xls::rk_value(load_u32le(body, 8));
    case kCellError:
    case kFormulaError:
      if (!need(9)) break;
      value.kind = xls::CellKind::Error;
      value.error = body[8];
      return value;
    case kCellBool:
    case kFormulaBool:
      if (!need(9)) break;
      value.kind = xls::CellKind::Boolean;
      value.boolean = body[8] != 0;
      return value;
    case kCellReal:
    case kFormulaNumber:
      if (!need(16)) break;
      value.kind = xls::CellKind::Number;
      value.number = f64_at(body, 8);
      return value;
    case kCellInlineString:
    case kFormulaString: {
      WideString text;
      if (read_wide_string(body, 8, 32767, text) != WideStringFault::None) {
        return ConvertError::invalid("inline string is malformed");
      }
      value.kind = xls::CellKind::Text;
      value.text = std::move(text.text);
      return value;
    }
    case kCellSharedString: {
      if (!need(12)) break;
      const std::uint32_t index = load_u32le(body, 8);
      // Without a shared-string part the table is empty, and then every index is refused here.
      if (index >= shared.size()) return ConvertError::invalid("shared-string index is out of range");
      value.kind = xls::CellKind::Text;
      value.text = shared[index];
      return value;
    }
    default: break;
  }
  return ConvertError::invalid("cell record is truncated");
}

// Relies on the value records being numbered without a gap from kCellRk to kFormulaError. A type
// inside that range with no case in cell_record_value would be reported as truncated.
bool is_value_record(std::uint16_t type) { return type >= kCellRk && type <= kFormulaError; }

}  // namespace

Result<XlsbWorkbook> XlsbWorkbook::open(ZipArchive archive) {
  // The archive moves into the workbook before anything is read, and the reads go through the
  // member, since the parameter has been moved from.
  XlsbWorkbook workbook(std::move(archive));
  const ZipArchive& zip = workbook.archive_;
  auto rels_bytes = read_xlsb_part(zip, "xl/_rels/workbook.bin.rels", kRelationshipsCap);
  if (!rels_bytes.ok()) return ConvertError::invalid(reason_of(rels_bytes.error()));
  const std::string_view rels_text(reinterpret_cast<const char*>(rels_bytes->data()), rels_bytes->size());
  auto relationships = parse_xlsb_workbook_rels(rels_text);
  if (!relationships.ok()) return ConvertError::invalid(reason_of(relationships.error()));
  auto book = read_xlsb_part(zip, "xl/workbook.bin", kWorkbookCap);
  if (!book.ok()) return ConvertError::invalid(reason_of(book.error()));
  auto sheets = read_sheet_directory(*book, *relationships);
  if (!sheets.ok()) return ConvertError::invalid(reason_of(sheets.error()));
  workbook.sheets_ = std::move(sheets).value();
  // The part is optional. When it is absent the table stays empty, and only cells that refer to it
  // fail.
  if (zip.find("xl/sharedStrings.bin")) {
    auto strings_part = read_xlsb_part(zip, "xl/sharedStrings.bin", kSharedStringsCap);
    if (!strings_part.ok()) return ConvertError::invalid(reason_of(strings_part.error()));
    auto strings = read_shared_strings(*strings_part);
    if (!strings.ok()) return ConvertError::invalid(reason_of(strings.error()));
    workbook.shared_strings_ = std::move(strings).value();
  }
  return workbook;
}

// Visibility is not tested, so hidden worksheets are listed too.
std::vector<std::string> collect_worksheet_names(const std::vector<XlsbSheetInfo>& sheets) {
  std::vector<std::string> names;
  for (const XlsbSheetInfo& sheet : sheets) {
    if (sheet.type == SheetType::Worksheet) names.push_back(sheet.name);
  }
  return names;
}

ConvertError malformed_xlsb_worksheet_error(std::string_view sheet) {
  return ConvertError::invalid("XLSB worksheet '" + std::string(sheet) + "' contains a malformed binary record");
}

Result<XlsbSheetCells> read_xlsb_sheet_cells(const XlsbWorkbook& workbook, std::string_view sheet) {
  const std::string name(sheet);
  const XlsbSheetInfo* info = nullptr;
  for (const XlsbSheetInfo& candidate : workbook.sheets()) {
    // The first worksheet with the name wins; a sheet of another type with the same name is passed
    // over.
    if (candidate.name == sheet && candidate.type == SheetType::Worksheet) {
      info = &candidate;
      break;
    }
  }
  if (info == nullptr) return ConvertError::invalid("cannot read XLSB worksheet '" + name + "': no such worksheet");
  auto part = read_xlsb_part(workbook.archive(), info->part, kWorksheetCap);
  if (!part.ok()) return ConvertError::invalid("cannot read XLSB worksheet '" + name + "': " + part.error().message);
  const Bytes bytes = *part;

  // The used range: the sheet's dimension record, which precedes the cell data.
  XlsbSheetCells result;
  bool have_range = false;
  std::uint64_t records = 0;
  std::size_t pos = 0;
  // Cell records carry only a column. Their row is that of the last row header, or 0 before the
  // first one.
  std::uint32_t row = 0;
  bool reserved = false;
  for (;;) {
    auto record = read_xlsb_record(bytes, pos, records);
    if (!record.ok()) return ConvertError::invalid("invalid XLSB cell: " + record.error().message);
    if (!*record || (*record)->type == kSheetDataEnd) break;
    const std::uint16_t type = (*record)->type;
    const Bytes body = (*record)->body;
    // Only the first dimension record of at least 16 bytes counts. A shorter one is passed over,
    // and the missing range is then reported at the first cell or after the walk.
    if (type == kWorksheetDimension && !have_range && body.size() >= 16) {
      UsedRange& r = result.range;
      r.first_row = load_u32le(body, 0);
      r.last_row = load_u32le(body, 4);
      r.first_col = load_u32le(body, 8);
      r.last_col = load_u32le(body, 12);
      // Both ends are inclusive. The order is checked before the subtractions below, which would
      // wrap around if last were less than first.
      if (r.last_col > kMaxColumn || r.last_col < r.first_col || r.last_row > kMaxRow || r.last_row < r.first_row) {
        return ConvertError::invalid("XLSB worksheet '" + name + "' has invalid used-range bounds");
      }
      // Widened to 64 bits before multiplying, so the product does not wrap. Rows 0 to 9 and
      // columns 0 to 3 give 10 * 4 = 40 cells.
      const std::uint64_t span = (static_cast<std::uint64_t>(r.last_row - r.first_row) + 1) *
                                 (static_cast<std::uint64_t>(r.last_col - r.first_col) + 1);
      if (span > kMaxSheetCells) {
        return ConvertError::limit("XLSB worksheet '" + name + "' spans " + std::to_string(span) +
                                   " cells; maximum is 500000");
      }
      // A large range may be mostly empty, so the reservation stops at 16384 cells and the vector
      // grows from there.
      result.cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(span, 16384)));
      have_range = true;
      reserved = true;
    } else if (type == kRowHeader) {
      if (body.size() < 4) return ConvertError::invalid("invalid XLSB cell: row header is truncated");
      row = load_u32le(body, 0);
    } else if (is_value_record(type)) {
      if (!reserved) return ConvertError::invalid("XLSB worksheet '" + name + "' has invalid used-range bounds");
      // Nine bytes is the shortest value record, with one byte at offset 8; longer kinds are
      // checked in cell_record_value.
      if (body.size() < 9) return ConvertError::invalid("invalid XLSB cell: cell record is truncated");
      const std::uint32_t col = load_u32le(body, 0);
      auto value = cell_record_value(type, body, workbook.shared_strings());
      if (!value.ok()) return ConvertError::invalid("invalid XLSB cell: " + value.error().message);
      const UsedRange& r = result.range;
      if (row < r.first_row || row > r.last_row || col < r.first_col || col > r.last_col) {
        return ConvertError::invalid("XLSB worksheet '" + name + "' has a cell outside its declared used range");
      }
      // The span limit does not cover this case: a file can repeat the same position, so the
      // records themselves are counted as well.
      if (result.cells.size() == kMaxSheetCells) {
        return ConvertError::limit("XLSB worksheet '" + name + "' contains more than 500000 cells");
      }
      std::string text = xls::cell_value_text(*value);
      if (text.size() > kMaxCellTextBytes) {
        return ConvertError::limit("XLSB worksheet '" + name + "' contains a cell larger than 98301 expanded bytes");
      }
      result.text_bytes += text.size();
      if (result.text_bytes > kTextBudget) {
        return ConvertError::limit("XLSB worksheet '" + name + "' text exceeds 134217728 bytes");
      }
      result.cells.push_back(XlsbCell{std::move(text), row, col});
    }
  }
  // A sheet without cells still has to declare its range.
  if (!have_range) return ConvertError::invalid("XLSB worksheet '" + name + "' has invalid used-range bounds");
  return result;
}

}  // namespace lq::xlsb
