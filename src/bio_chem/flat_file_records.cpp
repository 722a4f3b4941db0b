/*
 * Reads tagged flat-file text into sequence records and turns them into a paged table, with the
 * format's details supplied by a form and by a derived reader's hooks. convert_file loads the
 * bytes, convert calls read, and read sends each line to read_line, which opens a record, ends it,
 * or passes the line to the derived reader. The record being built is held in open_ until
 * end_record moves it out and hands its parts over with records_. The free functions are the
 * helpers that hooks use to recognise tagged lines and to fill a record's fields and sequence.
 */
#include "bio_chem/flat_file_records.hpp"

#include <utility>

#include "base/ascii.hpp"

namespace lq::bio_chem {

// The text is stored before it is checked, so a failure leaves it in the record; callers have to
// pass the status on.
Status set_field(FlatFileRecord& record, const FlatField& field, std::string text) {
  record.fields[field.column] = std::move(text);
  return check_flat_field(record.fields[field.column], field.label);
}

// The field stays the continued one until the next begin_field. Its label is kept as a view, so it
// must outlive the record, as a string literal does.
Status begin_field(FlatFileRecord& record, const FlatField& field, std::string_view text) {
  record.continued = field;
  return append_flat_field(record.fields[field.column], text, field.label);
}

Status continue_field(FlatFileRecord& record, std::string_view text) {
  if (!record.continued) return ok_status();
  return append_flat_field(record.fields[record.continued->column], text, record.continued->label);
}

// Assumes a two-byte tag, since the blanks are looked for at bytes 2 to 4. "DE   Human gene" gives
// "Human gene"; a line of exactly five bytes gives an empty text, which still counts as a match.
// The size test comes first because substr throws when it starts past the end.
std::optional<std::string_view> tag_text(std::string_view raw, std::string_view tag) {
  if (raw.size() < 5 || !raw.starts_with(tag) || raw.substr(2, 3) != "   ") return std::nullopt;
  return raw.substr(5);
}

std::optional<std::string_view> indented_text(std::string_view raw, std::size_t indent) {
  if (raw.size() < indent) return std::nullopt;
  for (const char c : raw.substr(0, indent)) {
    if (!is_ascii_white_space(c)) return std::nullopt;
  }
  return text_from_byte(raw, indent);
}

// With '.' as the blank mark, "  ..  " is not filled and " .gene" is. Empty columns are not
// filled.
bool key_columns_filled(std::string_view columns, std::string_view blank) {
  for (const char c : columns) {
    if (!is_c_white_space(c) && blank.find(c) == std::string_view::npos) return true;
  }
  return false;
}

// Both failures give an empty view, so a sniffer's test for a tag simply does not match.
std::string_view flat_file_head_line(HeadBytes head) {
  std::string_view text;
  if (!valid_text(head, text)) return {};
  return first_non_blank_trimmed(text);
}

Status append_sequence_line(const FlatFileForm& form, std::string_view line, std::size_t n, std::string& sequence) {
  const auto message = [&](std::string_view what) {
    return std::string(form.names.label) + " " + std::string(form.names.sequence_tag) + " line " + std::to_string(n) +
           " " + std::string(what);
  };
  const std::vector<std::string_view> words = split_ascii_white_space(line);
  std::size_t first = 0;
  std::size_t end = words.size();
  if (form.sequence.numbers == SequenceNumbers::LeadingPosition) {
    if (words.empty() || !parse_record_unsigned(words.front()))
      return ConvertError::invalid(message("has an invalid position"));
    first = 1;
  } else {
    // The count is removed before the position is looked for: "1 acgt 60" leaves "acgt". Two words
    // must remain for the first to be a position, so a lone "60" is taken as a count and adds
    // nothing, while in "1 60" the "1" stays as a residue word and fails below.
    if (!words.empty() && parse_record_unsigned(words.back())) end = words.size() - 1;
    if (end >= 2 && parse_record_unsigned(words.front())) first = 1;
  }
  for (std::size_t i = first; i < end; ++i) {
    for (const char c : words[i]) {
      if (!is_ascii_letter(c) && form.sequence.residue_marks.find(c) == std::string_view::npos)
        return ConvertError::invalid(message("contains a non-sequence character"));
    }
    // A word is appended after all its bytes have passed, and the size is tested after each word.
    sequence += words[i];
    if (sequence.size() > kMaxRecordSequenceBytes)
      return ConvertError::limit(std::string(form.names.label) + " " + std::string(form.names.sequence_tag) +
                                 " sequence exceeds " + std::to_string(kMaxRecordSequenceBytes) + " bytes");
  }
  return ok_status();
}

Result<SequenceRecords> FlatFileReader::read(std::string_view text) {
  const std::string_view label = form_.names.label;
  LQ_TRY(check_record_text(text, label, kMaxSequenceRecordLines));
  LQ_TRY(walk_record_lines(text, label, [&](std::string_view raw, std::string_view line, std::size_t n) {
    return read_line(raw, line, n);
  }));
  // A record still open here was not closed by "//", so it is ended as unterminated. This must
  // come before close_sequence_records, or the last record would be missing.
  if (open_) LQ_TRY(end_record(true));
  LQ_TRY(close_sequence_records(label, records_));
  closing_warnings(records_.warnings);
  // Moves the records out, which leaves the reader spent.
  return std::move(records_);
}

ConvertResult FlatFileReader::convert(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(SequenceRecords records, read(text));
  const RecordPages& pages = form_.pages;
  std::vector<std::string_view> header{"Record"};
  header.insert(header.end(), pages.fields.begin(), pages.fields.end());
  header.insert(header.end(), {"Features", "Sequence length", pages.preview});
  const std::size_t columns = header.size();
  // Positions follow from the header built above. With six fields and the length in field 1 there
  // are 10 columns, and 0, 2, 7 and 8 are aligned right: the record number, declared length,
  // features and sequence length.
  const std::array<std::size_t, 4> right{0, 1 + form_.length.field, columns - 3, columns - 2};
  return paginate_sequence_records(std::move(records), pages.format_id, pages.title, pages.notice, header, right,
                                   options, sink);
}

ConvertResult FlatFileReader::convert_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_record_input(input_path, options, kSequenceRecordInputCap, std::string(form_.names.label) + " input"));
  return convert(bytes_text(bytes), options, sink);
}

void FlatFileReader::closing_warnings(Warnings&) const {}

Status FlatFileReader::read_sequence_line(FlatFileRecord& record, std::string_view line, std::size_t n) const {
  return append_sequence_line(form_, line, n, record.sequence);
}

Status FlatFileReader::count_feature(FlatFileRecord& record) const {
  return count_sequence_feature(form_.names.label, record.features);
}

// The opening line is asked about first, so a start line ends the open record in any state;
// "//" ends it only inside a record.
Status FlatFileReader::read_line(std::string_view raw, std::string_view line, std::size_t n) {
  if (opens_record(raw, line)) {
    if (open_) LQ_TRY(end_record(true));
    LQ_ASSIGN_OR_RETURN(FlatFileRecord record, open_record(raw, line, n));
    // Assigned after open_record has succeeded, so a failed start line leaves no record open.
    open_ = std::move(record);
    return ok_status();
  }
  if (!open_) return outside_record(raw, line, n);
  // The trimmed line is compared, so an indented "//" ends the record too. Outside a record "//"
  // gets no special treatment and goes to outside_record.
  if (line == "//") return end_record(false);
  return record_line(*open_, raw, line, n);
}

Status FlatFileReader::outside_record(std::string_view raw, std::string_view line, std::size_t n) {
  const std::string_view tested = form_.preamble.trimmed ? line : raw;
  for (const std::string_view prefix : form_.preamble.prefixes) {
    // Every string starts with an empty prefix, so an unused slot in the array would otherwise
    // accept any line.
    if (prefix.empty() || !tested.starts_with(prefix)) continue;
    push_warning(records_.warnings, std::string(form_.names.label) + " preamble metadata was ignored");
    return ok_status();
  }
  return ConvertError::invalid(std::string(form_.names.label) + " line " + std::to_string(n) + " appeared before " +
                               std::string(form_.names.start_tag));
}

// Requires an open record. It is moved out and open_ is reset first, so lines after "//" are
// treated as outside a record.
Status FlatFileReader::end_record(bool unterminated) {
  FlatFileRecord record = std::move(*open_);
  open_.reset();
  DeclaredLength length{std::nullopt, form_.length.measured, form_.length.declared};
  // Stops at the first word that is a number: "Sequence 1859 BP" gives 1859, and a field without
  // one leaves the value empty. This has to run before the fields are moved away below.
  for (const std::string_view word : split_ascii_white_space(record.fields[form_.length.field])) {
    if ((length.value = parse_record_unsigned(word))) break;
  }
  return finish_sequence_record(form_.names, unterminated, std::move(record.fields), record.features, record.sequence,
                                length, records_);
}

}  // namespace lq::bio_chem
