// The "bed" and "bedgraph" formats: their content sniffers and their converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_names.hpp"
#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::kU64Max;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

// What a head shows of a BED file before and at its first data line. Trimmed lines that
// are blank, "#" comments or "track" (in any case) and "browser" lines are passed over, and so are other
// lines (a column header) until the first "BED-like" one: of at least three fields, the
// first naming a chromosome, scaffold, contig or RefSeq sequence. Program source holds such
// lines too, in its strings and documentation: a data line that is indented, or one after a
// line of program source, ends the walk with nothing found.
struct BedHead {
  std::vector<std::string_view> fields;  // of the first data line, or empty
  bool bedgraph_track = false;           // a "track" line of type bedGraph before it
};

BedHead read_bed_head(std::string_view text) {
  BedHead found;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#' || t.starts_with("browser")) return true;
    if (sniff::starts_with_upper(t, "TRACK")) {
      if (contains(ascii_lower(t), "type=bedgraph")) found.bedgraph_track = true;
      return true;
    }
    // The trimmed line begins with its first field, so the name is checked before the split.
    if (!t.starts_with("chr") && !t.starts_with("scaffold") && !t.starts_with("contig") && !t.starts_with("NC_")) {
      if (!has_program_source_line(line)) return true;
      found = {};
      return false;
    }
    std::vector<std::string_view> fields = split_number_list(t);
    if (fields.size() < 3) return true;
    if (t.data() != line.data()) {
      found = {};
      return false;
    }
    found.fields = std::move(fields);
    return false;
  });
  return found;
}

}  // namespace

bool sniff_bed(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::vector<std::string_view> fields = read_bed_head(text).fields;
  if (fields.size() < 3 || fields.size() > 12) return false;
  return is_unsigned_decimal(fields[1], kU64Max) && is_unsigned_decimal(fields[2], kU64Max);
}

bool sniff_bedgraph(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const BedHead found = read_bed_head(text);
  if (found.bedgraph_track) return true;
  return found.fields.size() == 4 && parse_f64_text(std::string(found.fields[3])).has_value();
}

namespace bed_reader {
namespace {

using bio_chem::parse_record_float;
using bio_chem::parse_record_unsigned;

// A BED file is shown as a preview, as SAM is: its first features, read from its first bytes
// only, so that neither memory, time nor pages grow with the file.
constexpr std::uint64_t kBedPreviewBytes = 16777216;
constexpr std::size_t kMaxBedLines = 2000000;
constexpr std::size_t kBedPreviewRows = 5000;

constexpr std::string_view kBedHeader[] = {"chrom",   "chromStart", "chromEnd",   "name",
                                           "score",   "strand",     "thickStart", "thickEnd",
                                           "itemRgb", "blockCount", "blockSizes", "blockStarts"};
constexpr std::string_view kBedgraphHeader[] = {"chrom", "chromStart", "chromEnd", "dataValue"};
constexpr std::string_view kBedpeHeader[] = {"chrom1", "start1", "end1",  "chrom2",  "start2",
                                             "end2",   "name",   "score", "strand1", "strand2"};
constexpr std::size_t kMaxBedpeColumns = 32;

std::string bed_line_message(std::size_t line, std::string_view what) {
  return "BED line " + std::to_string(line) + " " + std::string(what);
}

// chromStart and chromEnd of a line, checked; chromEnd − chromStart on success.
Result<std::uint64_t> check_interval(const std::vector<std::string_view>& fields, std::size_t line) {
  const auto start = parse_record_unsigned(fields[1]);
  if (!start) return ConvertError::invalid(bed_line_message(line, "chromStart is invalid"));
  const auto end = parse_record_unsigned(fields[2]);
  if (!end) return ConvertError::invalid(bed_line_message(line, "chromEnd is invalid"));
  if (*end < *start) return ConvertError::invalid(bed_line_message(line, "chromEnd precedes chromStart"));
  return *end - *start;
}

// A number of at most 65535 written as an optional '+' and digits.
std::optional<std::uint16_t> parse_u16(std::string_view text) {
  const auto value = parse_record_unsigned(text);
  if (!value || *value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

ConvertError invalid_labelled(std::string_view label, std::size_t line) {
  return ConvertError::invalid(std::string(label) + " on line " + std::to_string(line) + " is invalid");
}

Status check_item_rgb(std::string_view text, std::size_t line) {
  // A lone 0 is the usual spelling of "no colour" in exported BED12 files.
  if (text == "." || text == "0") return ok_status();
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
    if (pieces.size() > 3) break;
  }
  if (pieces.size() != 3) return ConvertError::invalid(bed_line_message(line, "itemRgb is invalid"));
  for (const std::string_view piece : pieces) {
    const auto value = parse_u16(piece);
    if (!value || *value > 255) return ConvertError::invalid(bed_line_message(line, "itemRgb is outside 0..255"));
  }
  return ok_status();
}

// A comma-separated block list: trailing commas removed, empty pieces skipped.
Result<std::vector<std::uint64_t>> parse_block_list(std::string_view text, std::string_view label, std::size_t line) {
  while (!text.empty() && text.back() == ',') text.remove_suffix(1);
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!piece.empty()) {
      const auto value = parse_record_unsigned(piece);
      if (!value) return invalid_labelled(label, line);
      out.push_back(*value);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

Status check_blocks(const std::vector<std::string_view>& fields, std::uint64_t span, std::size_t line) {
  const auto count = parse_record_unsigned(fields[9]);
  if (!count) return invalid_labelled("BED blockCount", line);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> sizes, parse_block_list(fields[10], "BED blockSizes", line));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint64_t> starts, parse_block_list(fields[11], "BED blockStarts", line));
  if (*count < 1 || *count != sizes.size() || *count != starts.size())
    return ConvertError::invalid(bed_line_message(line, "blockCount does not match block lists"));
  if (starts.front() != 0) return ConvertError::invalid(bed_line_message(line, "first blockStart must be 0"));
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (starts[i] > UINT64_MAX - sizes[i]) return ConvertError::limit("BED block coordinate overflowed");
    if (starts[i] + sizes[i] > span) return ConvertError::invalid(bed_line_message(line, "block exceeds interval"));
    if (sizes[i] == 0) return ConvertError::invalid(bed_line_message(line, "block has zero size"));
  }
  return ok_status();
}

// A score is shown as written: any unsigned integer (repeat tracks score above 1000) or a
// finite real number, as genome tools read it.
bool is_bed_score(std::string_view text) {
  if (text == "." || parse_record_unsigned(text)) return true;
  const auto value = parse_record_float(text);
  return value && bio_chem::is_finite_value(*value);
}

Status check_bed_columns(const std::vector<std::string_view>& fields, std::uint64_t span, std::size_t line) {
  const std::size_t n = fields.size();
  if (n > 4 && !is_bed_score(fields[4])) return ConvertError::invalid(bed_line_message(line, "has invalid score"));
  if (n > 5) {
    const std::string_view strand = fields[5];
    if (strand.size() != 1 || std::string_view("+-.?").find(strand[0]) == std::string_view::npos)
      return ConvertError::invalid(bed_line_message(line, "has invalid strand"));
  }
  for (std::size_t i = 6; i < 8 && i < n; ++i) {
    if (fields[i] != "." && !parse_record_unsigned(fields[i])) return invalid_labelled("BED thick coordinate", line);
  }
  if (n > 8) LQ_TRY(check_item_rgb(fields[8], line));
  if (n == 12) LQ_TRY(check_blocks(fields, span, line));
  return ok_status();
}

Status check_data_line(const std::vector<std::string_view>& fields, bool bedgraph, std::size_t line) {
  if (bedgraph) {
    if (fields.size() != 4)
      return ConvertError::invalid("bedGraph line " + std::to_string(line) + " must contain four columns");
    LQ_TRY(check_interval(fields, line));
    const auto value = parse_record_float(fields[3]);
    if (!value) return ConvertError::invalid("bedGraph line " + std::to_string(line) + " has invalid dataValue");
    // The one message of the family without a line number; callers match its text.
    if (!bio_chem::is_finite_value(*value)) return ConvertError::invalid("bedGraph dataValue is non-finite");
    return ok_status();
  }
  if (fields.size() < 3 || fields.size() > 12)
    return ConvertError::invalid(bed_line_message(line, "must contain 3\u201312 columns"));
  LQ_ASSIGN_OR_RETURN(const std::uint64_t span, check_interval(fields, line));
  return check_bed_columns(fields, span, line);
}

// A BEDPE coordinate: an unsigned integer, or -1 for an unknown mate.
bool is_bedpe_coordinate(std::string_view text) { return text == "-1" || parse_record_unsigned(text).has_value(); }

// Lines of two intervals (chrom1 start1 end1 chrom2 start2 end2 ...): the sixth column of a
// BED line is a strand, never a number.
bool looks_like_bedpe(const std::vector<std::string_view>& fields) {
  return fields.size() >= 6 && is_bedpe_coordinate(fields[1]) && is_bedpe_coordinate(fields[2]) &&
         is_bedpe_coordinate(fields[4]) && is_bedpe_coordinate(fields[5]);
}

Status check_bedpe_line(const std::vector<std::string_view>& fields, std::size_t line) {
  const auto message = [&](std::string_view what) {
    return ConvertError::invalid("BEDPE line " + std::to_string(line) + " " + std::string(what));
  };
  if (fields.size() < 6 || fields.size() > kMaxBedpeColumns)
    return message("must contain 6\u2013" + std::to_string(kMaxBedpeColumns) + " columns");
  for (const std::size_t i : {1, 2, 4, 5}) {
    if (!is_bedpe_coordinate(fields[i])) return message("has an invalid coordinate in column " + std::to_string(i + 1));
  }
  if (fields.size() > 7 && !is_bed_score(fields[7])) return message("has invalid score");
  return ok_status();
}

}  // namespace
}  // namespace bed_reader

namespace {

ConvertResult convert_bed_records(std::string_view text, const ConvertOptions& options, PageSink& sink, bool bedgraph,
                                  bool bedpe_name, bool cut) {
  using namespace bed_reader;
  LQ_TRY(bio_chem::check_record_text(text, "BED", kMaxBedLines));

  Table table;
  bool directives = false;
  // BEDPE by name, or by the first data line when the file is not bedGraph.
  std::optional<bool> bedpe;
  if (bedpe_name && !bedgraph) bedpe = true;
  std::size_t columns = 0;
  bool more = cut;
  TextLines lines(text);
  std::size_t number = 0;
  while (const std::optional<std::string_view> line = lines.next()) {
    ++number;
    if (line->size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit(
          bed_line_message(number, "exceeds " + std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes"));
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (bio_chem::is_track_directive(trimmed)) {
      directives = true;
      continue;
    }
    if (table.rows.size() >= kBedPreviewRows) {
      more = true;
      break;
    }
    const std::vector<std::string_view> fields = split_number_list(trimmed);
    if (!bedpe) bedpe = !bedgraph && looks_like_bedpe(fields);
    if (*bedpe) {
      LQ_TRY(check_bedpe_line(fields, number));
      columns = std::max(columns, fields.size());
    } else {
      LQ_TRY(check_data_line(fields, bedgraph, number));
    }
    table.rows.emplace_back(fields.begin(), fields.end());
  }
  if (table.rows.empty()) return ConvertError::invalid("BED input contains no interval rows");

  Warnings warnings;
  if (directives) warnings.emplace_back("BED track/browser directives were ignored");
  if (more) warnings.push_back(bio_chem::preview_warning("BED", table.rows.size(), "features", cut, text.size()));
  const bool pairs = bedpe.value_or(false);
  if (pairs) {
    table.header.assign(std::begin(kBedpeHeader), std::end(kBedpeHeader));
    for (std::size_t i = table.header.size(); i < columns; ++i)
      table.header.push_back("column " + std::to_string(i + 1));
  } else if (bedgraph) {
    table.header.assign(std::begin(kBedgraphHeader), std::end(kBedgraphHeader));
  } else {
    table.header.assign(std::begin(kBedHeader), std::end(kBedHeader));
  }
  table.alignments.assign(table.header.size(), ColumnAlignment::Left);
  static constexpr std::size_t kBedRight[] = {1, 2, 4, 6, 7, 9};
  static constexpr std::size_t kBedpeRight[] = {1, 2, 4, 5, 7};
  for (const std::size_t right :
       pairs ? std::span<const std::size_t>(kBedpeRight) : std::span<const std::size_t>(kBedRight))
    if (right < table.alignments.size()) table.alignments[right] = ColumnAlignment::Right;
  const std::string_view label = bedgraph ? "bedgraph" : "bed";
  const std::string title = pairs      ? "BEDPE paired interval annotations"
                            : bedgraph ? "BEDGRAPH interval annotations"
                                       : "BED interval annotations";
  LQ_TRY(bio_chem::paginate_record_table(std::move(table), label, label, title,
                                         "Genome intervals and values are displayed inertly; no reference data is "
                                         "loaded",
                                         warnings, options, sink));
  return warnings;
}

}  // namespace

ConvertResult convert_bed_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool bedgraph) {
  return convert_bed_records(text, options, sink, bedgraph, false, false);
}

ConvertResult convert_bed(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant) {
  LQ_ASSIGN_OR_RETURN(const bio_chem::RecordPrefix prefix,
                      bio_chem::read_record_prefix(input_path, options, bed_reader::kBedPreviewBytes));
  return convert_bed_records(bio_chem::bytes_text(prefix.bytes), options, sink, variant,
                             lower_path_extension(input_path) == "bedpe", prefix.cut);
}

}  // namespace lq
