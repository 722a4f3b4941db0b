// The "embl" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/flat_file_records.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "bio_chem/sequence_records.hpp"

namespace lq {
namespace embl_reader {
namespace {

// The record's fields and the names of their columns, in order.
enum Column : std::size_t { kIdentifier, kDeclaredLength, kMolecule, kTopology, kAccession, kDescription };

// The order has to match Column, which also indexes record.fields. The base reader puts these
// names after "Record" as they stand, so a name moved alone would head another field's values.
constexpr std::array<std::string_view, 6> kColumns{"ID",       "Declared length", "Molecule",
                                                   "Topology", "Accession",       "Description"};

// Preamble XX and CC lines are tested as written; the SQ data lines end with their count.
constexpr bio_chem::FlatFileForm kEmblForm{
    .names = {"EMBL", "ID", "SQ"},
    .preamble = {{"XX", "CC"}, false},
    .sequence = {bio_chem::SequenceNumbers::EitherEnd, "-*"},
    .length = {kDeclaredLength, "SQ length", "declared length"},
    .pages = {"embl", "EMBL-Bank records",
              "EMBL metadata and sequence text are displayed inertly without external lookup", kColumns, "SQ preview"}};

// "ID" and three spaces, in any letter case.
bool is_id_line(std::string_view raw) { return raw.size() >= 5 && starts_with_ascii_ci(raw, "ID   "); }

// Returns at least one item, since text without a semicolon, even empty text, is pushed whole. A
// closing semicolon adds an empty last item: "AB1; linear;" gives "AB1", "linear" and "". The
// items are views into `text`.
std::vector<std::string_view> split_semicolon_items(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = text.find(';', start);
    out.push_back(trim_unicode_white_space(
        text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start)));
    if (semi == std::string_view::npos) return out;
    start = semi + 1;
  }
}

// Expects upper-cased text, because the suffixes are compared exactly. Their leading blank is
// required: "1859 BP" passes, "1859BP" does not.
bool is_length_item(const std::string& upper) {
  return upper.size() > 2 && (upper.ends_with(" BP") || upper.ends_with(" AA"));
}

// For "Sequence 1859 BP; 609 A; 434 C" this returns "Sequence 1859 BP" in its original letters,
// and end_record later takes 1859 as the first number among its words. Without such an item the
// result is empty and no declared number is found.
std::string embl_sq_length_item(std::string_view text) {
  for (const std::string_view item : split_semicolon_items(text)) {
    const std::string upper = ascii_upper(item);
    if (upper.size() >= 9 && upper.starts_with("SEQUENCE ") && is_length_item(upper)) return std::string(item);
  }
  return {};
}

// The key columns 6 to 21 of an FT line; a character cut at the 21st byte leaves the line
// uncounted.
bool is_feature_key(std::string_view line) {
  if (line.size() < 21) return false;
  // line[21] is the first byte after the key columns. The bit pattern 10xxxxxx marks a UTF-8
  // continuation byte, so the slice below would end inside a character.
  if (line.size() > 21 && (static_cast<unsigned char>(line[21]) & 0xC0) == 0x80) return false;
  return !trim_unicode_white_space(line.substr(5, 16)).empty();
}

class EmblReader final : public bio_chem::FlatFileReader {
 public:
  // The base class keeps a reference to the form, so the form must outlive the reader; a
  // namespace-scope constant does.
  EmblReader() : FlatFileReader(kEmblForm) {}

 private:
  bool opens_record(std::string_view raw, std::string_view) const override { return is_id_line(raw); }

  Result<bio_chem::FlatFileRecord> open_record(std::string_view raw, std::string_view, std::size_t) override {
    const std::string_view text = raw.starts_with("ID   ") ? raw.substr(5) : std::string_view();
    const std::vector<std::string_view> items = split_semicolon_items(text);
    if (items.empty() || items[0].empty()) return ConvertError::invalid("EMBL ID line has no identifier");
    bio_chem::FlatFileRecord record(kEmblForm);
    // Items are told apart by content, not by position. Molecule names match as substrings, so
    // "genomic DNA" and "mRNA" both count; an item of no known kind, such as "SV 1", is dropped,
    // and a later item of the same kind replaces an earlier one.
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::string upper = ascii_upper(items[i]);
      if (upper == "LINEAR" || upper == "CIRCULAR") {
        record.fields[kTopology] = std::string(items[i]);
      } else if (upper.find("DNA") != std::string::npos || upper.find("RNA") != std::string::npos ||
                 upper.find("PROTEIN") != std::string::npos || upper.find("PEPTIDE") != std::string::npos) {
        record.fields[kMolecule] = std::string(items[i]);
      } else if (is_length_item(upper)) {
        record.fields[kDeclaredLength] = std::string(items[i]);
      }
    }
    LQ_TRY(bio_chem::set_field(record, {kIdentifier, "EMBL identifier"}, std::string(items[0])));
    return record;
  }

  // The tags come before the sequence block: a DE, AC, FT or SQ line is read as such there too.
  Status record_line(bio_chem::FlatFileRecord& record, std::string_view raw, std::string_view line,
                     std::size_t n) override {
    // Repeated DE or AC lines add to the same field, and the latest of the two tags decides where
    // indented lines go.
    if (const auto text = bio_chem::tag_text(raw, "DE"))
      return bio_chem::begin_field(record, {kDescription, "EMBL description"}, *text);
    if (const auto text = bio_chem::tag_text(raw, "AC"))
      return bio_chem::begin_field(record, {kAccession, "EMBL accession"}, *text);
    if (bio_chem::tag_text(raw, "FT")) return is_feature_key(raw) ? count_feature(record) : ok_status();
    if (const auto text = bio_chem::tag_text(raw, "SQ")) {
      record.section = bio_chem::FlatSection::Sequence;
      // Replaces whatever length the ID line gave, even when the SQ line yields an empty text.
      record.fields[kDeclaredLength] = embl_sq_length_item(*text);
      return ok_status();
    }
    // Has to precede the indentation test: sequence lines usually start with blanks too, and their
    // residues would otherwise be appended to the description or accession.
    if (record.section == bio_chem::FlatSection::Sequence) return read_sequence_line(record, line, n);
    if (const auto text = bio_chem::indented_text(raw, 5)) return bio_chem::continue_field(record, *text);
    return ok_status();
  }
};

}  // namespace
}  // namespace embl_reader

bool sniff_embl(std::span<const std::uint8_t> head) {
  return embl_reader::is_id_line(bio_chem::flat_file_head_line(head));
}

// Builds a new reader for each call, because the reader keeps its open record and its results as
// members.
ConvertResult convert_embl_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  return embl_reader::EmblReader().convert(text, options, sink);
}

ConvertResult convert_embl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return embl_reader::EmblReader().convert_file(input_path, options, sink);
}

}  // namespace lq
