// The "vcf" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;

}  // namespace

// Recognises VCF variant data, with or without its header, and turns it into a paged table.
// sniff_vcf looks for the format directive or the column header, while sniff_vcf_records judges a
// bare record by its shape. convert_vcf reads the file under a size cap and passes the text to
// convert_vcf_text, which goes through the lines once: directives are noted, the column header is
// checked by read_header, and each record is checked by check_variant before its fields are copied
// into a row. The header fixes the column count, so it has to be settled before the first record
// is stored.
bool sniff_vcf(std::span<const std::uint8_t> head) {
  // A file that opens with the format directive is VCF whatever bytes follow (a Latin-1
  // value in a record is still a VCF record, and no vCard).
  const std::string_view raw(reinterpret_cast<const char*>(head.data()), head.size());
  if (starts_with_ascii_ci(skip_unicode_white_space(raw.starts_with("\xEF\xBB\xBF") ? raw.substr(3) : raw),
                           "##fileformat=vcf")) {
    return true;
  }
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    // The directive matches in any letter case, but the column header must be upper case and
    // followed by a tab.
    found = starts_with_ascii_ci(t, "##fileformat=vcf") || t.starts_with("#CHROM\t");
    return !found;
  });
  return found;
}

// Judges the first non-empty line alone: at least eight tab-separated fields, a numeric second
// field, and text in the first, fourth and fifth. A file that opens with a short comment line
// therefore fails here.
bool sniff_vcf_records(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return true;
    const std::vector<std::string_view> fields = bio_chem::split_tab_fields(line);
    found = fields.size() >= 8 && !fields[0].empty() && bio_chem::parse_record_unsigned(fields[1]).has_value() &&
            !fields[3].empty() && !fields[4].empty();
    return false;
  });
  return found;
}

namespace vcf_reader {
namespace {

constexpr std::uint64_t kVcfInputCap = 134217728;
constexpr std::size_t kMaxVcfLines = 2000000;
constexpr std::size_t kMaxVcfRows = 100000;
constexpr std::size_t kMaxVcfColumns = 256;
constexpr std::size_t kMaxVcfFieldBytes = 65536;
// Rows and cells run out together at 20 columns (100000 x 20). Narrower tables meet the row bound
// first; at 256 columns the cell bound allows 7812 rows.
constexpr std::size_t kMaxVcfCells = 2000000;

// The order matters: read_header compares by position, and check_variant and the column alignments
// use the same indexes, with POS at 1 and QUAL at 5.
constexpr std::string_view kFixedColumns[] = {"#CHROM", "POS", "ID", "REF", "ALT", "QUAL", "FILTER", "INFO"};

std::string vcf_line_message(std::size_t line, std::string_view what) {
  return "VCF line " + std::to_string(line) + " " + std::string(what);
}

// The first eight names must match exactly, letter case included; further columns may have any
// name.
Result<std::vector<std::string>> read_header(std::string_view line, std::size_t n) {
  const std::vector<std::string_view> cols = bio_chem::split_tab_fields(line);
  bool valid = cols.size() >= 8 && cols.size() <= kMaxVcfColumns;
  // Testing valid in the loop condition keeps a line with too few columns from being indexed past
  // its end.
  for (std::size_t i = 0; valid && i < 8; ++i) valid = cols[i] == kFixedColumns[i];
  if (!valid) return ConvertError::invalid("VCF column header at line " + std::to_string(n) + " is invalid");
  return std::vector<std::string>(cols.begin(), cols.end());
}

// Expects at least eight fields. The caller ensures this by comparing the count with the header's,
// which is never below eight.
Status check_variant(const std::vector<std::string_view>& fields, std::size_t n) {
  // These are #CHROM, ID, REF and ALT. A "." is not empty, so a missing ID written that way
  // passes.
  for (const std::size_t required : {0, 2, 3, 4})
    if (fields[required].empty()) return ConvertError::invalid(vcf_line_message(n, "has an empty required field"));
  const auto pos = bio_chem::parse_record_unsigned(fields[1]);
  if (!pos) return ConvertError::invalid(vcf_line_message(n, "POS is invalid"));
  if (*pos == 0) return ConvertError::invalid(vcf_line_message(n, "POS must be 1-based"));
  // A "." marks a missing quality and is kept as text.
  if (fields[5] != ".") {
    const auto qual = bio_chem::parse_record_float(fields[5]);
    if (!qual) return ConvertError::invalid(vcf_line_message(n, "QUAL is invalid"));
    if (!bio_chem::is_finite_value(*qual)) return ConvertError::invalid("VCF QUAL is non-finite");
  }
  // Covers every column, including INFO and the samples, which have no other check.
  for (const std::string_view field : fields) {
    if (field.size() > kMaxVcfFieldBytes)
      return ConvertError::limit(vcf_line_message(n, "field exceeds " + std::to_string(kMaxVcfFieldBytes) + " bytes"));
    if (bio_chem::has_control_character(field, false))
      return ConvertError::invalid(vcf_line_message(n, "contains a control character"));
  }
  return ok_status();
}

}  // namespace
}  // namespace vcf_reader

// Builds the whole table before any page is made, so a bad record late in the text fails the
// conversion without partial output.
ConvertResult convert_vcf_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace vcf_reader;
  LQ_TRY(bio_chem::check_record_text(text, "VCF", kMaxVcfLines));

  Table table;
  bool have_header = false;
  bool assumed_header = false;
  bool meta = false;
  bool file_format = false;
  bool fasta = false;
  std::size_t cells = 0;
  TextLines lines(text);
  std::size_t number = 0;
  while (std::optional<std::string_view> next = lines.next()) {
    ++number;
    std::string_view line = *next;
    if (line.size() > bio_chem::kMaxRecordLineBytes)
      return ConvertError::limit(
          vcf_line_message(number, "exceeds " + std::to_string(bio_chem::kMaxRecordLineBytes) + " bytes"));
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Must be tested before the general ## case, which would take it for a directive and let the
    // sequence lines below be read as records.
    if (line.starts_with("##FASTA")) {
      if (!have_header) return ConvertError::invalid("VCF #CHROM header is missing");
      fasta = true;
      break;
    }
    if (line.starts_with("##")) {
      // Once a directive has been seen, a record without a column header is an error instead of
      // getting assumed names.
      meta = true;
      if (starts_with_ascii_ci(line, "##fileformat=vcf")) file_format = true;
      continue;
    }
    if (line.front() == '#') {
      // Also refuses a header that follows records read under assumed names, since have_header is
      // set by then.
      if (have_header)
        return ConvertError::invalid("VCF has duplicate column header at line " + std::to_string(number));
      LQ_ASSIGN_OR_RETURN(table.header, read_header(line, number));
      have_header = true;
      continue;
    }
    const std::vector<std::string_view> fields = bio_chem::split_tab_fields(line);
    if (!have_header) {
      // Records without any header: the fixed columns, then FORMAT and one column per sample.
      if (meta || fields.size() < 8 || fields.size() > kMaxVcfColumns)
        return ConvertError::invalid("VCF data appears before #CHROM header");
      table.header.assign(std::begin(kFixedColumns), std::end(kFixedColumns));
      if (fields.size() > 8) table.header.emplace_back("FORMAT");
      // Ten fields give FORMAT and "sample 1"; eleven add "sample 2".
      for (std::size_t i = 9; i < fields.size(); ++i) table.header.push_back("sample " + std::to_string(i - 8));
      have_header = true;
      assumed_header = true;
    }
    // With assumed names, the first record sets the width that all later ones must have.
    if (fields.size() != table.header.size())
      return ConvertError::invalid(vcf_line_message(
          number,
          "has " + std::to_string(fields.size()) + " columns; expected " + std::to_string(table.header.size())));
    // Tested before the row is added, so exactly 100000 variants are accepted.
    if (table.rows.size() >= kMaxVcfRows)
      return ConvertError::limit("VCF exceeds " + std::to_string(kMaxVcfRows) + " variants");
    LQ_TRY(check_variant(fields, number));
    cells += fields.size();
    if (cells > kMaxVcfCells) return ConvertError::limit("VCF exceeds " + std::to_string(kMaxVcfCells) + " cells");
    table.rows.emplace_back(fields.begin(), fields.end());
  }
  if (!have_header) return ConvertError::invalid("VCF #CHROM header is missing");
  if (table.rows.empty()) return ConvertError::invalid("VCF contains no variant rows");

  Warnings warnings;
  if (meta)
    warnings.emplace_back("VCF metadata directives were ignored; reference URLs and descriptions were not loaded");
  if (fasta) warnings.emplace_back("embedded VCF ##FASTA sequence data was omitted");
  // An assumed header gets its own warning in place of the one about the missing directive, so the
  // two never appear together.
  if (assumed_header)
    warnings.emplace_back("VCF header was missing; the records were read under the fixed VCF columns");
  else if (!file_format)
    warnings.emplace_back("VCF ##fileformat directive was missing; the tabular header was accepted");
  table.alignments.assign(table.header.size(), ColumnAlignment::Left);
  // POS and QUAL are numbers and line up on the right. Both indexes exist because the header has
  // at least eight columns.
  table.alignments[1] = ColumnAlignment::Right;
  table.alignments[5] = ColumnAlignment::Right;
  LQ_TRY(bio_chem::paginate_record_table(
      std::move(table), "vcf", "vcf", "VCF variant annotations",
      "Variant and sample fields are displayed inertly; no reference or genotype analysis is performed", warnings,
      options, sink));
  return warnings;
}

ConvertResult convert_vcf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      bio_chem::read_record_input(input_path, options, vcf_reader::kVcfInputCap, "VCF input"));
  // The text is a view into bytes, which must stay alive until the conversion returns.
  return convert_vcf_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
