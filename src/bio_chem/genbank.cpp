// The "genbank" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <optional>
#include <string>
#include <string_view>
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

bool sniff_genbank(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  return (first.size() == 5 && starts_with_upper(first, "LOCUS")) || starts_with_upper(first, "LOCUS ");
}

namespace genbank_reader {
namespace {

using bio_chem::check_flat_field;
using bio_chem::parse_record_unsigned;
using bio_chem::split_ascii_white_space;

constexpr bio_chem::SequenceRecordForm kGenBankForm{"GenBank", "LOCUS", "ORIGIN"};

enum class Continued { None, Definition, Accession };

struct GenBankRecord {
  std::string locus;
  std::string length;
  std::string molecule;
  std::string topology;
  std::string accession;
  std::string definition;
  std::string sequence;
  std::uint64_t features = 0;
  bool in_features = false;
  bool in_origin = false;
  Continued continued = Continued::None;
};

struct GenBankReading {
  std::optional<GenBankRecord> record;
  bio_chem::SequenceRecords tally;
};

std::string line_message(std::string_view what, std::size_t line, std::string_view rest) {
  return "GenBank " + std::string(what) + std::to_string(line) + std::string(rest);
}

bool is_locus_line(std::string_view line) {
  return (line.size() == 5 && starts_with_ascii_ci(line, "LOCUS")) || starts_with_ascii_ci(line, "LOCUS ");
}

bool is_feature_key_line(std::string_view raw) {
  if (raw.size() <= 20 || raw.substr(0, 5) != "     ") return false;
  for (const char c : raw.substr(5, 16)) {
    if (!is_ascii_white_space(c) && c != '\v') return true;
  }
  return false;
}

Status finish_genbank_record(GenBankRecord record, bool unterminated, GenBankReading& reading) {
  const bio_chem::DeclaredLength length{parse_record_unsigned(record.length), "ORIGIN length", "LOCUS length"};
  return bio_chem::finish_sequence_record(
      kGenBankForm, unterminated,
      {std::move(record.locus), std::move(record.length), std::move(record.molecule), std::move(record.topology),
       std::move(record.accession), std::move(record.definition)},
      record.features, record.sequence, length, reading.tally);
}

Status start_genbank_record(std::string_view line, std::size_t n, GenBankReading& reading) {
  if (reading.record) {
    LQ_TRY(finish_genbank_record(std::move(*reading.record), true, reading));
    reading.record.reset();
  }
  const std::vector<std::string_view> words = split_ascii_white_space(line);
  if (words.size() < 2) return ConvertError::invalid(line_message("LOCUS line ", n, " is missing a locus name"));
  GenBankRecord record;
  record.locus = std::string(words[1]);
  if (words.size() >= 3) record.length = std::string(words[2]);
  if (words.size() >= 5) record.molecule = std::string(words[4]);
  if (words.size() >= 6) record.topology = std::string(words[5]);
  LQ_TRY(check_flat_field(record.locus, "GenBank locus"));
  LQ_TRY(check_flat_field(record.length, "GenBank length"));
  reading.record = std::move(record);
  return ok_status();
}

Status read_origin_line(std::string_view line, std::size_t n, GenBankRecord& record) {
  const std::vector<std::string_view> words = split_ascii_white_space(line);
  if (words.empty() || !parse_record_unsigned(words[0]))
    return ConvertError::invalid(line_message("ORIGIN line ", n, " has an invalid position"));
  for (std::size_t i = 1; i < words.size(); ++i) {
    for (const char c : words[i]) {
      if (!is_ascii_letter(c) && c != '-')
        return ConvertError::invalid(line_message("ORIGIN line ", n, " contains a non-sequence character"));
    }
    record.sequence += words[i];
    if (record.sequence.size() > bio_chem::kMaxRecordSequenceBytes)
      return ConvertError::limit("GenBank ORIGIN sequence exceeds " +
                                 std::to_string(bio_chem::kMaxRecordSequenceBytes) + " bytes");
  }
  return ok_status();
}

Status read_genbank_line(std::string_view raw, std::string_view line, std::size_t n, GenBankRecord& record) {
  if (raw.starts_with("DEFINITION")) {
    record.definition = std::string(trim_unicode_white_space(bio_chem::text_from_byte(raw, 12)));
    record.continued = Continued::Definition;
    return check_flat_field(record.definition, "GenBank definition");
  }
  if (raw.starts_with("ACCESSION")) {
    record.accession.clear();
    for (const std::string_view word : split_ascii_white_space(bio_chem::text_from_byte(raw, 12))) {
      if (!record.accession.empty()) record.accession += ' ';
      record.accession += word;
    }
    record.continued = Continued::Accession;
    return check_flat_field(record.accession, "GenBank accession");
  }
  if (raw.starts_with("FEATURES") || raw.starts_with("ORIGIN")) {
    record.in_features = raw.starts_with("FEATURES");
    record.in_origin = !record.in_features;
    record.continued = Continued::None;
    return ok_status();
  }
  if (record.in_origin) return read_origin_line(line, n, record);
  if (record.in_features) {
    if (!is_feature_key_line(raw)) return ok_status();
    return bio_chem::count_sequence_feature("GenBank", record.features);
  }
  if (raw.size() > 11 && split_ascii_white_space(raw.substr(0, 12)).empty()) {
    const std::string_view rest = trim_unicode_white_space(bio_chem::text_from_byte(raw, 12));
    if (rest.empty()) return ok_status();
    if (record.continued == Continued::Definition)
      return bio_chem::append_flat_field(record.definition, rest, "GenBank definition");
    if (record.continued == Continued::Accession)
      return bio_chem::append_flat_field(record.accession, rest, "GenBank accession");
    return ok_status();
  }
  record.continued = Continued::None;
  return ok_status();
}

}  // namespace
}  // namespace genbank_reader

ConvertResult convert_genbank_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace genbank_reader;
  LQ_TRY(bio_chem::check_record_text(text, "GenBank", bio_chem::kMaxSequenceRecordLines));

  GenBankReading reading;
  LQ_TRY(bio_chem::walk_record_lines(
      text, "GenBank", [&](std::string_view raw, std::string_view line, std::size_t number) -> Status {
        if (is_locus_line(line)) return start_genbank_record(line, number, reading);
        if (!reading.record) {
          if (!line.starts_with("##"))
            return ConvertError::invalid(line_message("line ", number, " appeared before LOCUS"));
          bio_chem::push_warning(reading.tally.warnings, "GenBank preamble metadata was ignored");
          return ok_status();
        }
        if (line == "//") {
          LQ_TRY(finish_genbank_record(std::move(*reading.record), false, reading));
          reading.record.reset();
          return ok_status();
        }
        return read_genbank_line(raw, line, number, *reading.record);
      }));
  if (reading.record) LQ_TRY(finish_genbank_record(std::move(*reading.record), true, reading));
  LQ_TRY(bio_chem::close_sequence_records("GenBank", reading.tally));
  return bio_chem::paginate_sequence_records(
      std::move(reading.tally), "genbank", "GenBank records",
      "GenBank metadata and sequence text are displayed inertly without external lookup",
      {"Record", "Locus", "Length", "Molecule", "Topology", "Accession", "Definition", "Features", "Sequence length",
       "Origin preview"},
      {0, 2, 7, 8}, options, sink);
}

ConvertResult convert_genbank(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      bio_chem::read_record_input(input_path, options, bio_chem::kSequenceRecordInputCap, "GenBank input"));
  return convert_genbank_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
