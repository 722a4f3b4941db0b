// The "gff3" and "gtf" formats: their content sniffers and their converter entry.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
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

using bio_chem::first_non_blank_trimmed;
using bio_chem::kU64Max;
using bio_chem::split_tabs;
using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::trim;

}  // namespace

bool sniff_gff3(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_ascii_ci(first_non_blank_trimmed(text), "##gff-version");
}

bool sniff_gtf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool answer = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') return true;
    std::array<std::string_view, 9> pieces;
    if (split_tabs(t, pieces) != pieces.size()) return true;
    if (pieces[0].empty() || pieces[2].empty() || pieces[3].empty() || pieces[8].empty()) return true;
    if (!is_unsigned_decimal(pieces[3], kU64Max) || !is_unsigned_decimal(pieces[4], kU64Max)) return true;
    answer = contains(pieces[8], "gene_id") || contains(pieces[8], "transcript_id");
    return false;
  });
  return answer;
}

namespace gff_reader {
namespace {

using bio_chem::parse_record_float;
using bio_chem::parse_record_unsigned;

// A GFF or GTF file is shown as a preview, as SAM is: its first features, read from its first
// bytes only, so that neither memory, time nor pages grow with the file.
constexpr std::uint64_t kGffPreviewBytes = 16777216;
constexpr std::size_t kMaxGffLines = 5000000;
constexpr std::size_t kGffPreviewRows = 5000;
constexpr std::size_t kMaxAttributeBytes = 65536;
constexpr std::size_t kMaxAttributeEntries = 256;

std::string feature_message(std::size_t line, std::string_view what) {
  return "GFF/GTF feature line " + std::to_string(line) + " " + std::string(what);
}

// The shapes an attribute entry may take: GFF3's tag=value; and the tag and a value of GTF
// and GFF2 (.gff files of older tools), quoted or written as it is ("level 2", "exon_number
// 1", as every GENCODE line has).
enum class AttributeShape { Gff3, TagValue };

bool entry_has_shape(std::string_view entry, AttributeShape shape) {
  if (shape == AttributeShape::Gff3) return entry.find('=') != std::string_view::npos;
  const std::string_view body = trim_start_unicode_white_space(entry);
  std::size_t key_end = 0;
  for_each_unicode_word(body, [&](std::string_view word) {
    key_end = static_cast<std::size_t>(word.data() - body.data()) + word.size();
    return false;
  });
  if (key_end == 0) return false;
  return !trim_start_unicode_white_space(body.substr(key_end)).empty();
}

// The entries of an attribute column: the pieces between the semicolons that lie outside
// double quotes (note "a; b" is one entry), blank pieces dropped.
Status split_attribute_entries(std::string_view attributes, std::size_t n, std::vector<std::string_view>& entries) {
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= attributes.size(); ++i) {
    if (i < attributes.size()) {
      if (attributes[i] == '"') quoted = !quoted;
      if (attributes[i] != ';' || quoted) continue;
    }
    const std::string_view piece = attributes.substr(start, i - start);
    start = i + 1;
    if (trim_unicode_white_space(piece).empty()) continue;
    if (entries.size() >= kMaxAttributeEntries)
      return ConvertError::limit(
          feature_message(n, "attributes exceed " + std::to_string(kMaxAttributeEntries) + " entries"));
    entries.push_back(piece);
  }
  return ok_status();
}

// The forms of an attribute column besides GFF3's that the notes tell.
struct AttributeForm {
  bool gff2 = false;   // tag and value entries in a GFF3 file
  bool group = false;  // one word: the group name of a GFF version 1 file
};

// Checks the attribute column of feature line n; in a GFF3 file a column without any '='
// is read in the GFF2 shape (tag and value, entries separated by ';'), or as the one-word
// group of GFF version 1, which `form` then tells.
Status check_attributes(std::string_view attributes, std::size_t n, bool gtf, AttributeForm& form) {
  if (attributes.size() > kMaxAttributeBytes)
    return ConvertError::limit(
        feature_message(n, "attributes exceed " + std::to_string(kMaxAttributeBytes) + " bytes"));
  if (attributes == ".") return ok_status();
  form.gff2 = !gtf && attributes.find('=') == std::string_view::npos;
  const AttributeShape shape = gtf || form.gff2 ? AttributeShape::TagValue : AttributeShape::Gff3;
  std::vector<std::string_view> entries;
  LQ_TRY(split_attribute_entries(attributes, n, entries));
  if (form.gff2 && entries.size() == 1 && bio_chem::split_ascii_white_space(entries.front()).size() == 1) {
    form.gff2 = false;
    form.group = true;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!form.group && !entry_has_shape(entries[i], shape))
      return ConvertError::invalid(feature_message(n, "attribute entry " + std::to_string(i + 1) + " is malformed"));
    if (bio_chem::has_control_character(entries[i], true))
      return ConvertError::invalid(feature_message(n, "attributes contain a control character"));
  }
  return ok_status();
}

// The lines of one kind of tolerated fault: the first one named, the rest counted.
struct LineNote {
  std::size_t first = 0;
  std::size_t count = 0;
  void add(std::size_t line) {
    if (count++ == 0) first = line;
  }
  void report(Warnings& warnings, std::string_view what) const {
    if (count == 0) return;
    std::string text = "GFF/GTF line " + std::to_string(first) + " " + std::string(what);
    if (count > 1) text += " (and " + std::to_string(count - 1) + (count == 2 ? " more line)" : " more lines)");
    warnings.push_back(std::move(text));
  }
};

struct FeatureNotes {
  LineNote zero_starts;
  LineNote gff2_attributes;
  LineNote groups;
  LineNote trailing_tabs;
};

Result<std::vector<std::string>> read_feature(std::string_view line, std::size_t n, bool gtf, FeatureNotes& notes) {
  std::vector<std::string_view> cols = bio_chem::split_tab_fields(line);
  // Tabs after the ninth column with nothing but white space behind them end the line.
  if (cols.size() > 9 && std::all_of(cols.begin() + 9, cols.end(),
                                     [](std::string_view c) { return trim_unicode_white_space(c).empty(); })) {
    cols.resize(9);
    notes.trailing_tabs.add(n);
  }
  if (cols.size() != 9) return ConvertError::invalid(feature_message(n, "must contain 9 tab-separated columns"));
  if (cols[0].empty() || cols[1].empty() || cols[2].empty())
    return ConvertError::invalid(feature_message(n, "has an empty identity column"));
  const auto start = parse_record_unsigned(cols[3]);
  if (!start) return ConvertError::invalid("GFF/GTF line " + std::to_string(n) + " has invalid start coordinate");
  const auto end = parse_record_unsigned(cols[4]);
  if (!end) return ConvertError::invalid("GFF/GTF line " + std::to_string(n) + " has invalid end coordinate");
  // Some sequence tools write a start of 0; the feature is kept as written.
  if (*start == 0) notes.zero_starts.add(n);
  if (*start > *end) return ConvertError::invalid(feature_message(n, "has invalid coordinate range"));
  if (cols[5] != ".") {
    const auto score = parse_record_float(cols[5]);
    if (!score) return ConvertError::invalid(feature_message(n, "has invalid score"));
    if (!bio_chem::is_finite_value(*score)) return ConvertError::invalid(feature_message(n, "score is non-finite"));
  }
  if (cols[6].size() != 1 || std::string_view("+-.?").find(cols[6][0]) == std::string_view::npos)
    return ConvertError::invalid(feature_message(n, "has invalid strand"));
  if (cols[7].size() != 1 || std::string_view("012.").find(cols[7][0]) == std::string_view::npos)
    return ConvertError::invalid(feature_message(n, "has invalid phase"));
  AttributeForm form;
  LQ_TRY(check_attributes(cols[8], n, gtf, form));
  if (form.gff2) notes.gff2_attributes.add(n);
  if (form.group) notes.groups.add(n);
  return std::vector<std::string>{
      std::string(cols[0]),   std::string(cols[1]), std::string(cols[2]),
      std::to_string(*start), std::to_string(*end), std::string(cols[5]),
      std::string(cols[6]),   std::string(cols[7]), cols[8] == "." ? std::string() : std::string(cols[8])};
}

}  // namespace
}  // namespace gff_reader

ConvertResult convert_gff_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool gtf,
                               bool cut) {
  using namespace gff_reader;
  LQ_TRY(bio_chem::check_utf8(text, "GFF/GTF input must be UTF-8/ASCII: "));
  Table table;
  bool comments = false;
  bool version = false;
  bool fasta = false;
  LineNote indented_directives;
  LineNote track_lines;
  FeatureNotes notes;
  bool more = cut;
  TextLines lines(text);
  std::size_t number = 0;
  while (std::optional<std::string_view> next = lines.next()) {
    if (++number > kMaxGffLines)
      return ConvertError::limit("GFF/GTF exceeds " + std::to_string(kMaxGffLines) + " lines");
    std::string_view line = *next;
    if (line.size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit("GFF/GTF line " + std::to_string(number) + " exceeds " +
                                 std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes");
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trim_unicode_white_space(line).empty()) continue;
    if (line.starts_with("##FASTA")) {
      if (table.rows.empty()) return ConvertError::invalid("GFF/GTF contains no feature rows");
      fasta = true;
      break;
    }
    if (line.front() != '#' && trim_unicode_white_space(line).starts_with('#')) {
      indented_directives.add(number);
      line = trim_unicode_white_space(line);
    }
    // A genome browser's track and browser lines, as BED files carry them, head some .gff files.
    if (bio_chem::is_track_directive(trim_unicode_white_space(line)) && std::ranges::count(line, '\t') != 8) {
      track_lines.add(number);
      continue;
    }
    if (line.front() == '#') {
      comments = true;
      if (starts_with_ascii_ci(line, "##gff-version")) version = true;
      continue;
    }
    if (table.rows.size() >= kGffPreviewRows) {
      more = true;
      break;
    }
    LQ_ASSIGN_OR_RETURN(std::vector<std::string> row, read_feature(line, number, gtf, notes));
    table.rows.push_back(std::move(row));
  }
  if (table.rows.empty()) return ConvertError::invalid("GFF/GTF contains no feature rows");

  Warnings warnings;
  indented_directives.report(warnings, "has white space before its directive or comment; it was read as one");
  notes.zero_starts.report(warnings, "has start 0; GFF coordinates start at 1, and the feature was kept as written");
  track_lines.report(warnings, "is a track or browser line; it was ignored");
  notes.trailing_tabs.report(warnings, "has tabs after its ninth column; they were ignored");
  notes.groups.report(warnings, "has a one-word group in the GFF version 1 form; it is shown as written");
  notes.gff2_attributes.report(
      warnings,
      "has attributes in the GFF2 form (tag and value, no '='); they were read as GTF's and shown as written");
  if (comments) warnings.emplace_back("GFF/GTF directives and comments were ignored");
  if (fasta) warnings.emplace_back("embedded ##FASTA sequence data was omitted; only feature rows were rendered");
  if (more) warnings.push_back(bio_chem::preview_warning("GFF/GTF", table.rows.size(), "features", cut, text.size()));
  if (!gtf && !version)
    warnings.emplace_back("GFF3 version directive was missing; nine-column feature rows were accepted");
  table.header = bio_chem::owned_strings_from_array(
      {"seqid", "source", "type", "start", "end", "score", "strand", "phase", "attributes"});
  table.alignments = {ColumnAlignment::Left,   ColumnAlignment::Left,   ColumnAlignment::Left,
                      ColumnAlignment::Right,  ColumnAlignment::Right,  ColumnAlignment::Right,
                      ColumnAlignment::Center, ColumnAlignment::Center, ColumnAlignment::Left};
  const std::string_view label = gtf ? "gtf" : "gff3";
  LQ_TRY(bio_chem::paginate_record_table(
      std::move(table), label, label, gtf ? "GTF feature annotations" : "GFF3 feature annotations",
      "Genome feature coordinates and attributes are displayed inertly", warnings, options, sink));
  return warnings;
}

ConvertResult convert_gff(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant) {
  LQ_ASSIGN_OR_RETURN(const bio_chem::RecordPrefix prefix,
                      bio_chem::read_record_prefix(input_path, options, gff_reader::kGffPreviewBytes));
  return convert_gff_text(bio_chem::bytes_text(prefix.bytes), options, sink, variant, prefix.cut);
}

}  // namespace lq
