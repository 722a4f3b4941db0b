// The "genbank" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/flat_file_records.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "bio_chem/sequence_records.hpp"

namespace lq {
namespace genbank_reader {
namespace {

using bio_chem::FlatField;
using bio_chem::FlatFileRecord;
using bio_chem::FlatSection;
using bio_chem::split_ascii_white_space;

// The record's fields and the names of their columns, in order.
enum Column : std::size_t { kLocus, kLength, kMolecule, kTopology, kAccession, kDefinition };

// A Column value is both the index into record.fields and the position of its title here, so the
// enum and this list must be reordered or extended together.
constexpr std::array<std::string_view, 6> kColumns{"Locus",    "Length",    "Molecule",
                                                   "Topology", "Accession", "Definition"};

// "##" comment lines may stand before a record, indented too; every ORIGIN line begins with
// its position. The LOCUS length is one word, so its first number is the whole text.
constexpr bio_chem::FlatFileForm kGenBankForm{
    .names = {"GenBank", "LOCUS", "ORIGIN"},
    .preamble = {{"##"}, true},
    .sequence = {bio_chem::SequenceNumbers::LeadingPosition, "-"},
    .length = {kLength, "ORIGIN length", "LOCUS length"},
    .pages = {"genbank", "GenBank records",
              "GenBank metadata and sequence text are displayed inertly without external lookup", kColumns,
              "Origin preview"}};

// Case is ignored, but the keyword must be the whole line or be followed by a space: "locus AB1"
// matches, while "LOCUSTAG" and "LOCUS" followed by a tab do not.
bool is_locus_line(std::string_view line) {
  return (line.size() == 5 && starts_with_ascii_ci(line, "LOCUS")) || starts_with_ascii_ci(line, "LOCUS ");
}

// The key stands at byte indexes 5 to 20. Requiring more than 20 bytes makes substr(5, 16) a full
// 16 bytes, so a shorter line is never counted as a feature.
bool is_feature_key_line(std::string_view raw) {
  return raw.size() > 20 && raw.starts_with("     ") && bio_chem::key_columns_filled(raw.substr(5, 16), "");
}

// Rebuilds the text with one space between words and none at the ends: "  U1   U2 " becomes "U1
// U2".
std::string joined_words(std::string_view text) {
  std::string out;
  for (const std::string_view word : split_ascii_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

class GenBankReader final : public bio_chem::FlatFileReader {
 public:
  GenBankReader() : FlatFileReader(kGenBankForm) {}

 private:
  bool opens_record(std::string_view, std::string_view line) const override { return is_locus_line(line); }

  // Words are taken by position. In "LOCUS AB1 5028 bp DNA linear", words 1, 2, 4 and 5 give
  // locus, length, molecule and topology; word 3, the unit, is skipped.
  Result<FlatFileRecord> open_record(std::string_view, std::string_view line, std::size_t n) override {
    const std::vector<std::string_view> words = split_ascii_white_space(line);
    // A bare "LOCUS" satisfies is_locus_line and so reaches this point with a single word.
    if (words.size() < 2)
      return ConvertError::invalid("GenBank LOCUS line " + std::to_string(n) + " is missing a locus name");
    FlatFileRecord record(kGenBankForm);
    if (words.size() >= 5) record.fields[kMolecule] = std::string(words[4]);
    if (words.size() >= 6) record.fields[kTopology] = std::string(words[5]);
    LQ_TRY(bio_chem::set_field(record, {kLocus, "GenBank locus"}, std::string(words[1])));
    // A missing length is passed on as empty text instead of being refused here.
    LQ_TRY(bio_chem::set_field(record, {kLength, "GenBank length"},
                               words.size() >= 3 ? std::string(words[2]) : std::string()));
    return record;
  }

  // The header keywords stand in column 1 and are read in every section; each replaces the
  // field's earlier text.
  Status record_line(FlatFileRecord& record, std::string_view raw, std::string_view line, std::size_t n) override {
    // The test uses the raw line, so an indented "DEFINITION" inside continuation text does not
    // start the field again. The value begins at byte 12, after the keyword and its padding; a
    // shorter line gives an empty value.
    if (raw.starts_with("DEFINITION")) {
      record.continued = FlatField{kDefinition, "GenBank definition"};
      return bio_chem::set_field(record, *record.continued,
                                 std::string(trim_unicode_white_space(bio_chem::text_from_byte(raw, 12))));
    }
    if (raw.starts_with("ACCESSION")) {
      record.continued = FlatField{kAccession, "GenBank accession"};
      return bio_chem::set_field(record, *record.continued, joined_words(bio_chem::text_from_byte(raw, 12)));
    }
    // Entering either section drops the continued field, and text after the keyword on this line
    // is not read.
    if (raw.starts_with("FEATURES") || raw.starts_with("ORIGIN")) {
      record.section = raw.starts_with("FEATURES") ? FlatSection::Features : FlatSection::Sequence;
      record.continued.reset();
      return ok_status();
    }
    // Both sections return before the continuation step below, so deeply indented qualifier lines
    // cannot be appended to a definition or accession.
    if (record.section == FlatSection::Sequence) return read_sequence_line(record, line, n);
    // Qualifiers and wrapped locations are accepted without being counted; only a line with a key
    // adds a feature.
    if (record.section == FlatSection::Features) return is_feature_key_line(raw) ? count_feature(record) : ok_status();
    if (const auto text = bio_chem::indented_text(raw, 12)) return bio_chem::continue_field(record, *text);
    // Another header keyword, such as "KEYWORDS", ends the continuation. Without this reset, its
    // own indented lines would be added to the preceding definition or accession.
    record.continued.reset();
    return ok_status();
  }
};

}  // namespace
}  // namespace genbank_reader

// Shares its test with opens_record, so detection and reading agree on what a LOCUS line is.
bool sniff_genbank(std::span<const std::uint8_t> head) {
  return genbank_reader::is_locus_line(bio_chem::flat_file_head_line(head));
}

// Each call builds its own reader, so no reader state passes from one conversion to the next.
ConvertResult convert_genbank_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  return genbank_reader::GenBankReader().convert(text, options, sink);
}

ConvertResult convert_genbank(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return genbank_reader::GenBankReader().convert_file(input_path, options, sink);
}

}  // namespace lq
