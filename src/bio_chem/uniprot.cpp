// The "uniprot" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/flat_file_records.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "bio_chem/sequence_records.hpp"

namespace lq {
namespace uniprot_reader {
namespace {

using bio_chem::FlatField;
using bio_chem::FlatFileRecord;
using bio_chem::split_ascii_white_space;

// The entry's fields and the names of their columns, in order.
enum Column : std::size_t { kEntry, kReview, kAccession, kProteinName, kGene, kOrganism, kDeclaredLength };

constexpr std::array<std::string_view, 7> kColumns{"Entry", "Review",   "Accession",      "Protein name",
                                                   "Gene",  "Organism", "Declared length"};

// Nothing may stand before an entry. The sequence lines carry no numbers, though a position
// or a count is read as on EMBL lines.
constexpr bio_chem::FlatFileForm kUniProtForm{
    .names = {"UniProt", "ID", "SQ"},
    .preamble = {},
    .sequence = {bio_chem::SequenceNumbers::EitherEnd, "-*"},
    .length = {kDeclaredLength, "sequence length", "declared length"},
    .pages = {"uniprot", "UniProtKB protein records",
              "UniProt annotations and sequence text are displayed inertly without external lookup", kColumns,
              "SQ preview"}};

// "ID" and three spaces in any letter case, with a review status ("Reviewed;" as the entries
// write it, matched in the line's ASCII upper-case form), or in the older layout a data
// class and the molecule type ("STANDARD;      PRT;", "PRELIMINARY; PRT;"), which an EMBL
// entry of the same age ("standard; DNA;") does not carry.
bool is_id_line(std::string_view raw) {
  if (raw.size() < 5) return false;
  const std::string upper = ascii_upper(raw);
  if (!upper.starts_with("ID   ")) return false;
  if (upper.find("REVIEWED;") != std::string::npos) return true;  // UNREVIEWED; too
  const std::vector<std::string_view> words = split_ascii_white_space(std::string_view(upper).substr(5));
  return words.size() >= 3 && (words[1] == "STANDARD;" || words[1] == "PRELIMINARY;") && words[2] == "PRT;";
}

// The review status of an ID line: the older data classes STANDARD (reviewed) and
// PRELIMINARY (not yet reviewed) stand for the two statuses.
std::string_view review_status(std::string_view rest) {
  const std::string upper = ascii_upper(rest);
  const bool unreviewed =
      upper.find("UNREVIEWED;") != std::string::npos || upper.find("PRELIMINARY;") != std::string::npos;
  return unreviewed ? "Unreviewed" : "Reviewed";
}

std::optional<std::string_view> match_line_code(std::string_view raw, std::string_view code) {
  if (raw.size() < 2 || !starts_with_ascii_ci(raw, code)) return std::nullopt;
  return trim_unicode_white_space(raw.substr(2));
}

std::string sq_length_summary(std::string_view rest) {
  const std::vector<std::string_view> words = split_ascii_white_space(rest);
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string upper = ascii_upper(words[i]);
    if (upper == "AA;" || upper == "BP;") return std::string(words[i - 1]) + " " + std::string(words[i]);
  }
  return {};
}

bool is_uniprot_feature_key(std::string_view text) {
  return text.size() >= 15 && bio_chem::key_columns_filled(text.substr(0, 15), "/");
}

class UniProtReader final : public bio_chem::FlatFileReader {
 public:
  UniProtReader() : FlatFileReader(kUniProtForm) {}

 private:
  bool opens_record(std::string_view raw, std::string_view) const override { return is_id_line(raw); }

  Result<FlatFileRecord> open_record(std::string_view raw, std::string_view, std::size_t) override {
    const std::string_view rest = bio_chem::text_from_byte(raw, 5);
    const std::vector<std::string_view> words = split_ascii_white_space(rest);
    if (words.empty()) return ConvertError::invalid("UniProt ID line has no entry name");
    FlatFileRecord entry(kUniProtForm);
    entry.fields[kReview] = review_status(rest);
    std::string declared;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (ascii_upper(words[i]) != "AA.") continue;
      if (i > 0) declared = std::string(words[i - 1]);
      break;
    }
    LQ_TRY(bio_chem::set_field(entry, {kEntry, "UniProt entry"}, std::string(words[0])));
    LQ_TRY(bio_chem::set_field(entry, {kDeclaredLength, "UniProt declared length"}, std::move(declared)));
    return entry;
  }

  // Inside the sequence block every line is sequence. The line codes before it match in any
  // letter case, but FT is read as written.
  Status record_line(FlatFileRecord& entry, std::string_view raw, std::string_view line, std::size_t n) override {
    if (entry.section == bio_chem::FlatSection::Sequence) return read_sequence_line(entry, line, n);
    for (const auto& [code, field] : {std::pair{"AC", FlatField{kAccession, "UniProt accession"}},
                                      std::pair{"DE", FlatField{kProteinName, "UniProt protein name"}},
                                      std::pair{"GN", FlatField{kGene, "UniProt gene"}},
                                      std::pair{"OS", FlatField{kOrganism, "UniProt organism"}}}) {
      if (const auto rest = match_line_code(raw, code)) return bio_chem::begin_field(entry, field, *rest);
    }
    if (const auto rest = match_line_code(raw, "SQ")) {
      entry.section = bio_chem::FlatSection::Sequence;
      entry.continued.reset();
      entry.fields[kDeclaredLength] = sq_length_summary(*rest);
      return ok_status();
    }
    if (const auto text = bio_chem::tag_text(raw, "FT"))
      return is_uniprot_feature_key(*text) ? count_feature(entry) : ok_status();
    for (const std::string_view code : {"CC", "DR", "RX", "DT", "KW", "PE"}) {
      if (match_line_code(raw, code)) {
        metadata_ = true;
        entry.continued.reset();
        return ok_status();
      }
    }
    if (const auto text = bio_chem::indented_text(raw, 5)) return bio_chem::continue_field(entry, *text);
    return ok_status();
  }

  void closing_warnings(Warnings& warnings) const override {
    if (metadata_)
      warnings.emplace_back("UniProt cross-reference and descriptive metadata lines were ignored or kept inert");
  }

  bool metadata_ = false;  // a CC, DR, RX, DT, KW or PE line was passed over
};

}  // namespace
}  // namespace uniprot_reader

bool sniff_uniprot(std::span<const std::uint8_t> head) {
  return uniprot_reader::is_id_line(bio_chem::flat_file_head_line(head));
}

ConvertResult convert_uniprot_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  return uniprot_reader::UniProtReader().convert(text, options, sink);
}

ConvertResult convert_uniprot(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return uniprot_reader::UniProtReader().convert_file(input_path, options, sink);
}

}  // namespace lq
