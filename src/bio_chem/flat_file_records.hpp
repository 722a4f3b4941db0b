// The record walker of the flat-file sequence databases (EMBL, GenBank, UniProt). Their
// files are blocks of tagged lines: a record opens at its start line and ends at "//", at the
// next start line or at the end of the text, and its sequence follows in a block of residue
// lines. The walker owns the reading state, the record limits and the record table; a reader
// says which lines open a record, what the opening line holds and what the other lines of a
// record add. Every message starts with the reader's label.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bio_chem/internal.hpp"
#include "bio_chem/sequence_records.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"

namespace lq::bio_chem {

// Where the numbers stand on the lines of a sequence block.
enum class SequenceNumbers {
  // Each line begins with the position of its first residue ("1 gatcctccat atacaacggt");
  // a line without it is InvalidInput "{label} {tag} line {n} has an invalid position".
  LeadingPosition,
  // A line may begin with a position and end with the cumulative count, both optional
  // ("aaacaaacca aatatggatt 60"; UniProt lines carry neither): a last word that is a number
  // is the count, and a first word that is a number is the position when words remain.
  EitherEnd,
};

// The lines a file may hold outside its records: those that begin with one of `prefixes`
// (empty entries match nothing), each adding "{label} preamble metadata was ignored". Any
// other line there is InvalidInput "{label} line {n} appeared before {start tag}".
struct PreambleLines {
  std::array<std::string_view, 2> prefixes;
  bool trimmed;  // the prefixes are tested on the trimmed line, else on the line as written
};

// The lines of a sequence block.
struct SequenceLines {
  SequenceNumbers numbers;
  std::string_view residue_marks;  // the bytes besides ASCII letters a residue may be: "-", "-*"
};

// The declared length against the sequence: the first number among the words of `field`; a
// difference is the warning "{record} {measured} {n} differs from {declared} {m}".
struct LengthCheck {
  std::size_t field;
  std::string_view measured;  // "SQ length"
  std::string_view declared;  // "declared length"
};

// The record table's pages. The columns: "Record" (the record number), the record's fields,
// "Features", "Sequence length" and the preview; the record number, the declared length and
// the two counts are aligned right.
struct RecordPages {
  std::string_view format_id;  // also the pager's label
  std::string_view title;
  std::string_view notice;
  std::span<const std::string_view> fields;  // the names of the fields' columns
  std::string_view preview;                  // "SQ preview"
};

// How a reader's files are laid out and named.
struct FlatFileForm {
  SequenceRecordForm names;  // the label, the start tag and the sequence tag of the messages
  PreambleLines preamble;
  SequenceLines sequence;
  LengthCheck length;
  RecordPages pages;
};

// The part of a record its lines are in.
enum class FlatSection { Header, Features, Sequence };

// A stored text of a record and the label its checks name.
struct FlatField {
  std::size_t column;      // its place among the record's fields
  std::string_view label;  // "EMBL accession"
};

// The record being read.
struct FlatFileRecord {
  explicit FlatFileRecord(const FlatFileForm& form) : fields(form.pages.fields.size()) {}

  std::vector<std::string> fields;
  std::string sequence;
  std::uint64_t features = 0;
  FlatSection section = FlatSection::Header;
  std::optional<FlatField> continued;  // the field that continuation lines extend
};

// Replaces the field's text, which then goes through check_flat_field.
Status set_field(FlatFileRecord& record, const FlatField& field, std::string text);
// Appends the trimmed text to the field as append_flat_field does, and makes it the field that
// continuation lines extend.
Status begin_field(FlatFileRecord& record, const FlatField& field, std::string_view text);
// Appends a continuation line's text to the continued field; nothing without one.
Status continue_field(FlatFileRecord& record, std::string_view text);

// The text after the two-letter `tag` and three spaces (exact case) when the line begins so.
std::optional<std::string_view> tag_text(std::string_view raw, std::string_view tag);
// The text from byte `indent` on of a line at least `indent` bytes long whose first `indent`
// bytes are ASCII white space (a continuation line); nothing for any other line.
std::optional<std::string_view> indented_text(std::string_view raw, std::size_t indent);
// Whether a feature line's key columns hold a character that is neither white space (a
// vertical tab included) nor one of `blank`: a feature key rather than a qualifier line.
bool key_columns_filled(std::string_view columns, std::string_view blank);

// What a sniffer of these formats decides on: the first line of the head that is not blank,
// trimmed; empty when the head is not valid UTF-8 as a whole or holds no such line.
std::string_view flat_file_head_line(HeadBytes head);

// One line of a sequence block (trimmed and not blank): its residue words, the numbers
// dropped as `form.sequence.numbers` places them, appended to `sequence`. A byte that is
// neither an ASCII letter nor one of the residue marks is InvalidInput "{label} {tag} line {n}
// contains a non-sequence character"; past kMaxRecordSequenceBytes LimitExceeded "{label}
// {tag} sequence exceeds {max} bytes".
Status append_sequence_line(const FlatFileForm& form, std::string_view line, std::size_t n, std::string& sequence);

// One reading of one text: a reader derives from it, and each object reads a single text.
// The hooks get each line as walk_record_lines gives it: `raw` without its trailing carriage
// returns, `line` trimmed (never empty) and `n` its number.
class FlatFileReader {
 public:
  explicit FlatFileReader(const FlatFileForm& form) : form_(form) {}
  virtual ~FlatFileReader() = default;
  FlatFileReader(const FlatFileReader&) = delete;
  FlatFileReader& operator=(const FlatFileReader&) = delete;

  // Reads the whole text: the opening checks (UTF-8, at most kMaxSequenceRecordLines lines),
  // every line through walk_record_lines, and the records with their limits and warnings;
  // InvalidInput "{label} input contains no records" without any. The first failure ends it.
  Result<SequenceRecords> read(std::string_view text);
  // The record table of the text, paged with the form's title and notice.
  ConvertResult convert(std::string_view text, const ConvertOptions& options, PageSink& sink);
  // The same for a file, read under kSequenceRecordInputCap with the label "{label} input".
  ConvertResult convert_file(const Path& input_path, const ConvertOptions& options, PageSink& sink);

 protected:
  // Whether the line opens a record; asked first, inside a record and outside.
  virtual bool opens_record(std::string_view raw, std::string_view line) const = 0;
  // The record an opening line starts (the record open before it is already ended).
  virtual Result<FlatFileRecord> open_record(std::string_view raw, std::string_view line, std::size_t n) = 0;
  // Any other line of the open record but "//".
  virtual Status record_line(FlatFileRecord& record, std::string_view raw, std::string_view line, std::size_t n) = 0;
  // Warnings the reader adds after those of the records.
  virtual void closing_warnings(Warnings& warnings) const;

  // A line of the record's sequence block, as append_sequence_line reads it.
  Status read_sequence_line(FlatFileRecord& record, std::string_view line, std::size_t n) const;
  // One feature key line more (at most kMaxSequenceRecordFeatures).
  Status count_feature(FlatFileRecord& record) const;

 private:
  Status read_line(std::string_view raw, std::string_view line, std::size_t n);
  Status outside_record(std::string_view raw, std::string_view line, std::size_t n);
  Status end_record(bool unterminated);

  const FlatFileForm& form_;
  std::optional<FlatFileRecord> open_;
  SequenceRecords records_;
};

}  // namespace lq::bio_chem
