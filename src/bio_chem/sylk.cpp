// The "sylk" format: its content sniffer and its converter, which reads the ID, cell, format,
// bounds and end records of a SYLK spreadsheet into a cell grid drawn as table pages.
// Formulas are shown as text beside their values and never evaluated.
//
// Files saved by Windows tools start with a byte-order mark; the converter passes over one,
// as the sniffer does.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/message_quote.hpp"
#include "base/text_lines.hpp"
#include "core/read_input.hpp"
#include "table/table.hpp"

#include "bio_chem/internal.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

// Turns SYLK text into a paged table, and recognises such text from its opening bytes.
// convert_sylk reads the file under a size cap and hands the bytes to convert_sylk_bytes, which
// splits each line into fields, passes them to read_sylk_record and finally lays the grid out as a
// table. The records share one SylkState: its position carries over from record to record, so they
// must be read in file order, and its flags decide which warnings are given. An ID record has to
// come first, and an E record ends the reading.
constexpr std::uint64_t kSylkMaxInput = 67108864;
constexpr std::size_t kSylkMaxLines = 1000000;
constexpr std::size_t kSylkMaxLine = 1048576;
constexpr std::size_t kSylkMaxText = 65536;
constexpr std::uint64_t kSylkMaxRows = 50000;
constexpr std::uint64_t kSylkMaxColumns = 256;
// A full grid of 50000 rows by 256 columns would be 12800000 cells, so a dense sheet meets this
// bound long before the row bound.
constexpr std::uint64_t kSylkMaxCells = 1000000;

// Splits at semicolons outside quotes and drops the quotes themselves, so C;X2;K"a;b" gives C, X2
// and Ka;b. A quote may open in the middle of a field, as it does after K. The result has at least
// one field, which lets callers use front() unchecked.
Result<std::vector<std::string>> sylk_fields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one quote character; the extra step keeps the
        // second one from closing the field.
        if (i + 1 < line.size() && line[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        fields.back() += c;
      }
    } else if (c == ';') {
      fields.emplace_back();
    } else if (c == '"') {
      quoted = true;
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return ConvertError::invalid("SYLK field quote is unterminated");
  return fields;
}

// Checks the number's form but not its range. store_sylk_cell tests the range, so a record that
// just moves the position may name a place outside the table.
Result<std::uint64_t> sylk_coordinate(std::string_view text, char axis) {
  if (const std::optional<std::uint64_t> value = bio_chem::parse_record_unsigned(text)) return *value;
  return ConvertError::invalid(std::string("SYLK ") + axis + " coordinate " + quoted_for_message(text, NulQuote::Hex) +
                               " is invalid");
}

// The first word alone is enough, so a value with its formula appended, such as "12 [formula:
// A+B]", still counts as numeric.
bool is_numeric_cell(std::string_view text) {
  if (bio_chem::parse_record_float(text)) return true;
  const std::vector<std::string_view> tokens = bio_chem::split_ascii_white_space(text);
  return !tokens.empty() && bio_chem::parse_record_float(tokens.front()).has_value();
}

struct SylkState {
  std::vector<std::vector<std::string>> grid;
  std::set<std::uint64_t> numeric_columns;
  // The current position, counted from 1. A record that gives just X keeps the Y of an earlier
  // record, and the reverse.
  std::uint64_t x = 1;
  std::uint64_t y = 1;
  // Counts stores, not distinct places: writing the same cell twice adds two.
  std::uint64_t cells = 0;
  std::uint64_t max_column = 0;
  bool id_seen = false;
  bool formula = false;
  bool formatting = false;
  bool metadata = false;
  bool end = false;
};

// Writes at the current position, growing the grid as needed: for x=3, y=2 the grid gets at least
// two rows and the second at least three cells, with gaps left empty. Rows may differ in length. A
// later value for the same place replaces the earlier one.
Status store_sylk_cell(SylkState& state, std::string text) {
  // Must come before the subtractions below, since a coordinate of 0 would wrap round to a huge
  // index.
  if (state.y < 1 || state.y > kSylkMaxRows || state.x < 1 || state.x > kSylkMaxColumns)
    return ConvertError::limit("SYLK cell coordinate (" + std::to_string(state.x) + "," + std::to_string(state.y) +
                               ") exceeds table limits");
  if (state.cells >= kSylkMaxCells)
    return ConvertError::limit("SYLK exceeds " + std::to_string(kSylkMaxCells) + " cells");
  ++state.cells;
  const auto row = static_cast<std::size_t>(state.y - 1);
  const auto column = static_cast<std::size_t>(state.x - 1);
  if (state.grid.size() <= row) state.grid.resize(row + 1);
  std::vector<std::string>& cells = state.grid[row];
  if (cells.size() <= column) cells.resize(column + 1);
  // One numeric cell marks the whole column, and overwriting that cell later does not unmark it.
  if (is_numeric_cell(text)) state.numeric_columns.insert(state.x);
  cells[column] = std::move(text);
  state.max_column = std::max(state.max_column, state.x);
  return ok_status();
}

// Applies one record to the state. Fields are gathered first and acted on afterwards, so X, Y, K
// and E may stand in any order, and a repeated field takes its last value.
Status read_sylk_record(const std::vector<std::string>& fields, SylkState& state) {
  const std::string& type = fields.front();
  if (type == "C" || type == "F") {
    std::optional<std::uint64_t> x;
    std::optional<std::uint64_t> y;
    std::optional<std::string_view> value;
    std::optional<std::string_view> formula;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const std::string_view field = fields[i];
      // Two semicolons in a row give an empty field, on which front() would be undefined.
      if (field.empty()) continue;
      const std::string_view rest = field.substr(1);
      switch (field.front()) {
        case 'X': {
          LQ_ASSIGN_OR_RETURN(x, sylk_coordinate(rest, 'X'));
          break;
        }
        case 'Y': {
          LQ_ASSIGN_OR_RETURN(y, sylk_coordinate(rest, 'Y'));
          break;
        }
        case 'K':
          if (rest.size() > kSylkMaxText)
            return ConvertError::limit("SYLK cell value exceeds " + std::to_string(kSylkMaxText) + " bytes");
          value = rest;
          break;
        case 'E':
          if (rest.size() > kSylkMaxText)
            return ConvertError::limit("SYLK formula exceeds " + std::to_string(kSylkMaxText) + " bytes");
          formula = rest;
          break;
        default: break;
      }
    }
    if (x) state.x = *x;
    if (y) state.y = *y;
    // A format record stores nothing, but its X and Y have already moved the position that the
    // next cell record may rely on.
    if (type == "F") {
      state.formatting = true;
      return ok_status();
    }
    if (formula) state.formula = true;
    // A cell record without value or formula just moves the position. A bare K does count as a
    // value and stores an empty cell.
    if (!value && !formula) return ok_status();
    std::string text;
    if (value && formula) {
      text = std::string(*value) + " [formula: " + std::string(*formula) + "]";
    } else if (formula) {
      text = "[formula: " + std::string(*formula) + "]";
    } else {
      text = std::string(*value);
    }
    return store_sylk_cell(state, std::move(text));
  }
  // The bounds are checked for form and then dropped; the grid takes its size from the cells
  // stored.
  if (type == "B") {
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const std::string_view field = fields[i];
      if ((field.starts_with('X') || field.starts_with('Y')) && !bio_chem::parse_record_unsigned(field.substr(1)))
        return ConvertError::invalid("SYLK B bounds are invalid");
    }
    return ok_status();
  }
  if (type == "E") {
    state.end = true;
    return ok_status();
  }
  // Any other record type, including a second ID, is passed over with a warning rather than
  // refused.
  state.metadata = true;
  return ok_status();
}

}  // namespace

// Wants two signs: the first non-blank line starts with ID; and a later line starts with C;. If
// the cell record lies beyond the bytes given, the answer is false.
bool sniff_sylk(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool first_seen = false;
  bool answer = false;
  for_each_line(text, [&](std::string_view line) {
    if (trim(line).empty()) return true;
    if (!first_seen) {
      first_seen = true;
      std::string_view rest = line;
      while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
      return trim(rest).starts_with("ID;");
    }
    answer = skip_unicode_white_space(line).starts_with("C;");
    return !answer;
  });
  return answer;
}

ConvertResult convert_sylk_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text))
    return ConvertError::invalid("SYLK input must be UTF-8/ASCII: " + *fault);
  text = bio_chem::drop_byte_order_mark(text);
  SylkState state;
  TextLines lines(text);
  std::size_t number = 0;
  while (const std::optional<std::string_view> next = lines.next()) {
    // Blank lines count too, so the numbers in messages match the file's own lines.
    if (++number > kSylkMaxLines)
      return ConvertError::limit("SYLK exceeds " + std::to_string(kSylkMaxLines) + " lines");
    std::string_view line = *next;
    if (line.size() > kSylkMaxLine)
      return ConvertError::limit("SYLK line " + std::to_string(number) + " exceeds " + std::to_string(kSylkMaxLine) +
                                 " bytes");
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string> fields, sylk_fields(line));
    if (!state.id_seen) {
      if (fields.front() != "ID") return ConvertError::invalid("SYLK must start with an ID record");
      state.id_seen = true;
      continue;
    }
    LQ_TRY(read_sylk_record(fields, state));
    // Lines after the end record are not read, so nothing there can cause an error.
    if (state.end) break;
  }
  if (!state.id_seen) return ConvertError::invalid("SYLK ID record is missing");
  Warnings warnings;
  if (!state.end) warnings.emplace_back("SYLK end record was missing; input ended after the last record");
  if (state.formula) warnings.emplace_back("SYLK formulas were preserved as inert text and not evaluated");
  if (state.formatting) warnings.emplace_back("SYLK formatting records were ignored; cell values were retained");
  if (state.metadata) warnings.emplace_back("SYLK non-cell metadata records were ignored");
  // Also guards the front() call below: one stored cell means the grid has at least one row.
  if (state.cells == 0) return ConvertError::invalid("SYLK contains no cell values");
  Table table;
  bool header = false;
  // The first row becomes the header if any of its cells has text. If the first cell sits in row
  // 3, the two empty rows above it stay in the table as ordinary rows.
  for (const std::string& cell : state.grid.front()) header = header || !cell.empty();
  if (header) {
    table.header = std::move(state.grid.front());
    table.rows.assign(std::make_move_iterator(state.grid.begin() + 1), std::make_move_iterator(state.grid.end()));
  } else {
    table.rows = std::move(state.grid);
  }
  // Counts from 1 to match numeric_columns, and runs to the widest column stored in any row.
  for (std::uint64_t column = 1; column <= state.max_column; ++column)
    table.alignments.push_back(state.numeric_columns.contains(column) ? ColumnAlignment::Right : ColumnAlignment::Left);
  warnings = dedup_strings_hashed(std::move(warnings));
  FormatNotice notice(sink, std::string("sylk"), std::string("SYLK spreadsheet"), LabelRule::Always,
                      std::string("SYLK cell values rendered as an inert paginated table"), warnings);
  LQ_TRY(paginate_table(std::move(table), "sylk", options, notice));
  return warnings;
}

ConvertResult convert_sylk(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller's limit can lower the format's own cap but not raise it.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kSylkMaxInput), "SYLK input"));
  return convert_sylk_bytes(bytes, options, sink);
}

}  // namespace lq
