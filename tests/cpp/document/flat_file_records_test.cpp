// The flat-file record walker under a small reader of its own: "ID   name" opens a record,
// "FT   " counts a feature, "SQ   length" starts the sequence block. Record boundaries,
// sequence lines split over several lines and the walker's budgets at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio_chem/flat_file_records.hpp"

// A namespace of its own: the unity build joins this file with other tests.
namespace lq::flat_file_records_test {
namespace {

using bio_chem::FlatFileForm;
using bio_chem::FlatFileRecord;
using bio_chem::FlatSection;
using bio_chem::SequenceNumbers;

// These two columns are the record's own fields, in index order. In the finished rows they stand
// between the record number in front and the feature count, sequence length and preview behind,
// which makes six cells.
constexpr std::array<std::string_view, 2> kColumns{"Name", "Length"};

// Builds a form in which just the number rule, the extra residue marks and the preamble trimming
// vary. The 1 in the length entry is the index of the Length field, the same one record_line fills
// from the SQ line, so the two must change together.
constexpr FlatFileForm form_of(SequenceNumbers numbers, std::string_view residue_marks, bool preamble_trimmed) {
  return {.names = {"Test", "ID", "SQ"},
          .preamble = {{"XX"}, preamble_trimmed},
          .sequence = {numbers, residue_marks},
          .length = {1, "SQ length", "declared length"},
          .pages = {"test", "Test records", "notice", kColumns, "Preview"}};
}

// The forms differ in one respect at a time where it matters: "*" is a residue mark in the first
// but not in the second, and the third accepts an indented preamble line.
constexpr FlatFileForm kEitherEnd = form_of(SequenceNumbers::EitherEnd, "-*", false);
constexpr FlatFileForm kLeadingPosition = form_of(SequenceNumbers::LeadingPosition, "-", false);
constexpr FlatFileForm kTrimmedPreamble = form_of(SequenceNumbers::EitherEnd, "-*", true);

// Supplies the format-specific steps, while the inherited read walks the lines and calls them.
// What belongs to one record is kept in the FlatFileRecord passed in, so the reader itself has no
// state besides its form.
class TestReader final : public bio_chem::FlatFileReader {
 public:
  // The form is kept by reference and must outlive the reader. The forms here are constants at
  // namespace scope, so that holds.
  explicit TestReader(const FlatFileForm& form) : FlatFileReader(form), form_(form) {}

 private:
  // Tests the raw line, so an indented ID does not open a record.
  bool opens_record(std::string_view raw, std::string_view) const override { return raw.starts_with("ID   "); }

  // Skipping five characters relies on opens_record having matched "ID   ", which is five long. On
  // a shorter line substr would throw.
  Result<FlatFileRecord> open_record(std::string_view raw, std::string_view, std::size_t) override {
    FlatFileRecord record(form_);
    LQ_TRY(bio_chem::set_field(record, {0, "Test name"}, std::string(raw.substr(5))));
    return record;
  }

  Status record_line(FlatFileRecord& record, std::string_view raw, std::string_view line, std::size_t n) override {
    // This test comes first so that a line in the sequence block is read as residues even if it
    // begins like a feature or SQ line.
    if (record.section == FlatSection::Sequence) return read_sequence_line(record, line, n);
    if (bio_chem::tag_text(raw, "FT")) return count_feature(record);
    if (const auto length = bio_chem::tag_text(raw, "SQ")) {
      // The section changes after the SQ line itself has been recognised, so its text is stored as
      // the declared length and residues begin on the next line. Lines with other tags are passed
      // over without an error.
      record.section = FlatSection::Sequence;
      record.fields[1] = std::string(*length);
    }
    return ok_status();
  }

  const FlatFileForm& form_;
};

// The rows and the warnings, or the error.
struct Reading {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> warnings;
  std::optional<ConvertError> error;
};

// On failure the rows and warnings are left empty, so a test sees either a full result or an
// error, never a part of both.
Reading read(const FlatFileForm& form, std::string_view text) {
  Result<bio_chem::SequenceRecords> records = TestReader(form).read(text);
  if (!records.ok()) return {{}, {}, records.error()};
  return {records.value().table.rows, records.value().warnings, std::nullopt};
}

// Success becomes an empty string, which lets the case tables hold one expected text for both
// outcomes.
std::string error_text(const Reading& reading) { return reading.error ? reading.error->message : ""; }

// Splits the residues over lines of at most 1000000, so 10000001 makes ten full lines and one with
// a single residue. Zero gives no line at all.
std::string residue_lines(std::size_t residues) {
  std::string out;
  for (std::size_t left = residues; left > 0;) {
    const std::size_t take = std::min<std::size_t>(left, 1000000);
    out += "     " + std::string(take, 'a') + "\n";
    left -= take;
  }
  return out;
}

// The SQ line declares no length, so these records bring no warning about a length that differs.
std::string record_with(std::size_t residues) { return "ID   r\nSQ   \n" + residue_lines(residues) + "//\n"; }

TEST(FlatFileRecords, SequenceLinesJoinAcrossLinesWithoutTheirNumbers) {
  struct Case {
    const FlatFileForm* form;
    std::string_view lines;  // the sequence block, from line 3
    std::string_view sequence;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {&kEitherEnd, "  aaacg ttt 8\n  gat 11\n", "aaacgtttgat", ""},
      {&kEitherEnd, "  8 gatc 12\n  ac*- 16\n", "gatcac*-", ""},
      {&kEitherEnd, "  gatc\n  cc\n", "gatccc", ""},
      // Two numbers alone: the last is the count and the first stays a residue word.
      {&kEitherEnd, "  gatc 4\n  8 12\n", "", "Test SQ line 4 contains a non-sequence character"},
      {&kEitherEnd, "  ga1c 4\n", "", "Test SQ line 3 contains a non-sequence character"},
      {&kLeadingPosition, "  1 acgt gg\n  7 tt\n", "acgtggtt", ""},
      {&kLeadingPosition, "  1 acgt\n  acgt\n", "", "Test SQ line 4 has an invalid position"},
      // Only the first word is a position: a closing number is a bad residue.
      {&kLeadingPosition, "  1 acgt 4\n", "", "Test SQ line 3 contains a non-sequence character"},
      {&kLeadingPosition, "  1 ac*t\n", "", "Test SQ line 3 contains a non-sequence character"},
  };
  for (const Case& c : cases) {
    const Reading got = read(*c.form, "ID   r\nSQ   \n" + std::string(c.lines) + "//\n");
    EXPECT_EQ(error_text(got), c.error) << c.lines;
    // A failed reading has no rows, so the checks below would have nothing to index.
    if (!c.error.empty()) continue;
    ASSERT_EQ(got.rows.size(), 1u) << c.lines;
    EXPECT_EQ(got.rows[0].back(), c.sequence) << c.lines;
    EXPECT_EQ(got.rows[0][4], std::to_string(c.sequence.size())) << c.lines;
  }
}

// In "Sequence 6 BP; 2 A" the 6 is used and the later 2 is ignored. "many" holds no number, so
// nothing is compared and no warning follows. In the last input 3 + 1 = 4 residues meet a declared
// 5, which is a warning and not an error.
TEST(FlatFileRecords, DeclaredLengthIsTheFirstNumberOfItsField) {
  const Reading got = read(kEitherEnd,
                           "ID   a\nSQ   Sequence 6 BP; 2 A\n  acg 3\n  tac 6\n//\nID   b\nSQ   7 BP\n  acgtacg\n//\n"
                           "ID   c\nSQ   many\n  ac\n//\n");
  ASSERT_EQ(error_text(got), "");
  EXPECT_EQ(got.warnings, std::vector<std::string>{});
  const Reading off = read(kEitherEnd, "ID   a\nSQ   x 5 BP\n  acg 3\n  t 4\n//\n");
  EXPECT_EQ(off.warnings, std::vector<std::string>{"Test record 1 SQ length 4 differs from declared length 5"});
}

// Record 2 is closed by "  //  ", so spaces around the mark do not matter and it gets no warning
// about its end. Its two FT lines give the feature count of 2. The two XX lines, one before the
// records and one between them, bring a single preamble warning.
TEST(FlatFileRecords, RecordsEndAtTheNextStartLineOrTheEndOfTheText) {
  // The second ID line stands inside the first record's sequence block and still opens a
  // record; the third record has no "//" before the end.
  const Reading got = read(kEitherEnd, "XX\nID   a\nSQ   \n  ac\nID   b\nFT   x\nFT   y\n  //  \nXX\nID   c\n");
  ASSERT_EQ(error_text(got), "");
  const std::vector<std::vector<std::string>> rows = {
      {"1", "a", "", "0", "2", "ac"}, {"2", "b", "", "2", "0", ""}, {"3", "c", "", "0", "0", ""}};
  EXPECT_EQ(got.rows, rows);
  // Order counts here: the preamble warning comes first, then those of each record in turn, with
  // the missing end before the missing sequence.
  const std::vector<std::string> warnings = {"Test preamble metadata was ignored",
                                             "Test record 1 was not terminated by //; the next ID or EOF finalized it",
                                             "Test record 2 has no SQ sequence preview",
                                             "Test record 3 was not terminated by //; the next ID or EOF finalized it",
                                             "Test record 3 has no SQ sequence preview"};
  EXPECT_EQ(got.warnings, warnings);
}

// Once "//" has closed a record, a line that is neither preamble nor ID is an error again, as it
// is at the start. The indented XX passes only with the trimmed form. Preamble and blank lines
// alone are not a result: an input without any record fails.
TEST(FlatFileRecords, LinesOutsideRecords) {
  struct Case {
    const FlatFileForm* form;
    std::string_view text;
    std::string_view error;  // empty: read with the preamble warning
  };
  const std::vector<Case> cases = {
      {&kEitherEnd, "ID   a\n//\nstray\n", "Test line 3 appeared before ID"},
      {&kEitherEnd, "  XX\nID   a\n", "Test line 1 appeared before ID"},
      {&kTrimmedPreamble, "  XX\nID   a\n", ""},
      {&kEitherEnd, "XX\n\n", "Test input contains no records"},
  };
  for (const Case& c : cases) {
    const Reading got = read(*c.form, c.text);
    EXPECT_EQ(error_text(got), c.error) << c.text;
    if (c.error.empty()) {
      ASSERT_FALSE(got.warnings.empty());
      EXPECT_EQ(got.warnings[0], "Test preamble metadata was ignored");
    }
  }
}

// Each budget is tried exactly at its limit, which must pass, and one beyond it, which must fail
// with LimitExceeded and the limit in its message.
TEST(FlatFileRecords, BudgetsHoldAtTheirEdges) {
  struct Case {
    std::string text;
    std::string_view error;  // empty: within the budget
  };
  std::string records;
  for (std::size_t i = 0; i < bio_chem::kMaxSequenceRecords; ++i) records += "ID   r\n//\n";
  std::string features = "ID   r\n";
  for (std::uint64_t i = 0; i < bio_chem::kMaxSequenceRecordFeatures; ++i) features += "FT   k\n";
  // Six records of the per-record maximum and one that brings the total to its limit.
  std::string total;
  for (int i = 0; i < 6; ++i) total += record_with(bio_chem::kMaxRecordSequenceBytes);
  // The rest is 67108864 - 60000000 = 7108864, below the 10000000 allowed for one record. The last
  // record, even with one residue more, can thus fail on the total and not on its own size.
  const std::size_t rest = bio_chem::kMaxTotalSequenceBytes - 6 * bio_chem::kMaxRecordSequenceBytes;
  std::vector<Case> cases;
  cases.push_back({record_with(bio_chem::kMaxRecordSequenceBytes), ""});
  cases.push_back({record_with(bio_chem::kMaxRecordSequenceBytes + 1), "Test SQ sequence exceeds 10000000 bytes"});
  cases.push_back({features, ""});
  cases.push_back({features + "FT   k\n", "Test record exceeds 1000000 features"});
  cases.push_back({records, ""});
  cases.push_back({records + "ID   r\n", "Test exceeds 100000 records"});
  cases.push_back({total + record_with(rest), ""});
  cases.push_back({total + record_with(rest + 1), "Test sequences exceed 67108864 bytes"});
  for (const Case& c : cases) {
    const Reading got = read(kEitherEnd, c.text);
    // Prints the size and not the text, since these inputs run to many megabytes.
    EXPECT_EQ(error_text(got), c.error) << c.text.size() << " bytes";
    if (got.error) {
      EXPECT_EQ(got.error->kind, ErrorKind::LimitExceeded) << c.error;
    }
  }
}

}  // namespace
}  // namespace lq::flat_file_records_test
