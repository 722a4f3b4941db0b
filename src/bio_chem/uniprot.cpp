// The "uniprot" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "bio_chem/sequence_records.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::starts_with_upper;

}  // namespace

bool sniff_uniprot(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  if (!starts_with_upper(first, "ID   ")) return false;
  // The review status is matched in the line's ASCII upper-case form ("Reviewed;" as the
  // entries write it).
  std::string upper(first);
  for (char& c : upper) c = ascii_upper(c);
  return contains(upper, "REVIEWED;") || contains(upper, "UNREVIEWED;");
}

namespace uniprot_reader {
namespace {

using bio_chem::append_flat_field;
using bio_chem::check_flat_field;
using bio_chem::parse_record_unsigned;
using bio_chem::split_ascii_white_space;

constexpr bio_chem::SequenceRecordForm kUniProtForm{"UniProt", "ID", "SQ"};

enum class Continued { None, Accession, ProteinName, Gene, Organism };

struct UniProtEntry {
  std::string entry;
  std::string review;
  std::string accession;
  std::string protein_name;
  std::string gene;
  std::string organism;
  std::string declared_length;
  std::string sequence;
  std::uint64_t features = 0;
  bool in_sq = false;
  Continued continued = Continued::None;
};

struct UniProtReading {
  std::optional<UniProtEntry> entry;
  bool metadata = false;
  bio_chem::SequenceRecords tally;
};

bool is_id_line(std::string_view raw) {
  if (raw.size() < 5) return false;
  const std::string upper = ascii_upper(raw);
  return upper.starts_with("ID   ") &&
         (upper.find("REVIEWED;") != std::string::npos || upper.find("UNREVIEWED;") != std::string::npos);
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
  if (text.size() < 15) return false;
  for (const char c : text.substr(0, 15)) {
    if (!is_ascii_white_space(c) && c != '\v' && c != '/') return true;
  }
  return false;
}

Status finish_uniprot_record(UniProtEntry entry, bool unterminated, UniProtReading& reading) {
  bio_chem::DeclaredLength length{std::nullopt, "sequence length", "declared length"};
  for (const std::string_view word : split_ascii_white_space(entry.declared_length)) {
    if ((length.value = parse_record_unsigned(word))) break;
  }
  return bio_chem::finish_sequence_record(
      kUniProtForm, unterminated,
      {std::move(entry.entry), std::move(entry.review), std::move(entry.accession), std::move(entry.protein_name),
       std::move(entry.gene), std::move(entry.organism), std::move(entry.declared_length)},
      entry.features, entry.sequence, length, reading.tally);
}

Status start_uniprot_entry(std::string_view raw, UniProtReading& reading) {
  if (reading.entry) {
    LQ_TRY(finish_uniprot_record(std::move(*reading.entry), true, reading));
    reading.entry.reset();
  }
  const std::string_view rest = bio_chem::text_from_byte(raw, 5);
  const std::vector<std::string_view> words = split_ascii_white_space(rest);
  if (words.empty()) return ConvertError::invalid("UniProt ID line has no entry name");
  UniProtEntry entry;
  entry.entry = std::string(words[0]);
  entry.review = ascii_upper(rest).find("UNREVIEWED;") != std::string::npos ? "Unreviewed" : "Reviewed";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (ascii_upper(words[i]) != "AA.") continue;
    if (i > 0) entry.declared_length = std::string(words[i - 1]);
    break;
  }
  LQ_TRY(check_flat_field(entry.entry, "UniProt entry"));
  LQ_TRY(check_flat_field(entry.declared_length, "UniProt declared length"));
  reading.entry = std::move(entry);
  return ok_status();
}

Status append_continued(UniProtEntry& entry, std::string_view value) {
  switch (entry.continued) {
    case Continued::Accession: return append_flat_field(entry.accession, value, "UniProt accession");
    case Continued::ProteinName: return append_flat_field(entry.protein_name, value, "UniProt protein name");
    case Continued::Gene: return append_flat_field(entry.gene, value, "UniProt gene");
    case Continued::Organism: return append_flat_field(entry.organism, value, "UniProt organism");
    case Continued::None: break;
  }
  return ok_status();
}

Status read_uniprot_line(std::string_view raw, std::string_view line, std::size_t n, UniProtReading& reading) {
  UniProtEntry& entry = *reading.entry;
  if (entry.in_sq) return bio_chem::append_sq_line("UniProt", line, n, entry.sequence);
  for (const auto& [code, field] : {std::pair{"AC", Continued::Accession}, std::pair{"DE", Continued::ProteinName},
                                    std::pair{"GN", Continued::Gene}, std::pair{"OS", Continued::Organism}}) {
    if (const auto rest = match_line_code(raw, code)) {
      entry.continued = field;
      return append_continued(entry, *rest);
    }
  }
  if (const auto rest = match_line_code(raw, "SQ")) {
    entry.in_sq = true;
    entry.continued = Continued::None;
    entry.declared_length = sq_length_summary(*rest);
    return ok_status();
  }
  if (raw.size() > 4 && raw.starts_with("FT   ")) {
    if (!is_uniprot_feature_key(raw.substr(5))) return ok_status();
    return bio_chem::count_sequence_feature("UniProt", entry.features);
  }
  for (const std::string_view code : {"CC", "DR", "RX", "DT", "KW", "PE"}) {
    if (match_line_code(raw, code)) {
      reading.metadata = true;
      entry.continued = Continued::None;
      return ok_status();
    }
  }
  if (raw.size() > 4 && split_ascii_white_space(raw.substr(0, 5)).empty())
    return append_continued(entry, bio_chem::text_from_byte(raw, 5));
  return ok_status();
}

}  // namespace
}  // namespace uniprot_reader

ConvertResult convert_uniprot_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace uniprot_reader;
  LQ_TRY(bio_chem::check_record_text(text, "UniProt", bio_chem::kMaxSequenceRecordLines));

  UniProtReading reading;
  LQ_TRY(bio_chem::walk_record_lines(
      text, "UniProt", [&](std::string_view raw, std::string_view line, std::size_t number) -> Status {
        if (is_id_line(raw)) return start_uniprot_entry(raw, reading);
        if (!reading.entry)
          return ConvertError::invalid("UniProt line " + std::to_string(number) + " appeared before ID");
        if (line == "//") {
          LQ_TRY(finish_uniprot_record(std::move(*reading.entry), false, reading));
          reading.entry.reset();
          return ok_status();
        }
        return read_uniprot_line(raw, line, number, reading);
      }));
  if (reading.entry) LQ_TRY(finish_uniprot_record(std::move(*reading.entry), true, reading));
  LQ_TRY(bio_chem::close_sequence_records("UniProt", reading.tally));
  if (reading.metadata)
    reading.tally.warnings.emplace_back(
        "UniProt cross-reference and descriptive metadata lines were ignored or kept inert");
  return bio_chem::paginate_sequence_records(
      std::move(reading.tally), "uniprot", "UniProtKB protein records",
      "UniProt annotations and sequence text are displayed inertly without external lookup",
      {"Record", "Entry", "Review", "Accession", "Protein name", "Gene", "Organism", "Declared length", "Features",
       "Sequence length", "SQ preview"},
      {0, 7, 8, 9}, options, sink);
}

ConvertResult convert_uniprot(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      bio_chem::read_record_input(input_path, options, bio_chem::kSequenceRecordInputCap, "UniProt input"));
  return convert_uniprot_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
