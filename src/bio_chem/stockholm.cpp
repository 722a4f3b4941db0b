// The "stockholm" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "bio_chem/alignment_rows.hpp"

#include "base/message_quote.hpp"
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
using sniff::starts_with_upper;

}  // namespace

// Looks only at the first line that isn't blank. The prefix is 15 bytes long, so the size test
// turns the prefix match into a match of the whole line. The converter is wider and takes other
// versions that start with "1.".
bool sniff_stockholm(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  return first.size() == 15 && starts_with_upper(first, "# STOCKHOLM 1.0");
}

namespace stockholm_reader {
namespace {

constexpr std::uint64_t kStockholmInputCap = 134217728;
constexpr std::size_t kMaxStockholmLines = 2000000;
constexpr std::size_t kMaxStockholmNameBytes = 4096;
// Limits the rows of one alignment, while kMaxRenderedRows limits the rows of all alignments
// together.
constexpr std::size_t kMaxStockholmRows = 500000;
// Limits one sequence after its pieces are joined; kMaxStockholmTotalBytes limits the sum over all
// alignments.
constexpr std::size_t kMaxStockholmSequenceBytes = 10000000;
constexpr std::uint64_t kMaxStockholmTotalBytes = 67108864;
constexpr std::size_t kMaxStockholmAlignments = 100000;
constexpr std::size_t kMaxRenderedRows = 500000;
// Only decides whether the truncation warning is given. The cutting is done by display_text_512
// with its own limit of 512, so the two values must stay equal.
constexpr std::size_t kPreviewBytes = 512;

std::string line_message(std::string_view before, std::size_t line, std::string_view after) {
  return "Stockholm " + std::string(before) + std::to_string(line) + std::string(after);
}

// State carried from line to line. `inside` and `rows` belong to the alignment being read, and
// `rows` is emptied when that alignment is finalized; the other members build up over the whole
// input.
struct StockholmReading {
  bool inside = false;
  bio_chem::AlignmentRows rows;
  std::size_t alignments = 0;
  std::uint64_t total = 0;
  bool annotations = false;
  Warnings warnings;
  Table table;
};

// Turns the collected rows into table rows and empties them. At least one row must exist, because
// the first one is read without a test; each caller checks this beforehand.
Status finalize_alignment(StockholmReading& reading) {
  if (reading.alignments >= kMaxStockholmAlignments)
    return ConvertError::limit("Stockholm exceeds " + std::to_string(kMaxStockholmAlignments) + " alignments");
  const std::size_t number = ++reading.alignments;
  // The first row sets the length that the others must have: rows of 7, 7 and 6 characters fail at
  // the third.
  const std::size_t aligned = reading.rows.rows().front().sequence.size();
  for (const bio_chem::AlignmentRow& row : reading.rows.rows()) {
    if (row.sequence.size() != aligned)
      return ConvertError::invalid("Stockholm alignment " + std::to_string(number) +
                                   " has inconsistent sequence lengths");
    reading.total += aligned;
    if (reading.total > kMaxStockholmTotalBytes)
      return ConvertError::limit("Stockholm sequences exceed " + std::to_string(kMaxStockholmTotalBytes) + " bytes");
    reading.table.rows.push_back(
        {std::to_string(number), row.name, std::to_string(aligned), bio_chem::display_text_512(row.sequence)});
  }
  // Without this, a name used again in the next alignment would be appended to its old sequence.
  reading.rows.clear();
  // The table spans all alignments, so many small ones can reach this limit together. It is tested
  // once the rows of this alignment have been added.
  if (reading.table.rows.size() > kMaxRenderedRows)
    return ConvertError::limit("Stockholm exceeds " + std::to_string(kMaxRenderedRows) + " rendered sequence rows");
  if (aligned > kPreviewBytes)
    bio_chem::push_warning(reading.warnings, "Stockholm sequence previews were truncated to " +
                                                 std::to_string(kPreviewBytes) + " characters");
  return ok_status();
}

// Adds one piece of a sequence to the row of its name. Nothing is compared between rows here; that
// has to wait until the alignment is complete.
Status read_sequence_row(std::string_view line, std::size_t n, StockholmReading& reading) {
  const std::vector<std::string_view> fields = bio_chem::split_ascii_white_space(line);
  if (fields.size() != 2)
    return ConvertError::invalid(line_message("sequence line ", n, " must contain exactly a name and sequence"));
  if (fields[0].size() > kMaxStockholmNameBytes)
    return ConvertError::limit(
        line_message("sequence name on line ", n, " exceeds " + std::to_string(kMaxStockholmNameBytes) + " bytes"));
  if (!bio_chem::is_alignment_segment(fields[1]))
    return ConvertError::invalid(line_message("sequence on line ", n, " contains a non-printable or '#' character"));
  // The same name gives the same row, which joins alignments written in blocks: "seq1 AC-G" and a
  // later "seq1 TTA" become "AC-GTTA". A null result means that the row limit was reached.
  bio_chem::AlignmentRow* row = reading.rows.find_or_open(fields[0], kMaxStockholmRows);
  if (!row)
    return ConvertError::limit("Stockholm alignment exceeds " + std::to_string(kMaxStockholmRows) + " sequence rows");
  row->sequence += fields[1];
  // Tested after appending, as the limit is for the joined sequence and not for one piece.
  if (row->sequence.size() > kMaxStockholmSequenceBytes)
    return ConvertError::limit("Stockholm sequence " + quoted_for_message(row->name, NulQuote::Hex) + " exceeds " +
                               std::to_string(kMaxStockholmSequenceBytes) + " bytes");
  return ok_status();
}

// Sorts a line into terminator, header, annotation or sequence row. The header test must come
// before the '#' test, since a header starts with '#' too and would otherwise be taken for an
// annotation.
Status read_stockholm_line(std::string_view line, std::size_t n, StockholmReading& reading) {
  if (line == "//") {
    if (!reading.inside) return ConvertError::invalid(line_message("line ", n, " terminator appeared before a header"));
    // The alignment has not been counted yet, so its number is one more than the finished ones.
    if (reading.rows.empty())
      return ConvertError::invalid("Stockholm alignment " + std::to_string(reading.alignments + 1) +
                                   " contains no sequence rows");
    LQ_TRY(finalize_alignment(reading));
    // From here on, any row or annotation needs a new header first.
    reading.inside = false;
    return ok_status();
  }
  // The header in any letter case: the sniffer takes it so, and files written by hand vary.
  if (line.size() >= 12 && starts_with_ascii_ci(line, "# STOCKHOLM ")) {
    // 12 is the length of "# STOCKHOLM " with its final space. What follows is the version, so
    // "1.0" and "1.1" pass and "2.0" is refused.
    const std::string_view version = line.substr(12);
    if (!version.starts_with("1."))
      return ConvertError::invalid(
          line_message("line ", n, " has unsupported version " + quoted_for_message(version, NulQuote::Hex)));
    // A second header closes an alignment that has rows. When no row has been read yet, the
    // alignment simply stays open and no warning is given.
    if (reading.inside && !reading.rows.empty()) {
      LQ_TRY(finalize_alignment(reading));
      bio_chem::push_warning(reading.warnings,
                             "Stockholm alignment header appeared before //; the previous alignment was finalized");
    }
    reading.inside = true;
    return ok_status();
  }
  if (line.starts_with('#')) {
    if (!reading.inside)
      return ConvertError::invalid(line_message("annotation on line ", n, " appeared before a header"));
    reading.annotations = true;
    return ok_status();
  }
  if (!reading.inside)
    return ConvertError::invalid(line_message("sequence row on line ", n, " appeared before a header"));
  return read_sequence_row(line, n, reading);
}

}  // namespace
}  // namespace stockholm_reader

// Feeds the lines to read_stockholm_line, closes what is still open, and then builds the pages
// from the table. The first error from any line ends the walk.
ConvertResult convert_stockholm_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace stockholm_reader;
  LQ_TRY(bio_chem::check_record_text(text, "Stockholm", kMaxStockholmLines));

  StockholmReading reading;
  LQ_TRY(
      bio_chem::walk_record_lines(text, "Stockholm", [&](std::string_view, std::string_view line, std::size_t number) {
        return read_stockholm_line(line, number, reading);
      }));
  // The last alignment may lack its "//"; it is finalized here without a warning.
  if (reading.inside) {
    if (reading.rows.empty()) return ConvertError::invalid("Stockholm final alignment contains no sequence rows");
    LQ_TRY(finalize_alignment(reading));
  }
  // Zero means that no header was read, as an alignment once opened has by now been finalized or
  // has failed.
  if (reading.alignments == 0) return ConvertError::invalid("Stockholm input contains no alignments");
  if (reading.annotations)
    reading.warnings.emplace_back("Stockholm GF/GS/GC/GR and comment annotation lines were ignored or kept inert");
  Warnings warnings = dedup_strings_hashed(std::move(reading.warnings));

  Table& table = reading.table;
  table.header = bio_chem::owned_strings_from_array({"Alignment", "Sequence", "Aligned length", "Preview"});
  // One entry for each of the four header names, in the order of the cells that finalize_alignment
  // writes.
  table.alignments = {ColumnAlignment::Right, ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Left};
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), "stockholm", "stockholm", "Stockholm multiple alignments",
                                         "Stockholm sequence and annotation text is displayed inertly without "
                                         "external lookup",
                                         warnings, options, sink));
  return warnings;
}

// Unlike the SAM reader, this asks for the whole input and not a prefix, with kStockholmInputCap
// as the highest size.
ConvertResult convert_stockholm(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      bio_chem::read_record_input(input_path, options, stockholm_reader::kStockholmInputCap, "Stockholm input"));
  return convert_stockholm_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
