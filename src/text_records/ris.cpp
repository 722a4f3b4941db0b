// The "ris" format: its content sniffer and its converter, which reads the tagged lines of
// RIS citation records into one table row per record (type, title, authors, year, journal,
// pages, DOI, URL, keywords, abstract). DOIs and URLs are text: nothing is looked up.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "table/table.hpp"
#include "text_records/record_support.hpp"

#include "base/text_utf8.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

// Turns tagged citation lines into table rows, under fixed bounds on bytes, lines, items and
// output. The converter decodes the bytes, splits them into line views and feeds these in order to
// the line reader, which shares one state object with the record finisher. A TY line opens a
// record in that state, later lines fill it, and ER, the next TY or the end of input closes it
// into a row or a skip warning. Syntax errors and limits met while reading stop the conversion
// before the sink is used. The sniffer stands apart and judges the first non-blank line alone.
constexpr std::uint64_t kRisMaxInput = 134217728;
constexpr std::size_t kRisMaxLines = 2000000;
constexpr std::size_t kRisMaxLine = 1048576;
// Bounds a single value and also a field grown from several lines; exactly this many bytes still
// pass.
constexpr std::size_t kRisMaxText = 65536;
constexpr std::size_t kRisMaxItems = 512;
// Skipped records count towards this too, since the counter rises before a record is judged.
constexpr std::uint64_t kRisMaxRecords = 100000;
constexpr std::uint64_t kRisMaxRendered = 67108864;
// A longer abstract is cut for display, not refused, unlike the other bounds here.
constexpr std::size_t kRisMaxAbstractCell = 512;

struct RisRecord {
  std::string type;
  std::string title;
  std::vector<std::string> authors;
  std::string year;
  std::string journal;
  std::string doi;
  std::string url;
  std::string abstract;
  std::vector<std::string> keywords;
  std::string pages;
  // The upper-case tag of the last field line; a continuation line has no tag of its own and is
  // routed by this one.
  std::string current_tag;
  std::uint64_t other_tags = 0;
  std::size_t control_line = 0;  // the first line whose value holds a control character, or 0
};

bool is_ris_tag_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// "XX  -" at the start of a line for the tag letters given (either case).
bool starts_ris_marker(std::string_view line, char a, char b) {
  // Only five characters are asked for, so "ER  -" without its usual trailing space still matches;
  // the letters a and b must be given in upper case.
  return line.size() >= 5 && ascii_upper(line[0]) == a && ascii_upper(line[1]) == b && line[2] == ' ' &&
         line[3] == ' ' && line[4] == '-';
}

// A value as the record keeps it: trimmed, each tab inside it read as a space (PubMed
// exports align author names with tabs).
std::string ris_value(std::string_view text) {
  std::string value(trim_unicode_white_space(text));
  // Besides the look of the text, this keeps tabs from counting as control characters, because the
  // control check runs on the value returned here.
  std::ranges::replace(value, '\t', ' ');
  return value;
}

// Whether a text holds a control character (below U+0020 or U+007F to U+009F).
bool has_ris_control(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    // Bytes that do not decode are stepped over and do not count as control characters; scalars
    // are compared, not bytes, so the 0x80 to 0x9F bytes inside longer sequences raise no false
    // alarm.
    if (step.valid && (step.scalar < 0x20 || (step.scalar >= 0x7F && step.scalar <= 0x9F))) return true;
    at += step.length;
  }
  return false;
}

Status check_ris_size(std::string_view text, std::string_view label) {
  if (text.size() > kRisMaxText)
    return ConvertError::limit(std::string(label) + " exceeds " + std::to_string(kRisMaxText) + " bytes");
  return ok_status();
}

// Adds a value to a field that may already hold text, with the separator only between two parts.
// Repeated tags thus merge: "JO  - Nature" and "J2  - Nat." give "Nature Nat.". The size is
// checked after the append, so a failure leaves the field grown, and the caller must give up on
// the error.
Status append_ris_field(std::string& field, std::string_view value, std::string_view label,
                        std::string_view separator = " ") {
  if (!field.empty()) field += separator;
  field += value;
  return check_ris_size(field, label);
}

// The text field a tag fills and its label, or nothing.
std::string* ris_text_field(RisRecord& record, std::string_view tag, std::string_view& label) {
  // The comma operator sets the label first and then yields the pointer as the result. The pointer
  // leads into the record passed in, and the label stays unset when nothing matches.
  if (tag == "TI" || tag == "T1") return label = "RIS title", &record.title;
  if (tag == "PY" || tag == "Y1") return label = "RIS year", &record.year;
  if (tag == "JO" || tag == "JF" || tag == "T2" || tag == "J2") return label = "RIS journal", &record.journal;
  if (tag == "DO") return label = "RIS DOI", &record.doi;
  if (tag == "UR") return label = "RIS URL", &record.url;
  if (tag == "AB" || tag == "N2") return label = "RIS abstract", &record.abstract;
  return nullptr;
}

std::string join_ris_items(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += "; ";
    out += items[i];
  }
  return out;
}

struct RisState {
  std::vector<std::vector<std::string>> rows;
  Warnings warnings;
  // Holds a value exactly while a record is being filled, from its TY line until it is finished.
  std::optional<RisRecord> open;
  std::uint64_t records = 0;
  std::uint64_t rendered = 0;
  std::size_t first_skipped_line = 0;  // of the first record skipped for a control character
};

// Closes the open record and turns it into a row or a skip warning. There must be one: the
// optional is read without a test, so callers check it first.
Status finish_ris_record(RisState& state) {
  RisRecord record = std::move(*state.open);
  state.open.reset();
  // Counting before the skip test keeps record numbers tied to the input: if the second of three
  // records is skipped, the rows are numbered 1 and 3.
  if (++state.records > kRisMaxRecords)
    return ConvertError::limit("RIS exceeds " + std::to_string(kRisMaxRecords) + " records");
  // A control character spoils only the record that holds it: the others are shown.
  if (record.control_line != 0) {
    if (state.first_skipped_line == 0) state.first_skipped_line = record.control_line;
    state.warnings.push_back("RIS record " + std::to_string(state.records) + " was skipped: line " +
                             std::to_string(record.control_line) + " contains a control character");
    return ok_status();
  }
  if (record.other_tags != 0)
    state.warnings.push_back("unknown RIS fields in record " + std::to_string(state.records) + " were kept inert");
  std::string abstract = std::move(record.abstract);
  // The ellipsis is added after the cut and takes three bytes, so a cell can reach 515 bytes. When
  // a two-byte character straddles the limit, the cut falls at 511 and the cell has 514.
  if (abstract.size() > kRisMaxAbstractCell)
    abstract = std::string(text_records::cut_at_char_boundary(abstract, kRisMaxAbstractCell)) + "\u2026";
  // The order of these eleven cells must match the header and the alignments set in
  // convert_ris_bytes.
  std::vector<std::string> row = {std::to_string(state.records),   std::move(record.type), std::move(record.title),
                                  join_ris_items(record.authors),  std::move(record.year), std::move(record.journal),
                                  std::move(record.pages),         std::move(record.doi),  std::move(record.url),
                                  join_ris_items(record.keywords), std::move(abstract)};
  // The sum runs across records and counts abstracts as already cut; skipped records returned
  // earlier and add nothing.
  for (const std::string& cell : row) state.rendered += cell.size();
  if (state.rendered > kRisMaxRendered)
    return ConvertError::limit("RIS rendered text exceeds " + std::to_string(kRisMaxRendered) + " bytes");
  state.rows.push_back(std::move(row));
  return ok_status();
}

// Reads one line into the state. The order of the tests matters: blank lines pass anywhere, TY is
// the one marker allowed with no record open, and ER must be seen before the five-character lines
// are refused.
Status read_ris_line(std::string_view line, std::size_t number, RisState& state) {
  const std::string where = "RIS line " + std::to_string(number);
  if (line.size() > kRisMaxLine)
    return ConvertError::limit(where + " exceeds " + std::to_string(kRisMaxLine) + " bytes");
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (trim_unicode_white_space(line).empty()) return ok_status();
  const auto not_canonical = [&] { return ConvertError::invalid(where + " is not a canonical XX  - value field"); };
  const auto before_ty = [&] { return ConvertError::invalid(where + " appeared before TY"); };
  if (line.size() < 5) return state.open ? not_canonical() : before_ty();
  if (starts_ris_marker(line, 'T', 'Y')) {
    if (state.open) {
      // The finished record is the previous one; this line then opens the next, so a lost ER costs
      // a warning and no data.
      state.warnings.push_back("RIS record before line " + std::to_string(number) +
                               " was missing ER; it was finalized at the next TY");
      LQ_TRY(finish_ris_record(state));
    }
    const std::string_view type = trim_unicode_white_space(line.substr(5));
    if (type.empty()) return ConvertError::invalid(where + " TY has an empty reference type");
    RisRecord record;
    record.type = std::string(type);
    record.current_tag = "TY";
    state.open = std::move(record);
    return ok_status();
  }
  if (!state.open) return before_ty();
  if (starts_ris_marker(line, 'E', 'R')) return finish_ris_record(state);
  RisRecord& record = *state.open;
  if (line.size() == 5) return not_canonical();
  // Six leading spaces mark a continuation of the last tagged field: "TI  - Deep" followed by "
  // learning" gives "Deep learning".
  if (line.starts_with("      ")) {
    const std::string text = ris_value(line.substr(6));
    std::string_view label;
    std::string* field = ris_text_field(record, record.current_tag, label);
    // Continuations after tags that fill no text field, such as AU, KW, SP or TY itself, are
    // dropped here, before the control check, so dropped text cannot spoil the record.
    if (text.empty() || field == nullptr) return ok_status();
    if (has_ris_control(text) && record.control_line == 0) record.control_line = number;
    return append_ris_field(*field, text, label);
  }
  // At least six characters are certain by now, as shorter lines have returned, so index 5 can be
  // read.
  if (!is_ris_tag_char(line[0]) || !is_ris_tag_char(line[1]) || line[2] != ' ' || line[3] != ' ' || line[4] != '-' ||
      line[5] != ' ')
    return not_canonical();
  const std::string tag = {ascii_upper(line[0]), ascii_upper(line[1])};
  const std::string value = ris_value(line.substr(6));
  // Authors and keywords go into lists without a size check of their own, so this is what bounds
  // each of them.
  LQ_TRY(check_ris_size(value, "RIS field"));
  // The check comes before the tag is looked up, so a control character in an unknown field spoils
  // the record as well; the first such line is the one kept.
  if (has_ris_control(value) && record.control_line == 0) record.control_line = number;
  std::string_view label;
  if (std::string* field = ris_text_field(record, tag, label)) {
    LQ_TRY(append_ris_field(*field, value, label));
  } else if (tag == "AU" || tag == "A1") {
    if (record.authors.size() >= kRisMaxItems)
      return ConvertError::limit("RIS exceeds " + std::to_string(kRisMaxItems) + " authors per record");
    record.authors.emplace_back(value);
  } else if (tag == "KW") {
    if (record.keywords.size() >= kRisMaxItems)
      return ConvertError::limit("RIS exceeds " + std::to_string(kRisMaxItems) + " keywords per record");
    record.keywords.emplace_back(value);
  } else if (tag == "SP") {
    LQ_TRY(append_ris_field(record.pages, value, "RIS start page"));
  } else if (tag == "EP") {
    // The pages cell is built in input order: SP 123 followed by EP 130 gives "123-130", and EP
    // alone gives "130".
    LQ_TRY(append_ris_field(record.pages, value, "RIS pages", "-"));
  } else {
    text_records::saturating_increment(record.other_tags);
  }
  // Unknown tags are remembered too; otherwise their continuation lines would be added to the
  // field before them.
  record.current_tag = tag;
  return ok_status();
}

}  // namespace

bool sniff_ris(std::span<const std::uint8_t> head) {
  // A byte-order mark before the first record is no part of it.
  const std::string_view text = text_records::drop_leading_bom(head_view(head));
  std::string_view first;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    // Returning true asks for the next line and false stops, so the test below sees the first line
    // that is not blank, or an empty view, which answers no.
    if (t.empty()) return true;
    first = t;
    return false;
  });
  return first.size() >= 5 && ascii_upper(first[0]) == 'T' && ascii_upper(first[1]) == 'Y' && first[2] == ' ' &&
         first[3] == ' ' && first[4] == '-';
}

ConvertResult convert_ris_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  // RIS declares no charset: text that is not UTF-8 is read as Windows-1252.
  std::string decoded;
  std::optional<std::uint64_t> stray_line;
  // The result may point into the input bytes or into the decoded string, and the line views point
  // into it in turn, so both must outlive the reading loop.
  const std::string_view text = text_records::utf8_or_windows_1252(
      {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, decoded, stray_line);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (lines.size() >= kRisMaxLines)
      return ConvertError::limit("RIS input exceeds " + std::to_string(kRisMaxLines) + " lines");
    // Empty lines are kept so that an index plus one is the line number used in messages; a final
    // line feed adds no extra line.
    lines.push_back(text.substr(start, end - start));
    start = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  RisState state;
  // Numbers start at 1, which leaves 0 free to mean that no control character was found.
  for (std::size_t i = 0; i < lines.size(); ++i) LQ_TRY(read_ris_line(lines[i], i + 1, state));
  if (state.open) {
    state.warnings.emplace_back("RIS final record was missing ER and was finalized at EOF");
    LQ_TRY(finish_ris_record(state));
  }
  // Tells an input whose records were all skipped from one that held none, such as a blank file; a
  // single surviving row is enough to go on.
  if (state.rows.empty() && state.first_skipped_line != 0)
    return ConvertError::invalid(
        "RIS input contains no records: every record holds a control character (first at "
        "line " +
        std::to_string(state.first_skipped_line) + ")");
  if (state.rows.empty()) return ConvertError::invalid("RIS input contains no records");
  if (stray_line) {
    // Placed in front so that the note on the encoding comes before the warnings about single
    // records.
    state.warnings.insert(state.warnings.begin(), "RIS input is not UTF-8 (first at line " +
                                                      std::to_string(*stray_line) +
                                                      "); Windows-1252 fallback was used for those bytes");
  }
  Warnings warnings = dedup_strings_hashed(std::move(state.warnings));
  Table table;
  table.header = {"Record", "Type", "Title", "Authors",  "Year",    "Journal",
                  "Pages",  "DOI",  "URL",   "Keywords", "Abstract"};
  table.rows = std::move(state.rows);
  table.alignments = {ColumnAlignment::Right, ColumnAlignment::Center, ColumnAlignment::Left, ColumnAlignment::Left,
                      ColumnAlignment::Right, ColumnAlignment::Left,   ColumnAlignment::Left, ColumnAlignment::Left,
                      ColumnAlignment::Left,  ColumnAlignment::Left,   ColumnAlignment::Left};
  FormatNotice notice(sink, std::string("ris"), std::string("RIS bibliography"), LabelRule::Always,
                      std::string("RIS citation fields are displayed inertly without DOI or URL lookup"), warnings);
  LQ_TRY(paginate_table(std::move(table), "ris", options, notice));
  return warnings;
}

ConvertResult convert_ris(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller can lower the bound but not raise it: an option of 1 GiB still reads at most 128
  // MiB.
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kRisMaxInput), "RIS input"));
  return convert_ris_bytes(bytes, options, sink);
}

}  // namespace lq
