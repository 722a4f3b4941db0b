// The binary workbook's record layer and its structural scanners.
//
// A binary workbook is a ZIP package whose parts are streams of records: a type and a body
// size, each a little-endian base-128 number, then the body. The scanners walk the key parts
// once before any cell is read, refusing malformed or oversized workbooks with a precise
// message and keeping only what bounds the later work: the relationship map, the worksheet
// part names, one size estimate per shared string and three counts per worksheet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "zip/zip_archive.hpp"

namespace lq::xlsb {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint32_t kMaxRecordBytes = 8388608;
inline constexpr std::uint64_t kMaxRecords = 2000000;
inline constexpr std::uint32_t kMaxRow = 1048575;
inline constexpr std::uint32_t kMaxColumn = 16383;
inline constexpr std::uint64_t kMaxSheetCells = 500000;
inline constexpr std::uint64_t kTextBudget = 134217728;

// Record types read here (the binary workbook's own numbering).
enum RecordType : std::uint16_t {
  kRowHeader = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellInlineString = 6,
  kCellSharedString = 7,
  kFormulaString = 8,
  kFormulaNumber = 9,
  kFormulaBool = 10,
  kFormulaError = 11,
  kStringItem = 19,
  kDefinedName = 39,
  kNumberFormat = 44,
  kCellFormat = 47,
  kSheetDirectoryEnd = 144,
  kSheetDataEnd = 146,
  kWorksheetDimension = 148,
  kWorkbookProperties = 153,
  kSheetEntry = 156,
  kSharedStringsBegin = 159,
  kSharedStringsEnd = 160,
  kExternalSheets = 362,
  kNumberFormatsBegin = 615,
  kCellFormatsBegin = 617,
};

struct XlsbRecord {
  std::uint16_t type = 0;
  Bytes body;
};

// Relationship id to internal target, or to nothing for an external target.
using RelationshipMap = std::map<std::string, std::optional<std::string>, std::less<>>;

struct WorksheetPartList {
  std::vector<std::string> parts;  // "xl/" + target, in sheet-directory order
};

struct WorkbookScan {
  WorksheetPartList worksheets;
  std::uint64_t records = 0;
};

struct SharedStringScan {
  std::vector<std::uint64_t> sizes;  // characters x 3 per item, in item order
  std::uint64_t records = 0;
};

struct XlsbSheetScan {
  std::uint64_t cell_records = 0;
  std::uint64_t declared_span = 0;
  std::uint64_t text_estimate = 0;
};

// The part's bytes. Its declared size must be at most `cap` ("XLSB part '{name}' exceeds
// {cap} bytes"), and the bytes read must equal the declared size ("XLSB part '{name}' has an
// invalid expanded size"); the buffer is reserved for at most 8 MiB up front.
Result<std::vector<std::uint8_t>> read_xlsb_part(const ZipArchive& archive, std::string_view name, std::uint64_t cap);

// The record at `pos` (advanced past it), or nothing at the end of the part. `counter`
// counts records across the parts that share it and fails above 2000000.
Result<std::optional<XlsbRecord>> read_xlsb_record(Bytes part, std::size_t& pos, std::uint64_t& counter);

Result<RelationshipMap> parse_xlsb_workbook_rels(std::string_view xml);
Result<WorkbookScan> parse_xlsb_workbook(Bytes part, const RelationshipMap& relationships);
Result<SharedStringScan> scan_xlsb_shared_strings(Bytes part);
Result<XlsbSheetScan> scan_xlsb_worksheet(Bytes part, std::uint64_t& counter,
                                          const std::vector<std::uint64_t>& shared_string_sizes);
Result<std::uint64_t> scan_xlsb_styles(Bytes part, std::uint64_t& counter);

// A wide string of the format (a u32 character count, then UTF-16LE units) at `offset` of a
// body, decoded strictly: nothing when it does not lie inside the body or is not UTF-16.
struct WideString {
  std::string text;
  std::uint64_t end = 0;  // body offset just past the characters
};
enum class WideStringFault : std::uint8_t { None, Truncated, NotUtf16 };
WideStringFault read_wide_string(Bytes body, std::uint64_t offset, std::uint64_t max_chars, WideString& out);
// UTF-16LE code units to UTF-8; false on an unpaired surrogate.
bool utf16le_to_utf8(Bytes units, std::string& out);

// Whether a part name (or relationship target) stays inside the package: it does not begin
// with '/', holds no '\' and no ".." component.
bool is_safe_part_name(std::string_view name);

}  // namespace lq::xlsb
