// The "arff" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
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

// An ARFF line with everything from the first '%' outside quotes cut off. A quote (' or ")
// opens a stretch closed by the same character; inside it a backslash escapes the next
// character.
std::string_view cut_arff_comment(std::string_view line) {
  // Holds the open quote character, or 0 outside quotes. The line '50%' % note keeps its first
  // percent sign and loses the rest from the second. The quote rules must stay the same as in
  // split_record and closing_quote, or a value could be cut in its middle. With an unclosed quote
  // the rest of the line is kept.
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '%') {
      return line.substr(0, i);
    }
  }
  return line;
}

// The first word of a text delimited by ASCII white space.
std::string_view first_ascii_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && sniff::is_ascii_white_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !sniff::is_ascii_white_space(text[j])) ++j;
  return text.substr(i, j - i);
}

}  // namespace

// Both directives must appear in the head, in either order and any letter case. Comments are cut
// first, so a directive named only in a comment does not count.
bool sniff_arff(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool relation = false;
  bool attribute = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string word = ascii_lower(first_ascii_word(trim(cut_arff_comment(line))));
    if (word == "@relation") relation = true;
    if (word == "@attribute") attribute = true;
    // Ends the walk as soon as both have been seen.
    return !(relation && attribute);
  });
  return relation && attribute;
}

namespace arff_reader {
namespace {

// 64 MiB, handed to the file reader by convert_arff; convert_arff_text does not test it.
constexpr std::uint64_t kArffInputCap = 67108864;
constexpr std::size_t kMaxArffLines = 1000000;
constexpr std::size_t kMaxArffAttributes = 256;
constexpr std::size_t kMaxArffNameBytes = 4096;
constexpr std::size_t kMaxArffValueBytes = 65536;
constexpr std::size_t kMaxArffRecords = 50000;
// Counts values over all rows. With 256 attributes this stops the read at record 3907, long before
// kMaxArffRecords; with 20 or fewer the record cap comes first.
constexpr std::size_t kMaxArffCells = 1000000;

std::string at_line(std::size_t line) { return " at line " + std::to_string(line); }

// The type label serves the column heading and the alignment only; values stay text and are not
// compared with it.
struct ArffAttribute {
  std::string name;
  std::string type_label;
};

// All state of one conversion. An empty relation means that none has been read, which the checks
// for order and repetition rely on. The header lines fill the attributes, and after @data only
// rows and cells grow.
struct ArffReading {
  std::string relation;
  std::vector<ArffAttribute> attributes;
  // Set by @data and never cleared, so the switch from header to records happens once.
  bool data = false;
  std::size_t cells = 0;
  Warnings warnings;
  bio_chem::NamedWarnings ignored;
  Table table;
};

// A backslash makes the next character literal.
Result<std::string> unescape_arff(std::string_view text, std::size_t line) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // The increment steps onto the escaped character, which is then copied below as it stands; a
      // backslash at the very end has nothing to escape.
      if (++i >= text.size()) return ConvertError::invalid("ARFF value has a trailing escape" + at_line(line));
    }
    out += text[i];
    // Measured on the decoded bytes while they grow, so escapes count as one byte and an oversized
    // value stops early.
    if (out.size() > kMaxArffValueBytes)
      return ConvertError::limit("ARFF value" + at_line(line) + " exceeds " + std::to_string(kMaxArffValueBytes) +
                                 " bytes");
  }
  return out;
}

// The position of the quote that closes the stretch opened at `open`, or npos.
std::size_t closing_quote(std::string_view text, std::size_t open) {
  // Only the character found at the opening position closes the stretch, so the other kind of
  // quote may stand inside. An escaped character is stepped over and cannot close it.
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == text[open]) {
      return i;
    }
  }
  return std::string_view::npos;
}

// A relation or attribute name and the rest of the line after it.
Result<std::pair<std::string, std::string_view>> read_name(std::string_view text, std::string_view label,
                                                           std::size_t line) {
  // The returned rest is a view into the caller's line and is not trimmed; callers trim it before
  // testing it for a type or for trailing content.
  text = trim_start_unicode_white_space(text);
  if (text.empty()) return ConvertError::invalid("ARFF " + std::string(label) + " is missing" + at_line(line));
  std::string name;
  std::string_view rest;
  if (text.front() == '\'' || text.front() == '"') {
    const std::size_t close = closing_quote(text, 0);
    if (close == std::string_view::npos)
      return ConvertError::invalid("ARFF " + std::string(label) + " quote is not closed" + at_line(line));
    // For 'my rel' real the closing quote is at 7, so six characters from position 1 form the name
    // and the rest starts after the quote.
    LQ_ASSIGN_OR_RETURN(name, unescape_arff(text.substr(1, close - 1), line));
    rest = text.substr(close + 1);
  } else {
    std::size_t end = 0;
    while (end < text.size() && !sniff::is_ascii_white_space(text[end])) ++end;
    name = std::string(text.substr(0, end));
    rest = text.substr(end);
  }
  // Applies to quoted and plain names alike, after escapes are resolved.
  if (name.size() > kMaxArffNameBytes)
    return ConvertError::limit("ARFF " + std::string(label) + " exceeds " + std::to_string(kMaxArffNameBytes) +
                               " bytes" + at_line(line));
  return std::pair<std::string, std::string_view>(std::move(name), rest);
}

Status read_attribute(std::string_view argument, std::size_t line, ArffReading& reading) {
  // Keeps the order relation, attributes, data: a non-empty relation is the sign that @relation
  // was read.
  if (reading.relation.empty())
    return ConvertError::invalid("ARFF @attribute appears before @relation" + at_line(line));
  if (reading.attributes.size() >= kMaxArffAttributes)
    return ConvertError::limit("ARFF exceeds " + std::to_string(kMaxArffAttributes) + " attributes");
  LQ_ASSIGN_OR_RETURN(auto named, read_name(argument, "attribute name", line));
  const std::string_view type = trim_unicode_white_space(named.second);
  if (type.empty()) return ConvertError::invalid("ARFF attribute '" + named.first + "' has no type" + at_line(line));
  std::string label(type);
  // A nominal type keeps its whole set in the label: {yes,no} becomes "nominal {yes,no}". The
  // prefix also keeps is_numeric_type from matching it.
  if (type.front() == '{') {
    if (!type.ends_with('}')) return ConvertError::invalid("ARFF nominal type is not closed" + at_line(line));
    label = "nominal " + label;
  }
  // Names are compared after decoding and with letter case, so 'a b' and "a b" clash while Temp
  // and temp do not. The scan is linear but covers at most 255 earlier names.
  for (const ArffAttribute& earlier : reading.attributes) {
    if (earlier.name == named.first)
      return ConvertError::invalid("ARFF declares duplicate attribute '" + named.first + "'");
  }
  if (equals_ascii_ci(type, "relational"))
    return ConvertError::unsupported("ARFF relational attributes are unsupported; flat attributes are required");
  // The name is moved only here, after the error messages above that still need it.
  reading.attributes.push_back({std::move(named.first), std::move(label)});
  return ok_status();
}

Status read_header_line(std::string_view text, std::size_t line, ArffReading& reading) {
  // The text must not be empty, since front() is read at once; convert_arff_text skips blank lines
  // before calling.
  if (text.front() != '@')
    return ConvertError::invalid("ARFF line " + std::to_string(line) + " must contain a header directive");
  std::size_t end = 0;
  while (end < text.size() && !sniff::is_ascii_white_space(text[end])) ++end;
  // Lower-casing makes @RELATION and @relation the same directive. The argument keeps its letter
  // case.
  const std::string directive = ascii_lower(text.substr(0, end));
  const std::string_view argument = trim_unicode_white_space(text.substr(end));
  if (directive == "@relation") {
    if (!reading.relation.empty()) return ConvertError::invalid("ARFF declares @relation more than once");
    LQ_ASSIGN_OR_RETURN(auto named, read_name(argument, "relation", line));
    if (!trim_unicode_white_space(named.second).empty())
      return ConvertError::invalid("ARFF relation has trailing content" + at_line(line));
    reading.relation = std::move(named.first);
  } else if (directive == "@attribute") {
    LQ_TRY(read_attribute(argument, line, reading));
  } else if (directive == "@data") {
    // The column count is fixed from here on, because attributes are added only while header lines
    // are read. Every record is measured against it.
    if (reading.relation.empty() || reading.attributes.empty())
      return ConvertError::invalid("ARFF @data requires a relation and at least one attribute");
    reading.data = true;
  } else if (directive == "@end") {
    return ConvertError::unsupported("ARFF relational attribute sections are unsupported");
  } else {
    // An unknown directive does not stop the conversion; convert_arff_text closes this collection
    // with finish() after the last line.
    reading.ignored.add(reading.warnings, "ARFF header directive '" + directive + "' was ignored");
  }
  return ok_status();
}

// Fields split at commas outside quotes, each trimmed with its quotes kept.
Result<std::vector<std::string_view>> split_record(std::string_view text) {
  // The fields are views into the text, so it must outlive them. The line 'a,b', 2, gives three
  // fields: the quoted one with its comma, 2 and an empty one.
  std::vector<std::string_view> out;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ',') {
      out.push_back(trim_unicode_white_space(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (quote != 0) return ConvertError::invalid("ARFF data value quote is not closed");
  // The last field has no comma after it, so it is added here. The result therefore holds at least
  // one field, even for empty text.
  out.push_back(trim_unicode_white_space(text.substr(std::min(start, text.size()))));
  return out;
}

Result<std::string> decode_value(std::string_view field, std::size_t line) {
  const std::string_view t = trim_unicode_white_space(field);
  std::string out;
  // The size test keeps a lone quote character from serving as both ends. Escapes are resolved
  // only between matching outer quotes; other text is copied with its backslashes.
  if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) {
    LQ_ASSIGN_OR_RETURN(out, unescape_arff(t.substr(1, t.size() - 2), line));
  } else {
    out = std::string(t);
  }
  // Needed for the unquoted branch, which does not pass through unescape_arff.
  if (out.size() > kMaxArffValueBytes)
    return ConvertError::limit("ARFF value" + at_line(line) + " exceeds " + std::to_string(kMaxArffValueBytes) +
                               " bytes");
  return out;
}

Result<std::vector<std::string>> read_sparse(std::string_view text, std::size_t line, std::size_t columns) {
  // The caller has seen the opening brace. Two characters are the least that can hold both braces,
  // and the length computed below subtracts two.
  if (!text.ends_with('}') || text.size() < 2)
    return ConvertError::invalid("ARFF sparse record" + at_line(line) + " is not closed");
  // Columns the record does not name are "0". Indexes start at 0, so with four columns {1 5, 3 'x
  // y'} becomes 0, 5, 0, x y.
  std::vector<std::string> record(columns, "0");
  std::vector<bool> given(columns, false);
  const std::string_view inner = trim_unicode_white_space(text.substr(1, text.size() - 2));
  // {} is a valid record of zeros only. It must return before the split, which would yield one
  // empty entry and fail as missing a value.
  if (inner.empty()) return record;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> entries, split_record(inner));
  for (const std::string_view entry : entries) {
    std::size_t space = 0;
    while (space < entry.size() && !sniff::is_ascii_white_space(entry[space])) ++space;
    // Entries arrive trimmed, so an entry without inner white space is an index alone.
    if (space >= entry.size())
      return ConvertError::invalid("ARFF sparse entry" + at_line(line) + " is missing a value");
    const auto index = bio_chem::parse_record_unsigned(entry.substr(0, space));
    if (!index) return ConvertError::invalid("ARFF sparse entry has invalid index" + at_line(line));
    // Must come before the index is used on the two vectors below.
    if (*index >= columns)
      return ConvertError::invalid("ARFF sparse index " + std::to_string(*index) + " is outside " +
                                   std::to_string(columns) + " columns" + at_line(line));
    if (given[*index])
      return ConvertError::invalid("ARFF sparse index " + std::to_string(*index) + " is repeated" + at_line(line));
    given[*index] = true;
    // Further white space between index and value is trimmed by decode_value.
    LQ_ASSIGN_OR_RETURN(record[*index], decode_value(entry.substr(space + 1), line));
  }
  return record;
}

Status read_record(std::string_view text, std::size_t line, ArffReading& reading) {
  // Tested before the line is parsed: record 50000 is accepted and the next one is refused.
  if (reading.table.rows.size() >= kMaxArffRecords)
    return ConvertError::limit("ARFF exceeds " + std::to_string(kMaxArffRecords) + " data records");
  const std::size_t columns = reading.attributes.size();
  std::vector<std::string> record;
  // Only an unquoted brace at the start marks a sparse record; a dense one whose first value is
  // '{x}' starts with the quote.
  if (text.front() == '{') {
    LQ_ASSIGN_OR_RETURN(record, read_sparse(text, line, columns));
  } else {
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> fields, split_record(text));
    // An exact match keeps each row as wide as the header built at the end.
    if (fields.size() != columns)
      return ConvertError::invalid("ARFF dense record" + at_line(line) + " has " + std::to_string(fields.size()) +
                                   " values; expected " + std::to_string(columns));
    record.reserve(columns);
    for (const std::string_view field : fields) {
      LQ_ASSIGN_OR_RETURN(std::string value, decode_value(field, line));
      record.push_back(std::move(value));
    }
  }
  // A sparse record counts with all its columns, since it has been filled out by now.
  reading.cells += record.size();
  if (reading.cells > kMaxArffCells)
    return ConvertError::limit("ARFF exceeds " + std::to_string(kMaxArffCells) + " cells");
  reading.table.rows.push_back(std::move(record));
  return ok_status();
}

bool is_numeric_type(const std::string& label) {
  // Dates match by prefix because a format may follow the word, as in date "yyyy-MM-dd"; the other
  // types must match whole.
  const std::string lower = ascii_lower(label);
  return lower == "real" || lower == "numeric" || lower == "integer" || lower.starts_with("date");
}

}  // namespace
}  // namespace arff_reader

ConvertResult convert_arff_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace arff_reader;
  // Runs before any line is read, so a text it refuses produces no rows.
  LQ_TRY(bio_chem::check_record_text(text, "ARFF", kMaxArffLines));

  ArffReading reading;
  TextLines lines(text);
  std::size_t number = 0;
  while (std::optional<std::string_view> next = lines.next()) {
    // Blank and comment lines are counted too, so the numbers in messages are those of the input.
    ++number;
    std::string_view line = *next;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Measured before the comment is cut, so a long comment counts towards the limit.
    if (line.size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit("ARFF line " + std::to_string(number) + " exceeds " +
                                 std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes");
    std::string_view content = trim_unicode_white_space(cut_arff_comment(line));
    // The mark has to go before the header check, which wants '@' as the first character. Trimming
    // again removes white space that stood behind the mark.
    if (number == 1) content = trim_unicode_white_space(bio_chem::drop_byte_order_mark(content));
    if (content.empty()) continue;
    // After @data a line starting with '@' is read as a record, not as a directive.
    if (reading.data) {
      LQ_TRY(read_record(content, number, reading));
    } else {
      LQ_TRY(read_header_line(content, number, reading));
    }
  }
  // These three checks catch input that ends before @data. A header with @data and no records
  // passes and gives a table without rows.
  if (reading.relation.empty()) return ConvertError::invalid("ARFF is missing @relation");
  if (reading.attributes.empty()) return ConvertError::invalid("ARFF is missing @attribute declarations");
  if (!reading.data) return ConvertError::invalid("ARFF is missing @data");

  Table& table = reading.table;
  for (const ArffAttribute& attribute : reading.attributes) {
    // Header and alignment grow together, one entry per attribute in declaration order, which is
    // also the order of values in a row. An attribute temp of type real is headed "temp (real)"
    // and set right.
    table.header.push_back(attribute.name + " (" + attribute.type_label + ")");
    table.alignments.push_back(is_numeric_type(attribute.type_label) ? ColumnAlignment::Right : ColumnAlignment::Left);
  }
  // Has to run before the warnings are moved out on the next statement.
  reading.ignored.finish(reading.warnings, "ARFF header directive lines were ignored");
  const Warnings warnings = std::move(reading.warnings);
  // Only the table is moved from the reading; the relation is still whole for the title and the
  // description.
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), "arff", "arff", "ARFF \u2014 " + reading.relation,
                                         "ARFF relation '" + reading.relation + "' dataset table", warnings, options,
                                         sink));
  return warnings;
}

ConvertResult convert_arff(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // A failed read returns here, before the sink is used. The bytes stay in this local vector until
  // the conversion has finished.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, arff_reader::kArffInputCap, "ARFF input"));
  return convert_arff_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
