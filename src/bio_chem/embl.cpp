// The "embl" format: its content sniffer and its converter entry.
#include "bio_chem/bio_chem.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "bio_chem/record_text.hpp"
#include "bio_chem/sequence_records.hpp"
#include "sniff/sniff_lines.hpp"

namespace lq {
namespace {

using bio_chem::first_non_blank_trimmed;
using bio_chem::valid_text;
using sniff::starts_with_upper;

}  // namespace

bool sniff_embl(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_upper(first_non_blank_trimmed(text), "ID   ");
}

namespace embl_reader {
namespace {

using bio_chem::parse_record_unsigned;

constexpr bio_chem::SequenceRecordForm kEmblForm{"EMBL", "ID", "SQ"};

enum class Continuation { None, Accession, Description };

struct EmblRecord {
  std::string identifier;
  std::string declared_length;
  std::string molecule;
  std::string topology;
  std::string accession;
  std::string description;
  std::string sequence;
  std::uint64_t features = 0;
  bool sequence_data = false;
  Continuation continuation = Continuation::None;
};

struct EmblReading {
  std::optional<EmblRecord> record;
  bio_chem::SequenceRecords tally;
};

Status append_embl_accession(EmblRecord& record, std::string_view text) {
  return bio_chem::append_flat_field(record.accession, text, "EMBL accession");
}

Status append_embl_description(EmblRecord& record, std::string_view text) {
  return bio_chem::append_flat_field(record.description, text, "EMBL description");
}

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

bool is_length_item(const std::string& upper) {
  return upper.size() > 2 && (upper.ends_with(" BP") || upper.ends_with(" AA"));
}

std::string embl_sq_length_item(std::string_view text) {
  for (const std::string_view item : split_semicolon_items(text)) {
    const std::string upper = ascii_upper(item);
    if (upper.size() >= 9 && upper.starts_with("SEQUENCE ") && is_length_item(upper)) return std::string(item);
  }
  return {};
}

Status finish_embl_record(EmblRecord record, bool closed, EmblReading& reading) {
  bio_chem::DeclaredLength length{std::nullopt, "SQ length", "declared length"};
  for (const std::string_view token : bio_chem::split_ascii_white_space(record.declared_length)) {
    if ((length.value = parse_record_unsigned(token))) break;
  }
  return bio_chem::finish_sequence_record(
      kEmblForm, !closed,
      {std::move(record.identifier), std::move(record.declared_length), std::move(record.molecule),
       std::move(record.topology), std::move(record.accession), std::move(record.description)},
      record.features, record.sequence, length, reading.tally);
}

Status start_record(std::string_view line, EmblReading& reading) {
  if (reading.record) {
    LQ_TRY(finish_embl_record(std::move(*reading.record), false, reading));
    reading.record.reset();
  }
  const std::string_view text = line.starts_with("ID   ") ? line.substr(5) : std::string_view();
  const std::vector<std::string_view> items = split_semicolon_items(text);
  if (items.empty() || items[0].empty()) return ConvertError::invalid("EMBL ID line has no identifier");
  EmblRecord record;
  record.identifier = std::string(items[0]);
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::string upper = ascii_upper(items[i]);
    if (upper == "LINEAR" || upper == "CIRCULAR") {
      record.topology = std::string(items[i]);
    } else if (upper.find("DNA") != std::string::npos || upper.find("RNA") != std::string::npos ||
               upper.find("PROTEIN") != std::string::npos || upper.find("PEPTIDE") != std::string::npos) {
      record.molecule = std::string(items[i]);
    } else if (is_length_item(upper)) {
      record.declared_length = std::string(items[i]);
    }
  }
  LQ_TRY(bio_chem::check_flat_field(record.identifier, "EMBL identifier"));
  reading.record = std::move(record);
  return ok_status();
}

bool is_tag_line(std::string_view line, std::string_view tag) {
  return line.size() >= 5 && line.starts_with(tag) && line.substr(2, 3) == "   ";
}

Status count_feature(std::string_view line, EmblRecord& record) {
  if (line.size() < 21) return ok_status();
  // The key columns 6 to 21; a character cut at the 21st byte leaves the line uncounted.
  if (line.size() > 21 && (static_cast<unsigned char>(line[21]) & 0xC0) == 0x80) return ok_status();
  if (trim_unicode_white_space(line.substr(5, 16)).empty()) return ok_status();
  return bio_chem::count_sequence_feature("EMBL", record.features);
}

Status read_record_line(std::string_view line, std::string_view trimmed, std::size_t n, EmblRecord& record) {
  if (is_tag_line(line, "DE")) {
    record.continuation = Continuation::Description;
    return append_embl_description(record, line.substr(5));
  }
  if (is_tag_line(line, "AC")) {
    record.continuation = Continuation::Accession;
    return append_embl_accession(record, line.substr(5));
  }
  if (is_tag_line(line, "FT")) return count_feature(line, record);
  if (is_tag_line(line, "SQ")) {
    record.sequence_data = true;
    record.declared_length = embl_sq_length_item(line.substr(5));
    return ok_status();
  }
  if (record.sequence_data) return bio_chem::append_sq_line("EMBL", trimmed, n, record.sequence);
  if (line.size() >= 5 && bio_chem::split_ascii_white_space(line.substr(0, 5)).empty()) {
    if (record.continuation == Continuation::Accession) return append_embl_accession(record, line.substr(5));
    if (record.continuation == Continuation::Description) return append_embl_description(record, line.substr(5));
  }
  return ok_status();
}

}  // namespace
}  // namespace embl_reader

ConvertResult convert_embl_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  using namespace embl_reader;
  LQ_TRY(bio_chem::check_record_text(text, "EMBL", bio_chem::kMaxSequenceRecordLines));

  EmblReading reading;
  LQ_TRY(bio_chem::walk_record_lines(
      text, "EMBL", [&](std::string_view line, std::string_view trimmed, std::size_t number) -> Status {
        if (line.size() >= 5 && starts_with_ascii_ci(line, "ID   ")) return start_record(line, reading);
        if (!reading.record) {
          if (!line.starts_with("XX") && !line.starts_with("CC"))
            return ConvertError::invalid("EMBL line " + std::to_string(number) + " appeared before ID");
          bio_chem::push_warning(reading.tally.warnings, "EMBL preamble metadata was ignored");
          return ok_status();
        }
        if (trimmed == "//") {
          LQ_TRY(finish_embl_record(std::move(*reading.record), true, reading));
          reading.record.reset();
          return ok_status();
        }
        return read_record_line(line, trimmed, number, *reading.record);
      }));
  if (reading.record) LQ_TRY(finish_embl_record(std::move(*reading.record), false, reading));
  LQ_TRY(bio_chem::close_sequence_records("EMBL", reading.tally));
  return bio_chem::paginate_sequence_records(
      std::move(reading.tally), "embl", "EMBL-Bank records",
      "EMBL metadata and sequence text are displayed inertly without external lookup",
      {"Record", "ID", "Declared length", "Molecule", "Topology", "Accession", "Description", "Features",
       "Sequence length", "SQ preview"},
      {0, 2, 7, 8}, options, sink);
}

ConvertResult convert_embl(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      bio_chem::read_record_input(input_path, options, bio_chem::kSequenceRecordInputCap, "EMBL input"));
  return convert_embl_text(bio_chem::bytes_text(bytes), options, sink);
}

}  // namespace lq
