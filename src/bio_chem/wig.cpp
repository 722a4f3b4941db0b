// The "wig" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <map>
#include <optional>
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
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

}  // namespace

// Tells from the first bytes of an input whether it looks like WIG. Matching ignores case and
// outer white space. A declaration has to open its line and be followed by a space, while
// type=wiggle_0 may stand anywhere in a line, as it is one of several attributes of a track line.
bool sniff_wig(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string lower = ascii_lower(trim(line));
    // Assigned on each line rather than accumulated, so the scan has to stop at the first match: a
    // later ordinary line would set it back to false.
    found = lower.starts_with("fixedstep ") || lower.starts_with("variablestep ") || contains(lower, "type=wiggle_0");
    return !found;
  });
  return found;
}

namespace wig_reader {
namespace {

using bio_chem::parse_record_float;
using bio_chem::parse_record_unsigned;

// 134217728 bytes is 128 MiB.
constexpr std::uint64_t kWigInputCap = 134217728;
// Counts all lines of the text, blank and comment lines included, while the row limit below counts
// signal values.
constexpr std::size_t kMaxWigLines = 2000000;
constexpr std::size_t kMaxWigRows = 100000;
constexpr std::size_t kMaxWigValueBytes = 65536;

std::string wig_line_message(std::size_t line, std::string_view what) {
  return "WIG line " + std::to_string(line) + " " + std::string(what);
}

// None holds until the first declaration has been read; a data line met in that state is an error.
enum class WigState { None, Fixed, Variable };

// What the data lines depend on from the declaration above them. Each declaration replaces the
// whole struct, so no step, span or previous position carries over from one block to the next.
struct WigReading {
  WigState state = WigState::None;
  std::string chrom;
  std::uint64_t position = 0;  // fixed: the next one-based position
  std::uint64_t step = 1;
  // Never zero: a row ends at position + span - 1, which would wrap below its start.
  std::uint64_t span = 1;
  std::optional<std::uint64_t> previous;  // variable: the last position of the block
};

using DeclarationMap = std::map<std::string, std::string, std::less<>>;

// Splits a declaration into its key=value pairs. "fixedStep chrom=chr1 start=100 step=10" gives
// chrom to chr1, start to 100 and step to 10. Which keys are required is left to the callers, and
// keys they don't ask for are accepted without effect.
Result<DeclarationMap> read_declaration(std::string_view trimmed, std::string_view keyword) {
  const std::vector<std::string_view> tokens = bio_chem::split_ascii_white_space(trimmed);
  // The caller has only tested a prefix. Here the whole first token must equal the keyword, so
  // "fixedStepX chrom=chr1" is rejected.
  if (tokens.empty() || !equals_ascii_ci(tokens[0], keyword))
    return ConvertError::invalid(
        "WIG declaration " + quoted_for_message(tokens.empty() ? trimmed : tokens[0], NulQuote::Hex) + " is invalid");
  DeclarationMap map;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    // The first '=' divides the token, so a value may itself contain '='.
    const std::size_t eq = tokens[i].find('=');
    if (eq == std::string_view::npos)
      return ConvertError::invalid("WIG declaration token " + quoted_for_message(tokens[i], NulQuote::Hex) +
                                   " is invalid");
    const std::string_view key = tokens[i].substr(0, eq);
    std::string_view value = tokens[i].substr(eq + 1);
    // Checked before the quotes are stripped, so a value made only of quotes passes here and is
    // stored as an empty string.
    if (key.empty() || value.empty()) return ConvertError::invalid("WIG declaration has an empty key/value");
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    // Keys are stored in lower case, which is how the lookups spell them. When a key is repeated,
    // the last value wins.
    map[ascii_lower(key)] = std::string(value);
  }
  return map;
}

// The empty test catches a chrom written as a pair of quotes, which read_declaration lets through.
Result<std::string> declared_chrom(const DeclarationMap& map) {
  const auto it = map.find("chrom");
  if (it == map.end() || it->second.empty()) return ConvertError::invalid("WIG declaration is missing chrom");
  return it->second;
}

// A positive count of the declaration; `fallback` when the key is absent, or nothing when
// it is required.
Result<std::uint64_t> declared_positive(const DeclarationMap& map, std::string_view key,
                                        std::optional<std::uint64_t> fallback) {
  const auto it = map.find(key);
  if (it == map.end()) {
    if (fallback) return *fallback;
    return ConvertError::invalid("WIG declaration is missing " + std::string(key));
  }
  const auto value = parse_record_unsigned(it->second);
  if (!value) return ConvertError::invalid("WIG " + std::string(key) + " is invalid");
  // A zero step would put every value of a block at the same position, a zero span would make span
  // - 1 wrap, and a zero start isn't a one-based position.
  if (*value == 0) return ConvertError::invalid("WIG " + std::string(key) + " must be positive");
  return *value;
}

Status read_fixed_step(std::string_view trimmed, WigReading& reading) {
  LQ_ASSIGN_OR_RETURN(const DeclarationMap map, read_declaration(trimmed, "fixedStep"));
  // Filled in separately and assigned only once every key has been read, so a declaration that
  // fails leaves the current reading as it was.
  WigReading next;
  LQ_ASSIGN_OR_RETURN(next.chrom, declared_chrom(map));
  LQ_ASSIGN_OR_RETURN(next.position, declared_positive(map, "start", std::nullopt));
  LQ_ASSIGN_OR_RETURN(next.step, declared_positive(map, "step", 1));
  LQ_ASSIGN_OR_RETURN(next.span, declared_positive(map, "span", 1));
  next.state = WigState::Fixed;
  reading = std::move(next);
  return ok_status();
}

// Takes no start or step, since each data line carries its own position. The new reading has no
// previous position, so a block may begin lower than the last one ended.
Status read_variable_step(std::string_view trimmed, WigReading& reading) {
  LQ_ASSIGN_OR_RETURN(const DeclarationMap map, read_declaration(trimmed, "variableStep"));
  WigReading next;
  LQ_ASSIGN_OR_RETURN(next.chrom, declared_chrom(map));
  LQ_ASSIGN_OR_RETURN(next.span, declared_positive(map, "span", 1));
  next.state = WigState::Variable;
  reading = std::move(next);
  return ok_status();
}

// Returns the number formatted anew from its parsed value, not the token as written. The length is
// checked first, so an oversized token is never parsed.
Result<std::string> read_value(std::string_view token, std::size_t line) {
  if (token.size() > kMaxWigValueBytes)
    return ConvertError::limit(wig_line_message(line, "value exceeds " + std::to_string(kMaxWigValueBytes) + " bytes"));
  const auto value = parse_record_float(token);
  if (!value) return ConvertError::invalid(wig_line_message(line, "signal value is invalid"));
  if (!bio_chem::is_finite_value(*value)) return ConvertError::invalid(wig_line_message(line, "signal is non-finite"));
  return format_shortest_decimal(*value);
}

Status add_row(Table& table, const WigReading& reading, std::uint64_t position, std::uint64_t end, std::string value) {
  // Checked before the row is added: the 100000th row is accepted and the next one fails.
  if (table.rows.size() >= kMaxWigRows)
    return ConvertError::limit("WIG exceeds " + std::to_string(kMaxWigRows) + " values");
  table.rows.push_back({reading.chrom, std::to_string(position), std::to_string(end), std::move(value)});
  return ok_status();
}

Status read_data_line(std::string_view trimmed, std::size_t line, WigReading& reading, Table& table) {
  const std::vector<std::string_view> tokens = bio_chem::split_ascii_white_space(trimmed);
  switch (reading.state) {
    case WigState::None:
      return ConvertError::invalid("WIG data line " + std::to_string(line) +
                                   " appears before fixedStep/variableStep declaration");
    case WigState::Fixed:
      // A line may hold several values, each taking the next position. With start 100, step 10 and
      // span 5, the values "1 2" become rows 100 to 104 and 110 to 114.
      for (const std::string_view token : tokens) {
        LQ_ASSIGN_OR_RETURN(std::string value, read_value(token, line));
        // Written as a subtraction, because position + span - 1 could itself wrap before being
        // compared.
        if (reading.position > UINT64_MAX - (reading.span - 1))
          return ConvertError::limit("WIG fixedStep coordinate overflowed");
        LQ_TRY(add_row(table, reading, reading.position, reading.position + reading.span - 1, std::move(value)));
        if (reading.position > UINT64_MAX - reading.step) return ConvertError::limit("WIG fixedStep step overflowed");
        reading.position += reading.step;
      }
      return ok_status();
    case WigState::Variable: {
      if (tokens.size() != 2)
        return ConvertError::invalid("WIG variableStep line " + std::to_string(line) +
                                     " must contain position and value");
      const auto position = parse_record_unsigned(tokens[0]);
      if (!position) return ConvertError::invalid(wig_line_message(line, "position is invalid"));
      if (*position == 0) return ConvertError::invalid(wig_line_message(line, "position must be one-based"));
      // Equal positions are refused too, so a position can't occur twice in one block.
      if (reading.previous && *position <= *reading.previous)
        return ConvertError::invalid(wig_line_message(line, "variableStep positions are not increasing"));
      if (*position > UINT64_MAX - (reading.span - 1))
        return ConvertError::limit("WIG variableStep coordinate overflowed");
      LQ_ASSIGN_OR_RETURN(std::string value, read_value(tokens[1], line));
      LQ_TRY(add_row(table, reading, *position, *position + reading.span - 1, std::move(value)));
      reading.previous = *position;
      return ok_status();
    }
  }
  return ok_status();
}

// Whether a track line before the first data line announces bedGraph content
// ("track type=bedGraph ...", as UCSC writes it).
bool announces_bedgraph(std::string_view text) {
  // Reads the text with its own line cursor, so the conversion still starts at the first line. A
  // track line of another type doesn't end the search, but a declaration does, like any other
  // content.
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (trimmed.empty() || trimmed.front() == '#' || starts_with_ascii_ci(trimmed, "browser")) continue;
    if (!starts_with_ascii_ci(trimmed, "track")) return false;
    std::string lower(trimmed);
    for (char& c : lower) c = ascii_lower(c);
    if (contains(lower, "type=bedgraph")) return true;
  }
  return false;
}

}  // namespace
}  // namespace wig_reader

ConvertResult convert_wig_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace wig_reader;
  LQ_TRY(bio_chem::check_utf8(text, "WIG input must be UTF-8/ASCII: "));
  const std::size_t line_count = bio_chem::count_text_lines(text);
  if (line_count > kMaxWigLines)
    return ConvertError::limit("WIG input exceeds " + std::to_string(kMaxWigLines) + " lines");
  if (line_count == 0) return ConvertError::invalid("WIG contains no signal values");
  // Has to come before the WIG parsing, which would reject bedGraph rows as data without a
  // declaration.
  if (announces_bedgraph(text)) return convert_bed_text(text, options, sink, true);

  Table table;
  WigReading reading;
  bool directives = false;
  TextLines lines(text);
  std::size_t number = 0;
  while (const std::optional<std::string_view> line = lines.next()) {
    // Counts skipped lines as well, so that messages give the line's place in the input.
    ++number;
    if (line->size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit(
          wig_line_message(number, "exceeds " + std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes"));
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // Directives and declarations are recognised first, as whatever remains is read as data.
    if (starts_with_ascii_ci(trimmed, "track") || starts_with_ascii_ci(trimmed, "browser")) {
      directives = true;
    } else if (starts_with_ascii_ci(trimmed, "fixedstep")) {
      LQ_TRY(read_fixed_step(trimmed, reading));
    } else if (starts_with_ascii_ci(trimmed, "variablestep")) {
      LQ_TRY(read_variable_step(trimmed, reading));
    } else {
      LQ_TRY(read_data_line(trimmed, number, reading, table));
    }
  }
  // Reached with declarations or comments but no data.
  if (table.rows.empty()) return ConvertError::invalid("WIG contains no signal values");

  Warnings warnings;
  if (directives) warnings.emplace_back("WIG track/browser directives were ignored");
  // The column order must match the cells pushed by add_row.
  table.header = bio_chem::owned_strings_from_array({"chrom", "chromStart", "chromEnd", "dataValue"});
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Right, ColumnAlignment::Right};
  // Pages are made only after every line has been read, so a bad line late in the input fails
  // before any WIG page is produced.
  LQ_TRY(bio_chem::paginate_record_table(
      std::move(table), "wig", "wig", "WIG continuous signal",
      "UCSC fixedStep/variableStep values are displayed as inert one-based closed intervals", warnings, options, sink));
  return warnings;
}

ConvertResult convert_wig(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, wig_reader::kWigInputCap, "WIG input"));
  return convert_wig_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
