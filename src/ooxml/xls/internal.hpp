// Private declarations of the legacy Excel (BIFF5/BIFF8) family: the bounded BIFF record
// reader and its CONTINUE fragments, the structural preflight of a workbook stream, the
// workbook cell reader and the cell texts of the grid pages.
//
// Every reader here works on a byte span it does not own and checks each length taken from
// the input before it reads or allocates; nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "ooxml/xls/sheet_stamp.hpp"

namespace lq::xlsx {
struct XlsxStyles;
}

namespace lq::xls {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------------------------------
// Records (biff_records.cpp)

inline constexpr std::uint16_t kRecEof = 0x000A;
inline constexpr std::uint16_t kRecBoundSheet = 0x0085;
inline constexpr std::uint16_t kRecSst = 0x00FC;
inline constexpr std::uint16_t kRecBof = 0x0809;
inline constexpr std::uint16_t kRecFormula = 0x0006;
inline constexpr std::uint16_t kRecRString = 0x00D6;
inline constexpr std::uint16_t kRecLabel = 0x0204;
inline constexpr std::uint16_t kRecString = 0x0207;
inline constexpr std::uint16_t kRecLabelSst = 0x00FD;
inline constexpr std::uint16_t kRecNumber = 0x0203;
inline constexpr std::uint16_t kRecBoolErr = 0x0205;
inline constexpr std::uint16_t kRecRk = 0x027E;
inline constexpr std::uint16_t kRecMulRk = 0x00BD;
inline constexpr std::uint16_t kRecMergedCells = 0x00E5;
inline constexpr std::uint16_t kRecDimensions = 0x0200;
inline constexpr std::uint16_t kRecContinue = 0x003C;
inline constexpr std::uint16_t kRecCodePage = 0x0042;
inline constexpr std::uint16_t kRecFilePass = 0x002F;
inline constexpr std::uint16_t kRecFormat = 0x041E;
inline constexpr std::uint16_t kRecXf = 0x00E0;
inline constexpr std::uint16_t kRecDateMode = 0x0022;
inline constexpr std::uint16_t kRecName = 0x0018;
inline constexpr std::uint16_t kRecBlank = 0x0201;
inline constexpr std::uint16_t kRecMulBlank = 0x00BE;
inline constexpr std::uint16_t kRecFont = 0x0031;
inline constexpr std::uint16_t kRecPalette = 0x0092;
inline constexpr std::uint16_t kRecCountry = 0x008C;
inline constexpr std::uint16_t kRecColInfo = 0x007D;
inline constexpr std::uint16_t kRecDefColWidth = 0x0055;
inline constexpr std::uint16_t kRecStandardWidth = 0x0099;
inline constexpr std::uint16_t kRecRow = 0x0208;
inline constexpr std::uint16_t kRecDefaultRowHeight = 0x0225;
inline constexpr std::uint16_t kRecSetup = 0x00A1;
inline constexpr std::uint16_t kRecLeftMargin = 0x0026;
inline constexpr std::uint16_t kRecRightMargin = 0x0027;
inline constexpr std::uint16_t kRecTopMargin = 0x0028;
inline constexpr std::uint16_t kRecBottomMargin = 0x0029;
inline constexpr std::uint16_t kRecPrintGridlines = 0x002B;
inline constexpr std::uint16_t kRecHCenter = 0x0083;
inline constexpr std::uint16_t kRecVCenter = 0x0084;
inline constexpr std::uint16_t kRecWsBool = 0x0081;
inline constexpr std::uint16_t kRecHPageBreaks = 0x001B;
inline constexpr std::uint16_t kRecVPageBreaks = 0x001A;

// A record body may hold at most this many bytes; longer ones continue in CONTINUE records.
inline constexpr std::uint64_t kMaxRecordBody = 8224;

struct BiffRecord {
  std::uint16_t type = 0;
  Bytes body;
};

struct RecordAt {
  BiffRecord record;
  std::uint64_t next = 0;  // offset after the record: offset + 4 + body length
};

// The record at `offset`; nothing when the offset is the stream's end. InvalidInput
// "truncated Excel BIFF record header" (fewer than 4 bytes left, or an offset past the
// end), "Excel BIFF record extends beyond the stream"; LimitExceeded "Excel BIFF record
// length {length} exceeds 8224 bytes".
Result<std::optional<RecordAt>> read_biff_record(Bytes stream, std::uint64_t offset);

// A record's own body followed by the bodies of the CONTINUE records right after it.
struct Fragments {
  std::vector<Bytes> parts;
  std::uint64_t continuation_bytes = 0;
  std::uint64_t next = 0;       // offset after the last CONTINUE (or after the record)
  std::uint64_t continues = 0;  // how many CONTINUE records were read
};

// A count of records read, refused one record past its limit with LimitExceeded
// "Excel workbook exceeds {limit} BIFF records". Saturates instead of wrapping.
struct RecordCounter {
  std::uint64_t count = 0;
  std::uint64_t limit = 0;
  Status bump();
};

// Reads the CONTINUE records that follow a record ending at `next` (none after an EOF),
// counting each in `counter` when one is given; errors as read_biff_record. The fragments refer to the
// stream and copy nothing.
Result<Fragments> collect_continue_fragments(Bytes stream, const BiffRecord& record, std::uint64_t next,
                                             RecordCounter* counter);

// A reading position over a record's fragments with the rules of BIFF8 strings: character
// data that crosses into the next fragment starts there with a new option byte, any other
// data continues at the next fragment's first byte.
class FragmentCursor {
 public:
  explicit FragmentCursor(const std::vector<Bytes>& parts, std::size_t start_offset = 0)
      : parts_(parts), offset_(start_offset) {}

  // Moves to the next fragment when the current one is used up and another follows.
  void step_over_fragment_end();
  // Bytes left in the current fragment.
  std::uint64_t left_here() const;
  // n bytes that lie in the current fragment (nothing when they do not).
  std::optional<Bytes> take_here(std::uint64_t n);

  enum class CharsOutcome { Ok, MissingContinuation, EmptyContinuation };
  // `count` characters, 1 byte each when the option byte's bit 0 is clear and 2 when set;
  // each piece is handed to `sink(bytes, wide)` when a sink is given.
  template <class Sink>
  CharsOutcome chars(std::uint64_t count, std::uint8_t options, Sink&& sink);
  // Skips n bytes across fragment ends (no option byte); false when the fragments run out.
  bool skip(std::uint64_t n);

 private:
  const std::vector<Bytes>& parts_;
  std::size_t part_ = 0;
  std::uint64_t offset_ = 0;
};

template <class Sink>
FragmentCursor::CharsOutcome FragmentCursor::chars(std::uint64_t count, std::uint8_t options, Sink&& sink) {
  bool wide = (options & 0x01) != 0;
  while (true) {
    const std::uint64_t width = wide ? 2 : 1;
    const std::uint64_t fits = std::min(count, left_here() / width);
    if (fits > 0) {
      sink(parts_[part_].subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(fits * width)), wide);
      offset_ += fits * width;
      count -= fits;
    }
    if (count == 0) return CharsOutcome::Ok;
    // A character never straddles two fragments: what is left here is padding.
    if (part_ + 1 >= parts_.size()) return CharsOutcome::MissingContinuation;
    ++part_;
    offset_ = 0;
    if (parts_[part_].empty()) return CharsOutcome::EmptyContinuation;
    wide = (parts_[part_][0] & 0x01) != 0;
    offset_ = 1;
  }
}

// One pass over an SST record's fragments. For every declared string it calls
// `visitor.string_start(char_count)` (which may refuse), hands the character data to
// `visitor.chars(bytes, wide)` and then calls `visitor.string_end()`. Errors: InvalidInput
// "truncated Excel shared string header", "truncated Excel shared string continuation",
// "truncated Excel shared string payload", or the visitor's own.
class SharedStringVisitor {
 public:
  virtual ~SharedStringVisitor() = default;
  virtual Status begin(std::uint32_t unique_count) = 0;
  virtual Status string_start(std::uint16_t char_count) = 0;
  virtual void chars(Bytes bytes, bool wide) = 0;
  virtual void string_end() = 0;
};
Status walk_shared_strings(const std::vector<Bytes>& fragments, SharedStringVisitor& visitor);

// ---------------------------------------------------------------------------------------
// Preflight (biff_preflight.cpp)

// Walks the workbook globals and then each worksheet once and refuses a stream that is
// structurally broken or exceeds the budgets on records, sheets, shared strings, cells,
// merged ranges and text (the messages sit beside the constants in biff_preflight.cpp).
Status parse_biff_workbook(Bytes stream);

// ---------------------------------------------------------------------------------------
// Cell reader (biff_workbook.cpp, biff_sheet.cpp)
//
// Its results separate two kinds of failure: Unsupported carries the reason why a readable
// workbook is refused (an unknown BIFF version, an encrypted workbook, no container it
// knows), InvalidInput a malformed record it met while decoding.

// UTF-16 code units, fed piece by piece (a surrogate pair may be split between pieces), as
// UTF-8; unpaired surrogates become U+FFFD.
class Utf16Text {
 public:
  // BIFF8 character data: 1-byte characters are the low half of a UTF-16 unit, 2-byte ones
  // UTF-16LE.
  void append_biff8(Bytes bytes, bool wide);
  void append_unit(std::uint16_t unit);
  // The text so far (a dangling high surrogate written as U+FFFD); the builder is emptied.
  std::string take();

 private:
  std::string out_;
  std::uint16_t high_ = 0;
};

// 8-bit text in a workbook's code page (the CODEPAGE record of a BIFF5 workbook), as UTF-8.
// One decoder serves one workbook; an unknown code page is read as Windows-1252, and bytes
// it cannot decode become U+FFFD.
class CodepageDecoder {
 public:
  explicit CodepageDecoder(std::uint16_t codepage);
  ~CodepageDecoder();
  CodepageDecoder(const CodepageDecoder&) = delete;
  CodepageDecoder& operator=(const CodepageDecoder&) = delete;

  std::string decode(Bytes bytes) const;

 private:
  void* iconv_ = nullptr;  // an iconv_t, or null for Latin-1
  bool utf16_ = false;     // code page 1200: the bytes are UTF-16LE
};

enum class SheetVisibility : std::uint8_t { Visible, Hidden, VeryHidden };

// A rectangle of cells, zero-based and inclusive.
struct SheetArea {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
};

struct BiffSheet {
  std::string name;
  SheetVisibility visibility = SheetVisibility::Visible;
  std::uint64_t offset = 0;  // stream offset of the sheet's BOF record
  std::uint64_t end = 0;     // offset of the next sheet's BOF, or the stream's end
  // The areas of the sheet's built-in print-area name, in the order written (BIFF8).
  std::vector<SheetArea> print_areas;
};

// The colours an XF gives its cells ("#RRGGBB"; empty: none of their own): the fill of a
// patterned background (its pattern colour, as the XLSX cells take theirs) and the text
// colour of its font.
struct XfColors {
  std::string fill;
  std::string text;
};

// A FONT record: its face, size in points and weight.
struct BiffFont {
  std::string name = "Arial";
  double size = 10;
  bool bold = false;
  bool italic = false;
};

// What an XF says of its cells' place: the horizontal alignment code (0 general, 1 left,
// 2 centre, 3 right, ...), text wrapping, and its font's index among the FONT records.
struct XfPlace {
  std::uint8_t horizontal = 0;
  bool wrap = false;
  std::uint16_t font = 0;
};

// A run of columns of one COLINFO record, zero-based and inclusive; width in 1/256 of a
// character of the default face's digit.
struct ColumnSpan {
  std::uint16_t first = 0, last = 0;
  std::uint16_t width = 0;
  bool hidden = false;
};

// How a sheet prints, as its records say (all optional: a sheet without them prints at
// the defaults).
struct SheetPrint {
  std::vector<ColumnSpan> columns;                            // at most kMaxColumnSpans
  std::optional<std::uint16_t> default_chars;                 // DEFCOLWIDTH, whole characters
  std::optional<std::uint16_t> standard_width;                // STANDARDWIDTH, 1/256 characters
  std::vector<std::pair<std::uint32_t, double>> row_heights;  // zero-based row, points
  std::vector<std::uint32_t> hidden_rows;
  std::optional<double> default_row_height;  // points
  bool setup = false;                        // a SETUP record whose paper, scale and orientation hold
  std::uint16_t paper = 0, scale = 100, fit_width = 1, fit_height = 1;
  bool landscape = false;
  bool fit_to_page = false;          // WSBOOL
  std::optional<double> margins[4];  // left, right, top, bottom, inches
  bool grid_lines = false, center_horizontally = false, center_vertically = false;
  std::vector<SheetArea> merged;                         // at most kMaxMergedAreas
  std::vector<std::uint32_t> row_breaks, column_breaks;  // first row (column) of a new page
};
inline constexpr std::size_t kMaxColumnSpans = 4096;
inline constexpr std::size_t kMaxRowRecords = 65536;
inline constexpr std::size_t kMaxMergedAreas = 65536;
inline constexpr std::size_t kMaxPageBreaks = 1026;

struct SheetCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  CellValue value;
  std::uint16_t xf = 0;  // the cell's extended format (XF) index
};

// A sheet's used range: the rectangle over its value cells (zero-based, inclusive) and
// the cells, sorted by row and then column, one per position.
struct SheetRange {
  bool empty = true;
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
  std::vector<SheetCell> cells;
  // The blank cells inside the range whose XF gives them a fill (BLANK, MULBLANK), sorted
  // the same way, none where a value cell stands; at most kMaxFilledBlanks are read.
  std::vector<SheetCell> filled_blanks;
  // The sheet's column, row and page records.
  SheetPrint print;
};
inline constexpr std::size_t kMaxFilledBlanks = 500000;

class BiffWorkbook {
 public:
  // Opens the workbook in a whole input file held in memory: the compound file's
  // "Workbook" (BIFF8) or "Book" (BIFF5) stream, read into the workbook.
  static Result<BiffWorkbook> open(Bytes input);
  // Opens a workbook stream itself.
  static Result<BiffWorkbook> open_stream(std::vector<std::uint8_t> stream);

  const std::vector<BiffSheet>& sheets() const { return sheets_; }
  // The workbook's own number-format codes by id (FORMAT records).
  const std::unordered_map<std::uint32_t, std::string>& number_formats() const { return formats_; }
  // The number-format id of an XF index; 0 (General) for an index without an XF record.
  std::uint32_t format_of_xf(std::uint16_t xf) const { return xf < xf_formats_.size() ? xf_formats_[xf] : 0; }
  // The colours of an XF index (FONT, XF and PALETTE records); none for an index without
  // an XF record.
  const XfColors& colors_of_xf(std::uint16_t xf) const {
    static const XfColors kNone;
    return xf < xf_colors_.size() ? xf_colors_[xf] : kNone;
  }
  // How many XF records the workbook holds (at most 65536).
  std::size_t xf_count() const { return xf_formats_.size(); }
  // The FONT records, in the order written (font 4, never written, left out).
  const std::vector<BiffFont>& fonts() const { return fonts_; }
  // The place of an XF index; the defaults for an index without an XF record.
  XfPlace place_of_xf(std::uint16_t xf) const { return xf < xf_places_.size() ? xf_places_[xf] : XfPlace{}; }
  // The country of the system that saved the workbook (COUNTRY, its Windows country code;
  // the workbook's own where the system's is 0); none without the record.
  std::optional<std::uint16_t> country() const { return country_; }
  // Whether dates count from 1904 (DATEMODE).
  bool date1904() const { return date1904_; }
  // The used range of the sheet at `index` of sheets().
  Result<SheetRange> read_range(std::size_t index) const;

 private:
  BiffWorkbook() = default;
  Status read_globals();
  // A BIFF5 string: a length (one byte for sheet names, two elsewhere), then 8-bit
  // characters in the workbook's code page; BIFF8: a two-byte length, an option byte and
  // characters that may continue in the following fragments.
  Result<std::string> read_string(const std::vector<Bytes>& parts, std::uint64_t at, bool short_length) const;

  std::vector<std::uint8_t> stream_;
  bool biff8_ = true;
  std::shared_ptr<CodepageDecoder> codepage_;
  std::vector<BiffSheet> sheets_;
  std::vector<std::string> shared_strings_;
  std::unordered_map<std::uint32_t, std::string> formats_;
  std::vector<std::uint16_t> xf_formats_;
  std::vector<XfColors> xf_colors_;
  std::vector<XfPlace> xf_places_;
  std::vector<BiffFont> fonts_;
  std::optional<std::uint16_t> country_;
  bool date1904_ = false;
};

// The areas of a BIFF8 print-area formula (area and cell references, possibly in a
// union), at most 64; a token it does not know ends the walk. The caller files the areas
// under the NAME record's sheet.
std::vector<SheetArea> print_area_of_formula(Bytes rgce);

// ---------------------------------------------------------------------------------------
// Printed sheets (sheet_print.cpp)

// The sheets of one workbook laid out as they print (their paper, margins, scale, column
// widths, row heights, fonts, fills, alignment and merged ranges), on the pages the XLSX
// sheets are drawn on. The workbook's styles are made once, for all its sheets.
class PrintedSheets {
 public:
  explicit PrintedSheets(const BiffWorkbook& book);
  // The pages a sheet's used range prints on.
  std::uint64_t count_pages(const BiffWorkbook& book, const BiffSheet& sheet, const SheetRange& range) const;
  // Emits them, numbered on from `page_number`; LimitExceeded past `max_pages`.
  Status emit(const BiffWorkbook& book, const BiffSheet& sheet, const SheetRange& range, std::uint64_t max_pages,
              std::uint64_t& page_number, PageSink& sink) const;

 private:
  std::shared_ptr<const xlsx::XlsxStyles> styles_;
};

// ---------------------------------------------------------------------------------------
// Converter (xls_convert.cpp)

// The whole conversion over a legacy Excel file held in memory (read under the converter's
// byte cap by convert_xls).
ConvertResult convert_xls_bytes(Bytes input, const ConvertOptions& options, PageSink& sink);

}  // namespace lq::xls
