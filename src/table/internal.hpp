// Private helpers of the table family: the grid's two-decimal path numbers, the
// delimited-text parser with its limits, and the bounded form of the pipe-table reader
// used by the CSV/TSV converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/error.hpp"
#include "table/table.hpp"

namespace lq::table {

// Decoding, checking and white space come from the shared helpers (text_utf8.hpp).

// ---- numbers -----------------------------------------------------------------------

// Exactly two decimals, no exponent, the exact binary value rounded to nearest with ties
// to even (120.125 -> "120.12", 120.375 -> "120.38"). Non-finite values give "0.00".
void append_fixed2(std::string& out, double value);

// ---- paging ------------------------------------------------------------------------

// The largest piece of a table that one page shows.
inline constexpr std::size_t kRowsPerPage = 100;
inline constexpr std::size_t kColumnsPerPage = 32;

// ---- delimited text ------------------------------------------------------------------

inline constexpr std::uint64_t kMaxTableInputBytes = 67108864;
inline constexpr std::string_view kTableInputLabel = "table input";

inline constexpr std::size_t kMaxFieldBytes = 65536;
inline constexpr std::string_view kFieldTooLong = "delimited table field exceeds 65536 bytes";
inline constexpr std::size_t kMaxRecordBytes = 1048576;
inline constexpr std::string_view kRecordTooLong = "delimited table record exceeds 1048576 bytes";
inline constexpr std::size_t kMaxColumns = 256;
inline constexpr std::string_view kTooManyColumns = "delimited table exceeds 256 columns";
inline constexpr std::uint64_t kMaxRecords = 50000;
inline constexpr std::string_view kTooManyRecords = "delimited table exceeds 50000 records including blank lines";
inline constexpr std::uint64_t kMaxCells = 1000000;
inline constexpr std::string_view kTooManyCells = "delimited table exceeds 1000000 cells";
// Above this size the decoded text is not embedded as the first page's source.
inline constexpr std::size_t kMaxEmbeddedSourceBytes = 8388608;

inline constexpr std::string_view kForbiddenControl = "delimited table contains a forbidden control character U+";
inline constexpr std::string_view kCharAfterQuote = "unexpected character after a closing CSV/TSV quote";
inline constexpr std::string_view kQuoteInField = "a quote may only start at the beginning of a CSV/TSV field";
inline constexpr std::string_view kEndInsideQuotes = "CSV/TSV input ended inside a quoted field";
inline constexpr std::string_view kNoRows = "no rows found in delimited table";

// Below U+0020 except TAB, LF and CR; U+007F to U+009F; U+FFFE and U+FFFF.
bool is_forbidden_char(char32_t c);
// InvalidInput "delimited table contains a forbidden control character U+{code}", the code
// in upper-case hexadecimal with at least four digits.
ConvertError forbidden_char_error(char32_t c);

using Record = std::vector<std::string>;

// Counters of one parse; they live as long as the parse.
struct DelimitedCounters {
  std::uint64_t records_seen = 0;  // every finished record, blank ones included
  std::uint64_t skipped = 0;       // blank records dropped
  std::uint64_t cells = 0;         // fields of all kept records
};

// Appends the UTF-8 bytes of one character (`bytes`, 1 to 4 of them) to the field, or fails
// with "delimited table field exceeds 65536 bytes" when the field would grow beyond that.
Status push_field_char(std::string_view bytes, std::string& field);

// Counts the finished record and keeps or drops it: the 50001st record fails; a blank
// record (an empty line: one empty field and no delimiter or quote) is dropped and counted
// as skipped; otherwise its fields are counted against the cell limit and it is moved into
// `rows`. `record` is left empty.
Status finish_delimited_record(Record& record, bool record_not_blank, DelimitedCounters& counters,
                               std::vector<Record>& rows);

struct DelimitedParse {
  std::vector<Record> rows;
  std::uint64_t skipped = 0;
};

// Parses delimited text (the delimiter is ',' or '\t') into records. The text must be valid
// UTF-8; a leading byte-order mark is skipped. Strict: a quote may only open a field, a
// closing quote must be followed by the delimiter or a line end, "" inside quotes is one
// quote, control characters are refused, and every limit above is enforced.
Result<DelimitedParse> parse_delimited(std::string_view text, char delimiter);

// parse_pipe_table under the delimited limits: every line (split at LF) counts as a record
// against the record-count and record-byte limits, each line's cells against the column and
// field limits, and the cells of every line that yields cells against the cell limit. With
// `keep_source` false the table's source_text stays empty.
Result<Table> parse_pipe_table_bounded(std::string_view text, bool keep_source);

}  // namespace lq::table
