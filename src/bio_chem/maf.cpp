// The "maf" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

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

}  // namespace

// Accepts a "##maf" prefix on any line of the sampled bytes, in any letter case and after leading
// white space, so text before the header does not hide it. Bytes that valid_text rejects are
// refused before the line walk. The callback's result is the keep-going flag: it turns false at
// the first match.
bool sniff_maf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    found = starts_with_ascii_ci(trim(line), "##maf");
    return !found;
  });
  return found;
}

namespace maf_reader {
namespace {

using bio_chem::parse_record_unsigned;

constexpr std::uint64_t kMafInputCap = 134217728;
constexpr std::size_t kMaxMafLines = 2000000;
constexpr std::size_t kMaxMafBlocks = 100000;
constexpr std::size_t kMaxMafRows = 500000;
constexpr std::size_t kMaxMafSequenceBytes = 10000000;
// Total over all rows, separate from the per-sequence cap: six sequences of 10000000 bytes add up
// to less than this, a seventh passes it.
constexpr std::uint64_t kMaxMafTotalSequenceBytes = 67108864;

std::string maf_line_message(std::size_t line, std::string_view what) {
  return "MAF line " + std::to_string(line) + " " + std::string(what);
}

// State carried from line to line. An "a" line opens a block and sets its score, the "s" lines
// below it read both, and a blank line closes the block and clears the score.
struct MafReading {
  bool block_open = false;
  std::string score;
  // Doubles as the 1-based number shown in the Block column, so it must be raised before the
  // block's rows are read.
  std::size_t blocks = 0;
  std::uint64_t sequence_bytes = 0;
  bool ignored = false;
  bio_chem::NamedWarnings length_warnings;
  Warnings warnings;
};

// Turns one "s" line into one table row, or fails the whole conversion. The fields are: f[1]
// source, f[2] start, f[3] size, f[4] strand, f[5] source size, f[6] aligned text. The count check
// comes first because every index below relies on it.
Status read_sequence_line(const std::vector<std::string_view>& f, std::size_t line, MafReading& reading, Table& table) {
  if (!reading.block_open || f.size() != 7)
    return ConvertError::invalid("MAF sequence line " + std::to_string(line) +
                                 " must contain seven fields inside an alignment block");
  if (table.rows.size() >= kMaxMafRows)
    return ConvertError::limit("MAF exceeds " + std::to_string(kMaxMafRows) + " sequence rows");
  const auto start = parse_record_unsigned(f[2]);
  if (!start) return ConvertError::invalid(maf_line_message(line, "start is invalid"));
  const auto size = parse_record_unsigned(f[3]);
  if (!size) return ConvertError::invalid(maf_line_message(line, "size is invalid"));
  const auto source_size = parse_record_unsigned(f[5]);
  if (!source_size) return ConvertError::invalid(maf_line_message(line, "source size is invalid"));
  if (f[4] != "+" && f[4] != "-") return ConvertError::invalid(maf_line_message(line, "strand is invalid"));
  const std::string_view text = f[6];
  if (text.size() > kMaxMafSequenceBytes)
    return ConvertError::limit(
        maf_line_message(line, "sequence exceeds " + std::to_string(kMaxMafSequenceBytes) + " bytes"));
  // Counts every character except '-', so letters and '.' both count: "AC-G.T" gives 5 and agrees
  // with a declared size of 5.
  std::uint64_t bases = 0;
  for (const char c : text) {
    if (!is_ascii_letter(c) && c != '-' && c != '.')
      return ConvertError::invalid(maf_line_message(line, "sequence contains an invalid character"));
    bases += c != '-';
  }
  // A mismatch is a warning, not an error: the row is kept and shows the declared size, not the
  // counted one.
  if (bases != *size)
    reading.length_warnings.add(reading.warnings,
                                maf_line_message(line, "ungapped sequence length differs from declared size"));
  // Compared by subtraction before the addition, so the sum cannot wrap and slip under the limit
  // below. Gap characters count towards this total.
  if (reading.sequence_bytes > UINT64_MAX - text.size())
    return ConvertError::limit("MAF sequence byte count overflowed");
  reading.sequence_bytes += text.size();
  if (reading.sequence_bytes > kMaxMafTotalSequenceBytes)
    return ConvertError::limit("MAF sequence data exceeds " + std::to_string(kMaxMafTotalSequenceBytes) + " bytes");
  // The cell order must match the header and alignments set in convert_maf_text. The cells are
  // owned strings, as the fields are views into the input text.
  table.rows.push_back({std::to_string(reading.blocks), std::string(f[1]), std::to_string(*start),
                        std::to_string(*size), std::string(f[4]), std::to_string(*source_size), reading.score,
                        bio_chem::display_text_512(text)});
  return ok_status();
}

// Dispatches one trimmed line by its first field. Comments, "track " lines and unknown line types
// only set the ignored flag and leave an open block open, so "s" lines may follow them.
Status read_maf_line(std::string_view trimmed, std::size_t line, MafReading& reading, Table& table) {
  if (trimmed.empty()) {
    reading.block_open = false;
    reading.score.clear();
    return ok_status();
  }
  // The "##maf" header itself lands here, so a file that has one gets the ignored-metadata
  // warning.
  if (trimmed.front() == '#' || trimmed.starts_with("track ")) {
    reading.ignored = true;
    return ok_status();
  }
  const std::vector<std::string_view> fields = bio_chem::split_ascii_white_space(trimmed);
  if (fields.empty() || (fields[0] != "a" && fields[0] != "s")) {
    reading.ignored = true;
    return ok_status();
  }
  if (fields[0] == "s") return read_sequence_line(fields, line, reading, table);
  // A missing blank line between blocks is tolerated: the new "a" line starts the next block
  // number anyway.
  if (reading.block_open)
    bio_chem::push_warning(reading.warnings,
                           "MAF block began before the previous block separator; rows were kept in source order");
  if (++reading.blocks > kMaxMafBlocks)
    return ConvertError::limit("MAF exceeds " + std::to_string(kMaxMafBlocks) + " alignment blocks");
  // Needed when no blank line came before this "a" line; otherwise a block without a score would
  // show the previous block's.
  reading.score.clear();
  // The first "score=" field wins and its text is kept unparsed: "score=23262.0" gives "23262.0".
  for (const std::string_view field : fields) {
    if (field.starts_with("score=")) {
      reading.score = std::string(field.substr(6));
      break;
    }
  }
  reading.block_open = true;
  return ok_status();
}

}  // namespace
}  // namespace maf_reader

ConvertResult convert_maf_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace maf_reader;
  LQ_TRY(bio_chem::check_record_text(text, "MAF", kMaxMafLines));

  Table table;
  MafReading reading;
  TextLines lines(text);
  // Counts blank and ignored lines too, so that messages give the 1-based line position in the
  // text.
  std::size_t number = 0;
  while (std::optional<std::string_view> next = lines.next()) {
    ++number;
    std::string_view line = *next;
    // Measured before carriage returns and white space are removed, so those bytes count towards
    // the limit.
    if (line.size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit(
          maf_line_message(number, "exceeds " + std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes"));
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LQ_TRY(read_maf_line(trim_unicode_white_space(line), number, reading, table));
  }
  // A text with headers or "a" lines but no "s" line is an error, not an empty table.
  if (table.rows.empty()) return ConvertError::invalid("MAF contains no sequence rows");
  // Must run before the warnings are moved out below, since it is handed the same list that add
  // received.
  reading.length_warnings.finish(reading.warnings,
                                 "MAF sequence lines have ungapped lengths that differ from their declared sizes");
  if (reading.ignored)
    bio_chem::push_warning(reading.warnings,
                           "MAF comments and optional block/quality metadata were ignored or kept inert");
  Warnings warnings = dedup_strings_hashed(std::move(reading.warnings));

  table.header = bio_chem::owned_strings_from_array(
      {"Block", "Source", "Start", "Size", "Strand", "Source size", "Score", "Sequence"});
  table.alignments = {ColumnAlignment::Right,  ColumnAlignment::Left,  ColumnAlignment::Right, ColumnAlignment::Right,
                      ColumnAlignment::Center, ColumnAlignment::Right, ColumnAlignment::Right, ColumnAlignment::Left};
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), "maf", "maf", "MAF multiple alignments",
                                         "MAF alignment sequence rows are displayed inertly without reference lookup",
                                         warnings, options, sink));
  return warnings;
}

ConvertResult convert_maf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, maf_reader::kMafInputCap, "MAF input"));
  // The text handed on is backed by bytes, which therefore has to stay alive until the conversion
  // returns.
  return convert_maf_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
