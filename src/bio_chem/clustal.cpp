// The "clustal" format: its content sniffer and its converter entry.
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

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::starts_with_upper;

// Whether a first line is the header of a CLUSTAL alignment: "CLUSTAL" in any case, or the
// first word of the aligners that write the layout under their own name ("MUSCLE (3.8)
// multiple sequence alignment", "PROBCONS version 1.12 multiple sequence alignment").
bool is_clustal_header(std::string_view line) {
  if (starts_with_upper(line, "CLUSTAL")) return true;
  // Without a blank in the line, find_first_of gives npos and substr keeps the whole line, so a
  // bare "MUSCLE" passes. These two names must match in case and as whole words.
  const std::string_view word = line.substr(0, line.find_first_of(" \t"));
  return word == "MUSCLE" || word == "PROBCONS";
}

}  // namespace

// Judges by the first non-blank line alone; whether sequences follow is left to the converter,
// which applies the same header test.
bool sniff_clustal(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return is_clustal_header(first_non_blank_trimmed(text));
}

namespace clustal_reader {
namespace {

// The input may be 128 MiB, but the aligned rows together may hold 64 MiB at most.
constexpr std::uint64_t kClustalInputCap = 134217728;
constexpr std::size_t kMaxClustalLines = 2000000;
constexpr std::size_t kMaxClustalNameBytes = 4096;
constexpr std::size_t kMaxClustalRows = 500000;
constexpr std::size_t kMaxClustalSequenceBytes = 10000000;
constexpr std::uint64_t kMaxClustalTotalBytes = 67108864;

std::string line_message(std::string_view before, std::size_t line, std::string_view after) {
  return "CLUSTAL " + std::string(before) + std::to_string(line) + std::string(after);
}

// An empty line also counts, since the loop then finds nothing to object to.
bool is_consensus_line(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '*' && c != '+' && c != '.' && c != ':') return false;
  }
  return true;
}

}  // namespace
}  // namespace clustal_reader

// Joins the segments of each name across the blocks in one walk, and only then compares the row
// lengths, because a row is complete only when the text has ended.
ConvertResult convert_clustal_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace clustal_reader;
  using bio_chem::parse_record_unsigned;
  LQ_TRY(bio_chem::check_record_text(text, "CLUSTAL", kMaxClustalLines));

  bool header = false;
  bool ignored = false;
  bio_chem::AlignmentRows rows;
  LQ_TRY(bio_chem::walk_record_lines(
      text, "CLUSTAL", [&](std::string_view, std::string_view line, std::size_t number) -> Status {
        if (!header) {
          if (!is_clustal_header(line))
            return ConvertError::invalid(line_message("line ", number, " must start with a CLUSTAL header"));
          header = true;
          return ok_status();
        }
        // Must come before the split into fields: a line such as "** *" would otherwise be taken
        // for a sequence named "**" with the segment "*".
        if (is_consensus_line(line)) {
          ignored = true;
          return ok_status();
        }
        const std::vector<std::string_view> fields = bio_chem::split_ascii_white_space(line);
        if (fields.size() < 2 || fields.size() > 3)
          return ConvertError::invalid(
              line_message("sequence line ", number, " must contain a name, segment, and optional residue count"));
        // The count need only be a number; it is not compared with the length of the segment.
        if (fields.size() == 3 && !parse_record_unsigned(fields[2]))
          return ConvertError::invalid(line_message("line ", number, " has an invalid residue count"));
        // Two leading numbers, as in "1 60", mark a numbering line. A sequence whose name is a
        // number is still read, as long as its segment is not one.
        if (parse_record_unsigned(fields[0]) && parse_record_unsigned(fields[1])) {
          ignored = true;
          return ok_status();
        }
        if (fields[0].size() > kMaxClustalNameBytes)
          return ConvertError::limit(line_message("sequence name on line ", number,
                                                  " exceeds " + std::to_string(kMaxClustalNameBytes) + " bytes"));
        if (!bio_chem::is_alignment_segment(fields[1]))
          return ConvertError::invalid(
              line_message("sequence on line ", number, " contains a non-printable or '#' character"));
        // A name seen before gets its existing row back, so "AC-" in one block and "GT" in the
        // next become "AC-GT". Null means that a new row would pass the limit.
        bio_chem::AlignmentRow* row = rows.find_or_open(fields[0], kMaxClustalRows);
        if (!row) return ConvertError::limit("CLUSTAL exceeds " + std::to_string(kMaxClustalRows) + " sequence rows");
        row->sequence += fields[1];
        // Tested after the append, so a row can pass the limit by one segment at most before the
        // conversion stops.
        if (row->sequence.size() > kMaxClustalSequenceBytes)
          return ConvertError::limit("CLUSTAL sequence " + quoted_for_message(row->name, NulQuote::Hex) + " exceeds " +
                                     std::to_string(kMaxClustalSequenceBytes) + " bytes");
        return ok_status();
      }));
  if (!header || rows.empty()) return ConvertError::invalid("CLUSTAL input contains no sequence alignment");

  // The first row sets the length that the others must match; front() relies on the test for empty
  // rows above.
  const std::size_t aligned = rows.rows().front().sequence.size();
  std::uint64_t total = 0;
  Table table;
  for (const bio_chem::AlignmentRow& row : rows.rows()) {
    if (row.sequence.size() != aligned)
      return ConvertError::invalid("CLUSTAL sequences have inconsistent aligned lengths");
    total += aligned;
    // Bounds the sum where the limit per row does not: ten rows of 7000000 bytes pass one by one,
    // but the tenth brings the total to 70000000 and is refused.
    if (total > kMaxClustalTotalBytes)
      return ConvertError::limit("CLUSTAL sequences exceed " + std::to_string(kMaxClustalTotalBytes) + " bytes");
    // The length is in bytes and includes the gaps; the sequence itself is shown as a shortened
    // preview.
    table.rows.push_back({row.name, std::to_string(aligned), bio_chem::display_text_512(row.sequence)});
  }
  Warnings warnings;
  // One flag covers both kinds of skipped line, so the warning appears once however many there
  // were.
  if (ignored) warnings.emplace_back("CLUSTAL header numbering and consensus lines were ignored or kept inert");
  warnings = dedup_strings_hashed(std::move(warnings));

  table.header = bio_chem::owned_strings_from_array({"Sequence", "Aligned length", "Preview"});
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right, ColumnAlignment::Left};
  // The warnings go into the paged output and are also returned to the caller.
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), "clustal", "clustal", "CLUSTAL multiple alignments",
                                         "CLUSTAL sequence and consensus text is displayed inertly without external "
                                         "lookup",
                                         warnings, options, sink));
  return warnings;
}

ConvertResult convert_clustal(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      bio_chem::read_record_input(input_path, options, clustal_reader::kClustalInputCap, "CLUSTAL input"));
  // The text is a view into bytes, which stays alive until the conversion has returned.
  return convert_clustal_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
