// The "marc21" format: its content sniffer and its converter, which walks ISO 2709 records
// back to back, checks each record's length, terminator, base address and directory, and
// shows one table row per leader, control field and subfield. URL values are replaced.
//
// Many exchange files end with a line break, NUL padding or stray terminators after the
// last record; such a tail holds no record and is passed over instead of being read as a
// truncated leader.
#include "bio_chem/bio_chem.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "bio_chem/internal.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "table/table.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// Checks the leader's two numbers and then the shape of the directory. It is stricter than the
// converter: the numbers must be plain digits, and the directory must hold at least one entry and
// end within the sampled bytes.
bool sniff_marc21(std::span<const std::uint8_t> head) {
  if (head.size() < 24) return false;
  // Reads five digits, so "00714" gives 714; any other byte gives no value. The calls use offsets
  // 0 and 12, both inside the 24 bytes checked above.
  const auto number = [&](std::size_t at) -> std::optional<std::size_t> {
    std::size_t value = 0;
    for (std::size_t i = at; i < at + 5; ++i) {
      if (head[i] < '0' || head[i] > '9') return std::nullopt;
      value = value * 10 + (head[i] - '0');
    }
    return value;
  };
  const std::optional<std::size_t> record_length = number(0);
  if (!record_length || *record_length < 25) return false;
  const std::optional<std::size_t> base = number(12);
  if (!base || *base < 24 || *base >= *record_length) return false;
  // The directory has to end before the base address, and the sample may be shorter than that.
  const std::size_t end = std::min(*base, head.size());
  for (std::size_t at = 24; at < end; ++at) {
    if (head[at] != 0x1E) continue;
    // The first terminator decides the answer. At offset 60, k is 36, which is three 12-byte
    // entries; at offset 24, k is 0 and the sample is refused.
    const std::size_t k = at - 24;
    return k != 0 && k % 12 == 0;
  }
  return false;
}

std::string redact_url_value(std::string_view value, std::string_view tag) {
  // The whole value is replaced, not just the address in it. Tag 856 is replaced whatever it
  // holds; other tags need "://" in the value.
  if (tag == "856" || value.find("://") != std::string_view::npos) return "[URL omitted]";
  return bio_chem::display_text_512(value);
}

namespace {

constexpr std::uint64_t kMarcMaxInput = 67108864;
constexpr std::uint64_t kMarcMaxRecords = 100000;
constexpr std::uint64_t kMarcMaxFields = 500000;
constexpr std::uint64_t kMarcMaxSubfields = 1000000;
// Each counted field or subfield adds at least one row, so this cap is met before the field and
// subfield caps.
constexpr std::size_t kMarcMaxRows = 200000;
constexpr unsigned char kMarcFieldEnd = 0x1E;
constexpr unsigned char kMarcRecordEnd = 0x1D;
constexpr unsigned char kMarcSubfield = 0x1F;

// Digits as the exchange format reads them: each byte is its value minus '0', bytes below
// '0' (a space) count as 0.
std::size_t marc_number(std::string_view bytes) {
  std::size_t value = 0;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The unsigned byte keeps values from 0x80 up from comparing as negative. " 0714" gives 714; a
    // byte above '9' adds more than 9, so 'A' adds 17. Callers must range-check the result.
    value = value * 10 + (b < '0' ? 0 : b - '0');
  }
  return value;
}

std::string marc_text(std::string_view bytes) {
  const std::string lossy = utf8_lossy(bytes);
  // The trimmed result is copied because it would otherwise refer to the local string.
  return std::string(trim_unicode_white_space(lossy));
}

// Bytes that may trail the last record: white space, NUL padding and stray terminators.
bool is_marc_padding(std::string_view rest) {
  for (const char c : rest) {
    const auto b = static_cast<unsigned char>(c);
    if (b != ' ' && b != '\t' && b != '\n' && b != '\r' && b != 0 && b != kMarcRecordEnd && b != kMarcFieldEnd &&
        b != 0x1A)
      return false;
  }
  return true;
}

// Totals and rows gathered over all records. A record's leader is counted at its start and the
// record itself at its end, so the two agree whenever reading succeeds.
struct MarcState {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t records = 0;
  std::uint64_t leaders = 0;
  std::uint64_t fields = 0;
  std::uint64_t subfields = 0;
};

Status add_marc_row(MarcState& state, std::uint64_t record, std::string tag, std::string code, std::string value) {
  if (state.rows.size() >= kMarcMaxRows)
    return ConvertError::limit("MARC rendered rows exceed " + std::to_string(kMarcMaxRows));
  state.rows.push_back({std::to_string(record), std::move(tag), std::move(code), std::move(value)});
  return ok_status();
}

// Reads the record at offset and appends its rows. The caller advances by length, which is
// meaningful only on success, as it is set before it is checked.
Status read_marc_record(std::string_view input, std::size_t offset, MarcState& state, std::size_t& length) {
  const std::string_view rest = input.substr(offset);
  if (rest.size() < 24) return ConvertError::invalid("MARC record has a truncated leader");
  length = marc_number(rest.substr(0, 5));
  // 25 is the 24-byte leader plus the record terminator. This minimum also guarantees that the
  // caller's loop moves forward.
  if (length < 25 || length > rest.size())
    return ConvertError::invalid("MARC record length is invalid or exceeds the input");
  // Later reads go through this view, so a wrong offset cannot reach into the next record.
  const std::string_view record = rest.substr(0, length);
  if (static_cast<unsigned char>(record.back()) != kMarcRecordEnd)
    return ConvertError::invalid("MARC record must end with a record terminator");
  const std::size_t base = marc_number(record.substr(12, 5));
  if (base < 24 || base >= length) return ConvertError::invalid("MARC base address is outside the record");
  const std::size_t directory_end = record.find(static_cast<char>(kMarcFieldEnd), 24);
  if (directory_end == std::string_view::npos || directory_end >= base)
    return ConvertError::invalid("MARC directory terminator is missing");
  // A terminator right at offset 24 passes: the record then has no fields and yields just its
  // leader row.
  if ((directory_end - 24) % 12 != 0) return ConvertError::invalid("MARC directory size is not 12-byte aligned");
  const std::uint64_t number = state.records + 1;
  ++state.leaders;
  LQ_TRY(add_marc_row(state, number, "leader", "\u2014", marc_text(record.substr(0, 24))));
  // An entry is a 3-byte tag, a 4-byte length and a 5-byte start relative to the base address.
  // With base 265, "245007400151" is tag 245 at offset 416, with its terminator at 416 + 74 - 1 =
  // 489.
  for (std::size_t at = 24; at < directory_end; at += 12) {
    const std::string_view entry = record.substr(at, 12);
    const std::string tag = marc_text(entry.substr(0, 3));
    const std::size_t field_length = marc_number(entry.substr(3, 4));
    const std::size_t start = marc_number(entry.substr(7, 5));
    // A zero length would wrap in the subtractions of 1 below. The start is compared by
    // subtraction, which cannot go negative because base is less than length.
    if (field_length == 0 || start > length - base)
      return ConvertError::invalid("MARC directory field range is invalid");
    const std::size_t field_at = base + start;
    // The range test must stay first, since it keeps the terminator lookup inside the record.
    if (field_length > length - field_at ||
        static_cast<unsigned char>(record[field_at + field_length - 1]) != kMarcFieldEnd)
      return ConvertError::invalid("MARC directory field exceeds record");
    if (state.fields >= kMarcMaxFields)
      return ConvertError::limit("MARC fields exceed " + std::to_string(kMarcMaxFields));
    ++state.fields;
    const std::string_view data = record.substr(field_at, field_length - 1);
    // Control fields have neither indicators nor subfields, so their data becomes a single row.
    if (tag.size() >= 2 && tag.starts_with("00")) {
      LQ_TRY(add_marc_row(state, number, tag, "\u2014", redact_url_value(marc_text(data), tag)));
      continue;
    }
    // Too short for the two indicator bytes: the field is shown with a note instead of failing the
    // record.
    if (data.size() < 2) {
      LQ_TRY(add_marc_row(state, number, tag, "\u2014", "missing indicators"));
      continue;
    }
    const std::string indicators = marc_text(data.substr(0, 2));
    bool any = false;
    std::string_view pieces = data.substr(2);
    // Splits at the subfield delimiter; the first byte of each piece is its code. Data normally
    // starts with a delimiter, so the first piece is empty and skipped. Pieces "", "aTitle" and
    // "cName" give the rows a/Title and c/Name.
    while (true) {
      const std::size_t cut = pieces.find(static_cast<char>(kMarcSubfield));
      const std::string_view piece = pieces.substr(0, cut);
      if (!piece.empty()) {
        if (state.subfields >= kMarcMaxSubfields)
          return ConvertError::limit("MARC subfields exceed " + std::to_string(kMarcMaxSubfields));
        ++state.subfields;
        any = true;
        LQ_TRY(add_marc_row(state, number, tag, marc_text(piece.substr(0, 1)),
                            redact_url_value(marc_text(piece.substr(1)), tag)));
      }
      // Must come before the removal: npos + 1 wraps to 0, so nothing would be removed and the
      // loop would not end.
      if (cut == std::string_view::npos) break;
      pieces.remove_prefix(cut + 1);
    }
    // The indicators are shown only in this row; fields with subfields use the code column for the
    // subfield code.
    if (!any) LQ_TRY(add_marc_row(state, number, tag, indicators, "no subfields"));
  }
  ++state.records;
  return ok_status();
}

}  // namespace

ConvertResult convert_marc21_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (input.empty()) return ConvertError::invalid("MARC input contains no records");
  MarcState state;
  std::size_t offset = 0;
  while (offset < input.size()) {
    // Applies only after a complete record, so input made up of padding alone still fails in
    // read_marc_record. It precedes the record limit, so a padded tail after the last allowed
    // record is accepted.
    if (state.records != 0 && is_marc_padding(input.substr(offset))) break;
    if (state.records >= kMarcMaxRecords)
      return ConvertError::limit("MARC records exceed " + std::to_string(kMarcMaxRecords));
    std::size_t length = 0;
    LQ_TRY(read_marc_record(input, offset, state, length));
    offset += length;
  }
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{"MARC21 ISO 2709 record preview", 1}});
  blocks.push_back({DocumentBlock::Paragraph{
      "Records: " + std::to_string(state.records) + "\nLeaders: " + std::to_string(state.leaders) +
      "\nFields: " + std::to_string(state.fields) + "\nSubfields: " + std::to_string(state.subfields)}});
  Table table;
  table.header = {"Record", "Tag", "Code", "Value"};
  table.rows = std::move(state.rows);
  table.alignments = {ColumnAlignment::Right, ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left};
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  // These warnings are fixed text, given on every success whether or not a value was replaced. The
  // notice and the caller get the same list.
  const Warnings warnings = {
      "MARC21 leader, directory and field/subfield metadata are shown; URL values, catalog references and "
      "unrecognized payloads are omitted or redacted",
      "ISO 2709 record boundaries and directory offsets are validated; no catalog, schema, script or network "
      "operation runs"};
  FormatNotice notice(sink, std::string("marc"), std::string("MARC21 ISO 2709 record"), LabelRule::WhenTitleEmpty,
                      std::string("MARC21 ISO 2709 fields and subfields are rendered inertly; URL payloads and catalog "
                                  "services are not resolved"),
                      warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

ConvertResult convert_marc21(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The caller's own limit can lower the 67108864-byte cap but not raise it.
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kMarcMaxInput), "MARC21 ISO 2709 input"));
  return convert_marc21_bytes(bytes, options, sink);
}

}  // namespace lq
