// The "sam" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <array>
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

using bio_chem::kU64Max;
using bio_chem::split_tabs;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

// Upper bound the sniffer puts on a row's second column; the converter applies the same limit in
// parse_u16_field.
constexpr unsigned long long kU16Max = 0xFFFFull;

}  // namespace

// Looks for a header line first and judges data rows only when there is none, because one "@HD" or
// "@SQ" line followed by a tab settles the answer. Text that is not valid UTF-8 is refused before
// either pass. A callback returns true to go on to the next line and false to stop.
bool sniff_sam(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    // Each line overwrites `found`, so the walk has to stop at the first hit; otherwise the next
    // line would set it back to false.
    found = line.starts_with("@HD\t") || line.starts_with("@SQ\t");
    return !found;
  });
  if (found) return true;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '@') return true;
    std::array<std::string_view, 11> fields;
    // A line with fewer than 11 columns is passed over, so a full row further down can still
    // decide.
    if (split_tabs(t, fields) < fields.size()) return true;
    // Columns 1 and 3 are FLAG and POS. A row with 99 and 7 there matches; one with 70000 as FLAG
    // does not, since that is above 65535, and the search goes on.
    found = is_unsigned_decimal(fields[1], kU16Max) && is_unsigned_decimal(fields[3], kU64Max);
    return !found;
  });
  return found;
}

namespace sam_reader {
namespace {

using bio_chem::parse_record_unsigned;

// A SAM file is shown as a preview: its first records, read from its first bytes only, so
// that neither memory nor pages grow with the file.
constexpr std::uint64_t kSamPreviewBytes = 16777216;
// Counts all lines of the text, headers and blank ones too, and is tested before the first record
// is read.
constexpr std::size_t kMaxSamLines = 2000000;
// Includes the 11 fixed columns, which leaves room for 245 optional fields.
constexpr std::size_t kMaxSamFields = 256;
constexpr std::size_t kSamPreviewRecords = 5000;
constexpr std::size_t kMaxCigarOperations = 65535;
// Applies to one column of one record, in bytes.
constexpr std::size_t kMaxSamFieldBytes = 65536;
constexpr std::size_t kMaxSamCells = 2000000;

std::string sam_line_message(std::size_t line, std::string_view what) {
  return "SAM line " + std::to_string(line) + " " + std::string(what);
}

// Takes what parse_record_unsigned takes, one leading '+' included, and narrows it to 16 bits:
// "65535" passes and "65536" gives nullopt. The result stays 64 bits wide so that callers can
// compare it further.
std::optional<std::uint64_t> parse_u16_field(std::string_view text) {
  const auto value = parse_record_unsigned(text);
  if (!value || *value > 65535) return std::nullopt;
  return value;
}

// Splits off the sign and tests the magnitude alone, as parse_record_unsigned knows no minus sign.
bool is_signed_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A '+' left after the sign has to be refused here, since parse_record_unsigned would strip it
  // and let "-+5" through. A sign with nothing after it fails as well.
  if (text.empty() || text.front() == '+') return false;
  const auto magnitude = parse_record_unsigned(text);
  if (!magnitude) return false;
  // The negative side reaches one further than the positive: "-9223372036854775808" fits, while
  // "9223372036854775808" does not.
  return *magnitude <= (negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1);
}

// Decodes whole characters instead of testing bytes, because some Unicode spaces, such as U+00A0,
// take more than one byte.
bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (step.valid && is_unicode_white_space(step.scalar)) return true;
    i += step.length;
  }
  return false;
}

// Reads the text as pairs of a number and an operator letter, where `digits` says that a number is
// waiting for its letter. "8M2I" ends with two operations and nothing waiting, so it passes; "M"
// fails at once because no number came before it.
Status check_cigar(std::string_view cigar, std::size_t line) {
  if (cigar == "*") return ok_status();
  std::size_t operations = 0;
  bool digits = false;
  for (const char c : cigar) {
    if (is_ascii_digit(c)) {
      digits = true;
      continue;
    }
    if (!digits || std::string_view("MIDNSHP=X").find(c) == std::string_view::npos)
      return ConvertError::invalid(sam_line_message(line, "CIGAR is invalid"));
    digits = false;
    if (++operations > kMaxCigarOperations)
      return ConvertError::limit(sam_line_message(line, "CIGAR has too many operators"));
  }
  // Catches what the loop can't see: "8M2" ends with a number still waiting, and an empty CIGAR
  // has no operation at all.
  if (digits || operations == 0) return ConvertError::invalid(sam_line_message(line, "CIGAR is incomplete"));
  return ok_status();
}

// A SEQ of "*" allows only "*" as QUAL. Otherwise SEQ may hold ASCII letters, '=' and '.', and
// QUAL must be "*" or have one byte for each base.
Status check_seq_qual(std::string_view seq, std::string_view qual, std::size_t line) {
  if (seq == "*") {
    if (qual != "*") return ConvertError::invalid(sam_line_message(line, "QUAL is present while SEQ is '*'"));
    return ok_status();
  }
  for (const char c : seq) {
    if (!is_ascii_letter(c) && c != '=' && c != '.')
      return ConvertError::invalid("SAM SEQ on line " + std::to_string(line) + " contains an invalid base");
  }
  // A lone "*" stands for an absent QUAL whatever the length of SEQ: for "ACGT", both "*" and
  // "IIII" pass, but "III" does not.
  const bool one_byte_ok = qual.size() == 1 && (qual == "*" || seq.size() == 1);
  if (!one_byte_ok && qual.size() != seq.size())
    return ConvertError::invalid(sam_line_message(line, "QUAL length does not match SEQ"));
  return ok_status();
}

// TAG:TYPE:VALUE fields, each tag once per line. A repeated tag is named in the message.
Status check_optional_fields(const std::vector<std::string_view>& fields, std::size_t line) {
  // Holds views into the line and is searched from the start for each field. That stays cheap
  // because the caller has limited the line to kMaxSamFields columns.
  std::vector<std::string_view> tags;
  for (std::size_t i = 11; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    // The size test comes first so that the indexes up to 4 can be read. The last test demands a
    // value: "NM:i:0" has six bytes and passes, "NM:i:" has five and fails.
    const bool shaped = field.size() >= 5 && is_ascii_letter(field[0]) && is_ascii_alnum(field[1]) && field[2] == ':' &&
                        field[4] == ':' && field.size() > 5;
    if (!shaped) return ConvertError::invalid(sam_line_message(line, "optional tag is invalid or duplicated"));
    const std::string_view tag = field.substr(0, 2);
    for (const std::string_view seen : tags) {
      if (seen == tag)
        return ConvertError::invalid(sam_line_message(line, "optional tag is invalid or duplicated: ") +
                                     std::string(tag));
    }
    tags.push_back(tag);
  }
  return ok_status();
}

// Needs at least 11 fields, which convert_sam_text makes sure of before the call. The checks stop
// at the first failure, so their order decides which message a line with several faults gets.
Status check_alignment(const std::vector<std::string_view>& f, std::size_t line) {
  if (f[0].empty() || has_white_space(f[0])) return ConvertError::invalid(sam_line_message(line, "QNAME is invalid"));
  if (!parse_u16_field(f[1])) return ConvertError::invalid(sam_line_message(line, "FLAG is invalid"));
  if (!parse_record_unsigned(f[3])) return ConvertError::invalid(sam_line_message(line, "POS is invalid"));
  if (f[2].empty()) return ConvertError::invalid(sam_line_message(line, "RNAME is invalid"));
  if (f[4] != "*") {
    // Two messages cover two ranges: 300 fits 16 bits and is reported as exceeding 255, while
    // 70000 is reported as invalid.
    const auto mapq = parse_u16_field(f[4]);
    if (!mapq) return ConvertError::invalid(sam_line_message(line, "MAPQ is invalid"));
    if (*mapq > 255) return ConvertError::invalid(sam_line_message(line, "MAPQ exceeds 255"));
  }
  LQ_TRY(check_cigar(f[5], line));
  if (f[7] != "*" && !parse_record_unsigned(f[7]))
    return ConvertError::invalid(sam_line_message(line, "PNEXT is invalid"));
  if (f[8] != "*" && !is_signed_i64(f[8])) return ConvertError::invalid(sam_line_message(line, "TLEN is invalid"));
  LQ_TRY(check_seq_qual(f[9], f[10], line));
  LQ_TRY(check_optional_fields(f, line));
  // Runs over all the columns, RNEXT and the optional ones included. As it comes last, a control
  // character inside CIGAR is reported as a CIGAR fault, not here.
  for (const std::string_view field : f) {
    if (field.size() > kMaxSamFieldBytes)
      return ConvertError::limit(
          sam_line_message(line, "field exceeds " + std::to_string(kMaxSamFieldBytes) + " bytes"));
    if (bio_chem::has_control_character(field, false))
      return ConvertError::invalid(sam_line_message(line, "contains a control character"));
  }
  return ok_status();
}

// Gives 12 cells whatever the number of fields, to match the 12 header names set in
// convert_sam_text. The optional fields share the last cell, separated by spaces, as in "NM:i:0
// AS:i:5"; without any, that cell is empty.
std::vector<std::string> sam_row(const std::vector<std::string_view>& fields) {
  std::vector<std::string> row(fields.begin(), fields.begin() + 11);
  std::string optional;
  for (std::size_t i = 11; i < fields.size(); ++i) {
    if (i > 11) optional += ' ';
    optional += fields[i];
  }
  row.push_back(std::move(optional));
  return row;
}

// The alignment of each of `columns` columns: FLAG, POS, MAPQ, PNEXT and TLEN right.
std::vector<ColumnAlignment> sam_column_alignments(std::size_t columns) {
  std::vector<ColumnAlignment> out(columns, ColumnAlignment::Left);
  // The bound test keeps the writes inside the vector when a table has fewer than nine columns.
  for (const std::size_t right : {1, 3, 4, 7, 8})
    if (right < columns) out[right] = ColumnAlignment::Right;
  return out;
}

}  // namespace
}  // namespace sam_reader

// Checks the whole text first, then walks its lines: header lines only set a flag, and alignment
// lines are validated and copied into rows until the preview is full. `cut` says that `text` is
// just the beginning of a longer file.
ConvertResult convert_sam_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool cut) {
  using namespace sam_reader;
  LQ_TRY(bio_chem::check_record_text(text, "SAM", kMaxSamLines));

  Table table;
  Warnings warnings;
  bool header = false;
  std::size_t records = 0;
  std::size_t cells = 0;
  TextLines lines(text);
  std::size_t number = 0;
  // Starts from `cut` because a shortened text means the file goes on, even when the loop runs out
  // of lines before the record limit.
  bool more = cut;
  while (std::optional<std::string_view> next = lines.next()) {
    // Counted before any line is skipped, so the numbers in messages match the lines of the input.
    ++number;
    std::string_view line = *next;
    if (line.size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit(
          sam_line_message(number, "exceeds " + std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes"));
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() == '@') {
      header = true;
      if (line.starts_with("@CO\t") && ascii_lower(line).find("http") != std::string::npos)
        bio_chem::push_warning(warnings, "SAM header comments containing URLs were retained as inert metadata");
      continue;
    }
    const std::vector<std::string_view> fields = bio_chem::split_tab_fields(line);
    // Comes before the preview limit, so a line with a wrong column count just after the last
    // shown record is still an error.
    if (fields.size() < 11 || fields.size() > kMaxSamFields)
      return ConvertError::invalid("SAM alignment line " + std::to_string(number) + " must contain 11\u2013" +
                                   std::to_string(kMaxSamFields) + " tab-separated columns");
    // Tested only when another alignment line has turned up, so a file of exactly 5000 records
    // gets no preview warning.
    if (records >= kSamPreviewRecords) {
      more = true;
      break;
    }
    if (fields[0].empty()) return ConvertError::invalid(sam_line_message(number, "QNAME is invalid"));
    ++records;
    LQ_TRY(check_alignment(fields, number));
    // Counts the fields as read, not the 12 cells of the finished row.
    cells += fields.size();
    if (cells > kMaxSamCells) return ConvertError::limit("SAM exceeds " + std::to_string(kMaxSamCells) + " cells");
    table.rows.push_back(sam_row(fields));
  }
  // Input with nothing but header lines ends here as an error.
  if (table.rows.empty()) return ConvertError::invalid("SAM contains no alignment records");
  if (header) bio_chem::push_warning(warnings, "SAM header metadata was ignored for rendering");
  if (more)
    bio_chem::push_warning(warnings, bio_chem::preview_warning("SAM", records, "alignment records", cut, text.size()));

  table.header = bio_chem::owned_strings_from_array(
      {"QNAME", "FLAG", "RNAME", "POS", "MAPQ", "CIGAR", "RNEXT", "PNEXT", "TLEN", "SEQ", "QUAL", "OPTIONAL"});
  table.alignments = sam_column_alignments(table.header.size());
  LQ_TRY(bio_chem::paginate_record_table(
      std::move(table), "sam", "sam", "SAM alignment records",
      "SAM alignment columns are displayed inertly; no reference or alignment analysis is performed", warnings, options,
      sink));
  return warnings;
}

// Reads a bounded prefix, which read_record_prefix ends at a line break when it shortens the file,
// so the last record isn't torn. `prefix.cut` has to be passed on, or the preview warning would be
// missing for such a file.
ConvertResult convert_sam(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const bio_chem::RecordPrefix prefix,
                      bio_chem::read_record_prefix(input_path, options, sam_reader::kSamPreviewBytes));
  return convert_sam_text(bio_chem::bytes_text(prefix.bytes), options, sink, prefix.cut);
}

}  // namespace lq
