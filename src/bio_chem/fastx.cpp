// The "fasta" and "fastq" formats: their content sniffers and their converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ascii.hpp"

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

}  // namespace

bool sniff_fasta(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return first_non_blank_trimmed(text).starts_with('>');
}

// Takes the first four lines that are not blank as one record: "@r1", "ACGT", "+", "IIII" passes.
// A sequence wrapped over two lines puts residues where the '+' is expected and is not recognised
// here, although read_fastq can read it.
bool sniff_fastq(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  std::array<std::string_view, 4> lines;
  std::size_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    lines[count++] = t;
    // Returning false after the fourth line has to end the walk, as one more store would run past
    // the array.
    return count < lines.size();
  });
  if (count < lines.size()) return false;
  return lines[0].starts_with('@') && lines[2].starts_with('+') && lines[3].size() >= lines[1].size();
}

namespace fastx_reader {
namespace {

// Applies to FASTA files, which are read whole; the FASTQ path reads a prefix of
// kFastqPreviewBytes instead.
constexpr std::uint64_t kSequenceInputCap = 134217728;
constexpr std::size_t kMaxSequenceLines = 5000000;
constexpr std::size_t kMaxSequenceLineBytes = 1048576;
constexpr std::size_t kMaxRecordResidues = 10000000;
constexpr std::size_t kMaxSequenceRecords = 100000;
// A FASTQ file is shown as a preview: its first records, read from its first bytes only.
constexpr std::uint64_t kFastqPreviewBytes = 16777216;
// Reaching this count is not an error: read_fastq stops, keeps the rows it has and reports that
// more records follow.
constexpr std::size_t kFastqPreviewRecords = 5000;
// Summed over all records and compared once after reading, whereas kMaxRecordResidues is tested
// after each sequence line.
constexpr std::uint64_t kMaxTotalResidues = 100000000;
// Residues are ASCII, so this is a byte count as well and the cut cannot split a character.
constexpr std::size_t kPreviewCharacters = 512;

struct Flavour {
  bool fastq;
  std::string_view name;  // "FASTA" or "FASTQ"
};

std::string limit_text(std::size_t max) { return std::to_string(max); }

// A character in single quotes as messages show it: the controls, the quote and the
// backslash escaped, every other character as itself.
std::string character_literal(std::string_view text, std::size_t at) {
  static constexpr char kHex[] = "0123456789abcdef";
  // `at` must be the first byte of a character. append_residues meets this, as it stops at the
  // first byte that is neither a blank nor an ASCII residue.
  const Utf8Step step = decode_utf8_at(text, at);
  const char32_t c = step.scalar;
  std::string out = "'";
  switch (c) {
    case U'\t': out += "\\t"; break;
    case U'\n': out += "\\n"; break;
    case U'\r': out += "\\r"; break;
    case U'\0': out += "\\0"; break;
    case U'\'': out += "\\'"; break;
    case U'\\': out += "\\\\"; break;
    default:
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        out += "\\u{";
        if (c >= 0x10) out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
        out += '}';
      } else {
        out += text.substr(at, step.length);
      }
  }
  out += '\'';
  return out;
}

// A residue letter, stop, gap ('-', '.' or '~', as some aligners write it) or unknown.
bool is_residue(char c) { return is_ascii_letter(c) || c == '*' || c == '-' || c == '.' || c == '?' || c == '~'; }

// Appends the residues of one sequence line, skipping the spaces and tabs that group them
// ("ACGTA CGTAC"); the first other character that is no residue fails.
Status append_residues(std::string_view line, const Flavour& flavour, std::string& residues) {
  const std::string_view t = trim_unicode_white_space(line);
  std::size_t run = 0;  // where the run of residues since the last blank starts
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ' ' || t[i] == '\t') {
      // Copies whole runs instead of single characters. In "ACGTA CGTAC" the blank at 5 appends
      // the first five letters and moves `run` to 6; the append after the loop adds the rest. Two
      // blanks in a row append an empty run.
      residues.append(t.substr(run, i - run));
      run = i + 1;
    } else if (!is_residue(t[i])) {
      return ConvertError::invalid(std::string(flavour.name) + " sequence contains invalid character " +
                                   character_literal(t, i));
    }
  }
  residues.append(t.substr(run));
  // Tested after the append, so `residues` can pass the limit by at most one line, whose size
  // split_sequence_lines has already bounded. A record of exactly the limit is accepted.
  if (residues.size() > kMaxRecordResidues)
    return ConvertError::limit(std::string(flavour.name) + " record exceeds " + limit_text(kMaxRecordResidues) +
                               " bases");
  return ok_status();
}

// The identifier and the description of a definition line's text after '>' or '@'.
std::pair<std::string_view, std::string_view> split_definition(std::string_view text) {
  // Splits at the first Unicode white space: "sp1 kinase alpha" gives "sp1" and "kinase alpha".
  // Text that starts with white space gives an empty identifier, which the callers handle. Both
  // parts are views into `text`.
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (step.valid && is_unicode_white_space(step.scalar))
      return {text.substr(0, i), trim_unicode_white_space(text.substr(i))};
    i += step.length;
  }
  return {text, {}};
}

std::string two_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Filled by read_fasta or read_fastq through build_sequence_row. The table holds rows alone at
// that stage; convert_fastx_text adds the header and the alignments.
struct SequenceReading {
  Flavour flavour;
  Table table;
  std::uint64_t total = 0;
  bool truncated = false;
  Warnings warnings;  // of single records, in input order
};

// Turns one finished record into a table row and adds its size to the running total. `quality` is
// null for FASTA, which leaves out the quality cell, so the cells pushed here must keep the order
// and number of the header set in convert_fastx_text.
Status build_sequence_row(std::string_view identifier, std::string_view description, std::string_view residues,
                          const std::string* quality, SequenceReading& reading) {
  if (residues.empty()) {
    reading.warnings.push_back(
        std::string(reading.flavour.name) + " record " +
        (identifier.empty() ? std::to_string(reading.table.rows.size() + 1) : std::string(identifier)) +
        " is empty; it is listed with length 0");
  }
  // GC is a share of the letters, so gaps and stops do not lower it, while they do count as
  // ambiguous. "GC-AN" has 2 of 4 letters as G or C, giving 50.00%, and 2 ambiguous characters,
  // '-' and 'N'. Without letters the cell is "n/a", which also avoids a division by zero.
  std::size_t gc = 0;
  std::size_t letters = 0;
  std::size_t ambiguous = 0;
  for (const char c : residues) {
    const char u = ascii_upper(c);
    if (u == 'G' || u == 'C') ++gc;
    if (is_ascii_letter(c)) ++letters;
    if (u != 'A' && u != 'C' && u != 'G' && u != 'T' && u != 'U') ++ambiguous;
  }
  std::vector<std::string> row{
      std::string(identifier), std::string(description), std::to_string(residues.size()),
      letters ? two_decimals(static_cast<double>(gc) * 100.0 / static_cast<double>(letters)) + "%" : std::string("n/a"),
      std::to_string(ambiguous)};
  if (quality) {
    // The bounds start reversed so that the first byte sets both. Quality "!I" gives "33..73"; an
    // empty quality would leave 255 and 0, hence the "n/a" below.
    unsigned char low = 0xFF;
    unsigned char high = 0;
    for (const char q : *quality) {
      const auto b = static_cast<unsigned char>(q);
      low = std::min(low, b);
      high = std::max(high, b);
    }
    row.push_back(quality->empty() ? std::string("n/a") : std::to_string(low) + ".." + std::to_string(high));
  }
  // A sequence of exactly kPreviewCharacters is shown in full. The Length cell above has the full
  // count either way.
  if (residues.size() > kPreviewCharacters) {
    reading.truncated = true;
    row.push_back(std::string(residues.substr(0, kPreviewCharacters)) + "\u2026");
  } else {
    row.emplace_back(residues);
  }
  // Compared by subtraction before the addition, since an unsigned sum would wrap around without
  // notice.
  if (reading.total > UINT64_MAX - residues.size())
    return ConvertError::limit(std::string(reading.flavour.name) + " base count overflowed");
  reading.total += residues.size();
  reading.table.rows.push_back(std::move(row));
  return ok_status();
}

// Counts the lines before storing any, so an input with too many fails without growing the vector.
// The result holds views into `text`, which must stay alive while the lines are in use.
Result<std::vector<std::string_view>> split_sequence_lines(std::string_view text) {
  if (bio_chem::count_text_lines(text) > kMaxSequenceLines)
    return ConvertError::limit("sequence input exceeds " + limit_text(kMaxSequenceLines) + " lines");
  std::vector<std::string_view> out;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) {
    if (line->size() > kMaxSequenceLineBytes)
      return ConvertError::limit("sequence line exceeds " + limit_text(kMaxSequenceLineBytes) + " bytes");
    out.push_back(*line);
  }
  return out;
}

bool is_blank(std::string_view line) { return trim_unicode_white_space(line).empty(); }

// A record has no end marker, so its row is built when the next '>' arrives or the lines run out.
// `open` tells whether a definition line has been seen and a record is waiting for its row.
Status read_fasta(const std::vector<std::string_view>& lines, SequenceReading& reading) {
  bool open = false;
  std::string_view identifier;
  std::string_view description;
  std::string residues;
  for (const std::string_view raw : lines) {
    const std::string_view line = trim_unicode_white_space(raw);
    // Blank lines, and the comment lines of old FASTA files, carry no sequence.
    if (line.empty() || line.starts_with(';')) continue;
    if (line.starts_with('>')) {
      // Must run before the identifier, description and residues below are overwritten for the new
      // record.
      if (open) LQ_TRY(build_sequence_row(identifier, description, residues, nullptr, reading));
      if (reading.table.rows.size() >= kMaxSequenceRecords)
        return ConvertError::limit("FASTA exceeds " + limit_text(kMaxSequenceRecords) + " records");
      // "> id" (a blank after the marker, as some tools write it) names the record id.
      std::tie(identifier, description) = split_definition(trim_unicode_white_space(line.substr(1)));
      // The preceding record already has its row, so the row count plus one is the number of the
      // record opening here.
      if (identifier.empty()) {
        reading.warnings.push_back("FASTA record " + std::to_string(reading.table.rows.size() + 1) +
                                   " has no identifier; it is listed with an empty ID");
      }
      residues.clear();
      open = true;
      continue;
    }
    if (!open) return ConvertError::invalid("FASTA sequence appears before a definition line");
    LQ_TRY(append_residues(line, reading.flavour, residues));
  }
  // The last record has no later '>' to finish it; without this call it would be lost.
  if (open) LQ_TRY(build_sequence_row(identifier, description, residues, nullptr, reading));
  return ok_status();
}

// `cut`: the lines are the first of a longer file, whose last record may be cut short; it is
// left out. `more` tells whether records were left out.
Status read_fastq(const std::vector<std::string_view>& lines, SequenceReading& reading, bool cut, bool& more) {
  std::size_t at = 0;
  std::string residues;
  std::string quality;
  more = cut;
  for (std::size_t record = 1;; ++record) {
    while (at < lines.size() && is_blank(lines[at])) ++at;
    if (at >= lines.size()) return ok_status();
    // Tested after the blank lines are skipped, so a whole file of exactly kFastqPreviewRecords
    // records with blank lines at its end is not reported as having more.
    if (reading.table.rows.size() >= kFastqPreviewRecords) {
      more = true;
      return ok_status();
    }
    const std::string_view header = trim_unicode_white_space(lines[at++]);
    if (!header.starts_with('@'))
      return ConvertError::invalid("FASTQ record " + std::to_string(record) + " must start with '@'");
    residues.clear();
    quality.clear();
    while (true) {
      // In a cut input a missing '+' is the end of the preview and not an error. The unfinished
      // record gets no row, and `more` is already true.
      if (at >= lines.size() && cut) return ok_status();
      if (at >= lines.size())
        return ConvertError::invalid("FASTQ record " + std::to_string(record) + " is missing '+' line");
      const std::string_view line = lines[at++];
      // The separator cannot be mistaken for sequence, as '+' is no residue. Any text after it is
      // ignored.
      if (trim_unicode_white_space(line).starts_with('+')) break;
      LQ_TRY(append_residues(line, reading.flavour, residues));
    }
    // Quality is collected by length, because a quality line may itself begin with '@' or '+'.
    // With 8 residues and two quality lines of 4, the second is read since 4 is less than 8. A
    // record without residues reads no quality line here, and a blank one is skipped before the
    // next record.
    while (at < lines.size() && quality.size() < residues.size()) {
      const std::string_view q = trim_unicode_white_space(lines[at++]);
      for (const char c : q) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
          return ConvertError::invalid("FASTQ quality contains a non-printable character");
      }
      quality += q;
      if (quality.size() > residues.size())
        return ConvertError::invalid("FASTQ quality length exceeds sequence length in record " +
                                     std::to_string(record));
    }
    // A shortfall at the end of a cut input drops the record quietly; in a whole file the same
    // shortfall is the error below.
    if (quality.size() < residues.size() && at >= lines.size() && cut) return ok_status();
    if (quality.size() != residues.size())
      return ConvertError::invalid("FASTQ quality length does not match sequence length in record " +
                                   std::to_string(record));
    // The text after '@' is not trimmed first, so "@ id" has an empty identifier and fails,
    // whereas FASTA accepts "> id".
    const auto [identifier, description] = split_definition(header.substr(1));
    if (identifier.empty()) return ConvertError::invalid("FASTQ definition line has no identifier");
    LQ_TRY(build_sequence_row(identifier, description, residues, &quality, reading));
    if (reading.table.rows.size() > kMaxSequenceRecords)
      return ConvertError::limit("FASTQ exceeds " + limit_text(kMaxSequenceRecords) + " records");
  }
}

}  // namespace
}  // namespace fastx_reader

ConvertResult convert_fastx_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool fastq,
                                 bool cut) {
  using namespace fastx_reader;
  LQ_TRY(bio_chem::check_utf8(text, "sequence input must be UTF-8/ASCII: "));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> lines, split_sequence_lines(text));
  SequenceReading reading{Flavour{fastq, fastq ? "FASTQ" : "FASTA"}, Table{}, 0, false, {}};
  bool more = false;
  LQ_TRY(fastq ? read_fastq(lines, reading, cut, more) : read_fasta(lines, reading));
  const std::string name(reading.flavour.name);
  if (reading.total > kMaxTotalResidues)
    return ConvertError::limit(name + " exceeds " + std::to_string(kMaxTotalResidues) + " bases");
  if (reading.table.rows.empty()) return ConvertError::invalid(name + " contains no sequence records");
  // Warnings about single records come first, followed by those about the whole table.
  Warnings warnings = std::move(reading.warnings);
  if (reading.truncated)
    warnings.push_back(name + " sequence text was truncated to " + std::to_string(kPreviewCharacters) +
                       " characters per record");
  if (more)
    warnings.push_back(bio_chem::preview_warning("FASTQ", reading.table.rows.size(), "records", cut, text.size()));

  Table& table = reading.table;
  table.header =
      fastq ? bio_chem::owned_strings_from_array(
                  {"ID", "Description", "Length", "GC", "Ambiguous", "Quality ASCII range", "Sequence"})
            : bio_chem::owned_strings_from_array({"ID", "Description", "Length", "GC", "Ambiguous", "Sequence"});
  table.alignments.assign(table.header.size(), ColumnAlignment::Left);
  // Length, GC and Ambiguous have the same positions in both formats, because the quality column
  // comes after them.
  for (const std::size_t right : {2, 3, 4}) table.alignments[right] = ColumnAlignment::Right;
  const std::string id = fastq ? "fastq" : "fasta";
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), id, id, name + " sequence records",
                                         "Sequence text is displayed inertly; no alignment or execution is performed",
                                         warnings, options, sink));
  return warnings;
}

ConvertResult convert_fastx(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant) {
  // `variant` selects FASTQ. The cut flag of the prefix is passed on so that a record broken off
  // at the end of the preview is left out instead of failing the conversion.
  if (variant) {
    LQ_ASSIGN_OR_RETURN(const bio_chem::RecordPrefix prefix,
                        bio_chem::read_record_prefix(input_path, options, fastx_reader::kFastqPreviewBytes));
    return convert_fastx_text(bio_chem::bytes_text(prefix.bytes), options, sink, true, prefix.cut);
  }
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      bio_chem::read_record_input(input_path, options, fastx_reader::kSequenceInputCap, "sequence input"));
  return convert_fastx_text(bio_chem::bytes_text(bytes), options, sink, variant);
}

}  // namespace lq
