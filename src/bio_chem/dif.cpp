// The "dif" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/message_quote.hpp"
#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "sniff/sniff_lines.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

}  // namespace

// Both keywords must be in upper case here, while read_header also takes DATA in other cases. A
// head that ends before DATA answers no.
bool sniff_dif(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  // The first non-empty line must be TABLE; DATA must then come within 16 non-empty lines.
  bool table = false;
  // Counts the non-empty lines after TABLE that are not DATA.
  int after_table = 0;
  bool found = false;
  bool refused = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    if (!table) {
      if (t != "TABLE") {
        refused = true;
        return false;
      }
      table = true;
      return true;
    }
    if (t == "DATA") {
      found = true;
      return false;
    }
    // The walk stops at the sixteenth line that is not DATA, so DATA may be the sixteenth line
    // after TABLE but not the seventeenth.
    return ++after_table < 16;
  });
  return !refused && found;
}

namespace dif_reader {
namespace {

constexpr std::uint64_t kDifInputCap = 67108864;
constexpr std::size_t kMaxDifLines = 1000000;
// The same figure as the column limit below: this one bounds the count declared in the header, the
// other the cells actually read into a tuple.
constexpr std::uint64_t kMaxDifVectors = 256;
constexpr std::uint64_t kMaxDifTuples = 50000;
constexpr std::size_t kMaxDifColumns = 256;
constexpr std::size_t kMaxDifCells = 1000000;
constexpr std::size_t kMaxDifTextBytes = 65536;

// One item of the format, written on two lines: "0,42" followed by a string line gives type 0,
// number 42 and that string as text.
struct DifPair {
  std::int32_t type = 0;
  double number = 0;
  std::string text;
};

std::string dif_message(std::string_view label, std::string_view what) {
  return "DIF " + std::string(label) + " " + std::string(what);
}

// White space outside the quotes is dropped and inside them kept. Text without an opening quote is
// accepted as it stands, trimmed.
Result<std::string> unquote_dif_string(std::string_view line, std::string_view label) {
  const std::string_view t = trim_unicode_white_space(line);
  std::string out;
  if (t.starts_with('"')) {
    // The size test catches a line that is a single quote mark, which both starts and ends with
    // one.
    if (t.size() < 2 || !t.ends_with('"'))
      return ConvertError::invalid(dif_message(label, "string quote is unterminated"));
    const std::string_view inner = t.substr(1, t.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      // Skips the second quote of a doubled pair, so a""b becomes a"b; a quote standing alone
      // inside the text is kept.
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
  } else {
    out = std::string(t);
  }
  if (out.size() > kMaxDifTextBytes)
    return ConvertError::limit(dif_message(label, "string exceeds " + std::to_string(kMaxDifTextBytes) + " bytes"));
  return out;
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The sign is already gone, so a second plus, as in "-+5", is refused here.
  if (text.empty() || text.front() == '+') return std::nullopt;
  const auto magnitude = bio_chem::parse_record_unsigned(text);
  // The negative side reaches one further: -2147483648 fits, 2147483648 does not. The negation
  // below is done in 64 bits, where both magnitudes fit.
  if (!magnitude || *magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*magnitude)
                                            : static_cast<std::int64_t>(*magnitude));
}

// On success index stands just after the string line, ready for the next pair. Blank lines are
// skipped before the first line only; the line after it is taken as the string even when blank,
// which gives an empty text.
Result<DifPair> read_dif_pair(const std::vector<std::string_view>& lines, std::size_t& index, std::string_view label) {
  while (index < lines.size() && trim_unicode_white_space(lines[index]).empty()) ++index;
  if (index >= lines.size()) return ConvertError::invalid(dif_message(label, "pair is missing"));
  const std::string_view line = lines[index++];
  // The first comma divides the line, and everything after it must parse as one number.
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos)
    return ConvertError::invalid(dif_message(label, "pair " + quoted_for_message(line, NulQuote::Hex) + " is invalid"));
  DifPair pair;
  const auto type = parse_i32(trim_unicode_white_space(line.substr(0, comma)));
  if (!type) return ConvertError::invalid(dif_message(label, "type is invalid"));
  pair.type = *type;
  const auto number = bio_chem::parse_record_float(trim_unicode_white_space(line.substr(comma + 1)));
  if (!number) return ConvertError::invalid(dif_message(label, "numeric value is invalid"));
  // Later steps rely on a finite number: header_count converts it to an integer and number_cell
  // prints it.
  if (!bio_chem::is_finite_value(*number)) return ConvertError::invalid(dif_message(label, "value is non-finite"));
  pair.number = *number;
  if (index >= lines.size()) return ConvertError::invalid(dif_message(label, "string is missing"));
  LQ_ASSIGN_OR_RETURN(pair.text, unquote_dif_string(lines[index++], label));
  return pair;
}

// State of the data section. open holds the tuple being filled and is empty before the first BOT;
// cells counts over all tuples, and a column stays in numeric_columns once a numeric value has
// landed in it.
struct DifReading {
  std::vector<std::vector<std::string>> tuples;
  std::optional<std::vector<std::string>> open;
  std::size_t cells = 0;
  std::set<std::size_t> numeric_columns;
};

Status push_dif_cell(DifReading& reading, std::string cell, bool numeric) {
  if (cell.size() > kMaxDifTextBytes)
    return ConvertError::limit("DIF cell value exceeds " + std::to_string(kMaxDifTextBytes) + " bytes");
  if (!reading.open) return ConvertError::invalid("DIF data value appears before BOT");
  if (reading.open->size() >= kMaxDifColumns)
    return ConvertError::limit("DIF exceeds " + std::to_string(kMaxDifColumns) + " columns");
  if (reading.cells >= kMaxDifCells)
    return ConvertError::limit("DIF exceeds " + std::to_string(kMaxDifCells) + " cells");
  ++reading.cells;
  // Must run before the push: the current size is the index the new cell is about to get.
  if (numeric) reading.numeric_columns.insert(reading.open->size());
  reading.open->push_back(std::move(cell));
  return ok_status();
}

// A column with at least one numeric cell is aligned right as a whole, text cells included.
std::vector<ColumnAlignment> dif_column_alignments(const std::set<std::size_t>& numeric, std::size_t columns) {
  std::vector<ColumnAlignment> out(columns, ColumnAlignment::Left);
  for (const std::size_t column : numeric)
    if (column < columns) out[column] = ColumnAlignment::Right;
  return out;
}

// The string beside the number decides what is shown: NA and ERROR replace the number, TRUE and
// FALSE become lower case, and with other strings the number itself is printed.
std::string number_cell(const DifPair& pair) {
  for (const std::string_view word : {"NA", "ERROR"})
    if (pair.text == word) return pair.text;
  if (pair.text == "TRUE") return "true";
  if (pair.text == "FALSE") return "false";
  return format_shortest_decimal(pair.number);
}

// The counts are optional so that a missing record can be told from a declared count of 0.
struct DifHeader {
  bool table = false;
  std::optional<std::uint64_t> vectors;
  std::optional<std::uint64_t> tuples;
  bool nonstandard = false;
};

// Accepts whole numbers from 0 to limit: for vectors 256 passes, 257 exceeds the limit and 2.5 is
// invalid. The range is tested before the cast, because converting a double that does not fit the
// integer type is undefined.
Result<std::uint64_t> header_count(const DifPair& pair, std::string_view name, std::uint64_t limit) {
  if (pair.number < 0 || pair.number != std::floor(pair.number))
    return ConvertError::invalid("DIF " + std::string(name) + " count is invalid");
  if (pair.number > static_cast<double>(limit))
    return ConvertError::limit("DIF " + std::string(name) + " count exceeds configured limit");
  return static_cast<std::uint64_t>(pair.number);
}

// Reads keyword and pair in turn until DATA and leaves index on the line after it. When a keyword
// is repeated, the last count holds.
Result<DifHeader> read_header(const std::vector<std::string_view>& lines, std::size_t& index) {
  DifHeader header;
  while (index < lines.size()) {
    const std::string_view keyword = trim_unicode_white_space(lines[index]);
    if (equals_ascii_ci(keyword, "DATA")) break;
    for (const char c : keyword) {
      if (!(c >= 'A' && c <= 'Z') && c != '_')
        return ConvertError::invalid("DIF header keyword " + quoted_for_message(keyword, NulQuote::Hex) +
                                     " is invalid");
    }
    ++index;
    LQ_ASSIGN_OR_RETURN(const DifPair pair, read_dif_pair(lines, index, "header"));
    if (keyword == "VECTORS") {
      LQ_ASSIGN_OR_RETURN(header.vectors, header_count(pair, "vectors", kMaxDifVectors));
    } else if (keyword == "TUPLES") {
      LQ_ASSIGN_OR_RETURN(header.tuples, header_count(pair, "tuples", kMaxDifTuples));
    } else if (keyword == "TABLE") {
      header.table = true;
    } else {
      // Other well-formed keywords are accepted with their pair, which is read and dropped, and
      // lead to one warning.
      header.nonstandard = true;
    }
  }
  if (!header.table || !header.vectors || !header.tuples)
    return ConvertError::invalid("DIF header must contain TABLE, VECTORS, TUPLES, and DATA");
  // If the lines ran out before DATA, index now lies past the end, and the read of the DATA
  // preamble reports the missing pair.
  ++index;  // the DATA keyword line
  return header;
}

// Does nothing when no tuple is open, as at the first BOT. The reset is needed because an optional
// still holds a value after its content is moved out, and the tuple would be stored a second time.
Status close_tuple(DifReading& reading) {
  if (reading.open) reading.tuples.push_back(std::move(*reading.open));
  reading.open.reset();
  return ok_status();
}

// The data section; true when it ended at EOD.
Result<bool> read_data(const std::vector<std::string_view>& lines, std::size_t& index, DifReading& reading,
                       bool& nonstandard) {
  // Tuples have no end mark of their own: the next BOT, EOD or the end of the lines closes the
  // open one.
  while (index < lines.size()) {
    LQ_ASSIGN_OR_RETURN(DifPair pair, read_dif_pair(lines, index, "data value"));
    switch (pair.type) {
      case -1:
        if (pair.text == "BOT") {
          LQ_TRY(close_tuple(reading));
          // Tested after the previous tuple is stored and before a new one opens, so 50000 tuples
          // pass and the next BOT is refused.
          if (reading.tuples.size() >= kMaxDifTuples)
            return ConvertError::limit("DIF exceeds " + std::to_string(kMaxDifTuples) + " rows");
          reading.open.emplace();
        } else if (pair.text == "EOD") {
          LQ_TRY(close_tuple(reading));
          // Lines after EOD are not read.
          return true;
        } else {
          nonstandard = true;
        }
        break;
      // The column is marked numeric even when the cell shows a word such as NA.
      case 0: LQ_TRY(push_dif_cell(reading, number_cell(pair), true)); break;
      case 1: LQ_TRY(push_dif_cell(reading, std::move(pair.text), false)); break;
      default: return ConvertError::unsupported("DIF value type " + std::to_string(pair.type) + " is unsupported");
    }
  }
  // Keeps the last tuple when EOD is missing; the caller turns the false result into a warning.
  LQ_TRY(close_tuple(reading));
  return false;
}

}  // namespace
}  // namespace dif_reader

// Reads header, preamble and data with one shared index, so these three calls must stay in this
// order.
ConvertResult convert_dif_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace dif_reader;
  LQ_TRY(bio_chem::check_record_text(text, "DIF", kMaxDifLines));
  std::vector<std::string_view> lines = collect_lines(text);
  for (std::string_view& line : lines) {
    // Measured before the carriage returns are stripped, so they count towards the limit.
    if (line.size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit("DIF line exceeds " + std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes");
  }
  for (std::string_view& line : lines)
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  std::size_t index = 0;
  LQ_ASSIGN_OR_RETURN(const DifHeader header, read_header(lines, index));
  // The pair after DATA carries nothing that is used, but it must be well formed and has to be
  // consumed before the first data value.
  LQ_TRY(read_dif_pair(lines, index, "DATA preamble"));
  DifReading reading;
  bool nonstandard_data = false;
  LQ_ASSIGN_OR_RETURN(const bool ended, read_data(lines, index, reading, nonstandard_data));

  Warnings warnings;
  if (!ended) warnings.emplace_back("DIF EOD marker was missing; input ended after data");
  if (header.nonstandard) warnings.emplace_back("DIF nonstandard header records were ignored");
  if (nonstandard_data) warnings.emplace_back("DIF nonstandard data directives were ignored");
  // The declared counts never limit what is kept; exceeding them gives a warning, and falling
  // short of them gives none.
  if (*header.tuples < reading.tuples.size()) warnings.emplace_back("DIF data rows exceeded the advisory TUPLES count");
  std::size_t widest = 0;
  // Tuples may differ in length, so the longest sets the column count. This must be taken before
  // the tuples are moved into the table.
  for (const auto& tuple : reading.tuples) widest = std::max(widest, tuple.size());
  if (*header.vectors < widest) warnings.emplace_back("DIF data columns exceeded the advisory VECTORS count");
  if (reading.tuples.empty()) return ConvertError::invalid("DIF contains no data tuples");
  warnings = dedup_strings_hashed(std::move(warnings));

  Table table;
  // The first tuple becomes the header row, which needs the test for no tuples above. Three tuples
  // give a header and two rows, and a single one gives a header without rows.
  table.header = std::move(reading.tuples.front());
  table.rows.assign(std::make_move_iterator(reading.tuples.begin() + 1), std::make_move_iterator(reading.tuples.end()));
  table.alignments = dif_column_alignments(reading.numeric_columns, widest);
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), "dif", "dif", "DIF spreadsheet",
                                         "DIF data interchange table with inert cached values", warnings, options,
                                         sink));
  return warnings;
}

ConvertResult convert_dif(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, dif_reader::kDifInputCap, "DIF input"));
  // The lines are views into bytes, so the buffer has to live until the conversion returns.
  return convert_dif_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
