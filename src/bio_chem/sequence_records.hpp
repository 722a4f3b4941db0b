// The record tally of the flat-file sequence database readers (EMBL, GenBank, UniProt): one
// set of limits, the records ended so far with their row per record, the feature count and
// the record table's pages. Every message starts with the reader's label. The line walk that
// fills it is flat_file_records.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bio_chem/internal.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "table/table.hpp"

namespace lq::bio_chem {

inline constexpr std::uint64_t kSequenceRecordInputCap = 134217728;
inline constexpr std::size_t kMaxSequenceRecordLines = 5000000;
inline constexpr std::size_t kMaxSequenceRecords = 100000;
inline constexpr std::uint64_t kMaxSequenceRecordFeatures = 1000000;
inline constexpr std::size_t kMaxRecordSequenceBytes = 10000000;
inline constexpr std::uint64_t kMaxTotalSequenceBytes = 67108864;

// How a reader names itself and its records' parts in messages.
struct SequenceRecordForm {
  std::string_view label;         // "EMBL"
  std::string_view start_tag;     // the line that opens a record: "ID", "LOCUS"
  std::string_view sequence_tag;  // the sequence block: "SQ", "ORIGIN"
};

// A record's sequence length against the length its header declares (when one was read):
// a difference is the warning "{record} {measured} {n} differs from {declared} {m}".
struct DeclaredLength {
  std::optional<std::uint64_t> value;
  std::string_view measured;  // "SQ length"
  std::string_view declared;  // "declared length"
};

// The records ended so far: their number, their sequences' total size, the warnings and
// the table of one row per record.
struct SequenceRecords {
  std::size_t records = 0;
  std::uint64_t total_sequence = 0;
  Warnings warnings;
  NamedWarnings record_warnings;
  Table table;
};

// Ends one record: counts it (at most kMaxSequenceRecords), warns when it was not closed by
// "//", has no sequence or differs from its declared length, adds its sequence to the total
// (at most kMaxTotalSequenceBytes) and appends its row: the record number, `fields`, the
// feature count, the sequence length and the sequence preview.
Status finish_sequence_record(const SequenceRecordForm& form, bool unterminated, std::vector<std::string> fields,
                              std::uint64_t features, const std::string& sequence, const DeclaredLength& length,
                              SequenceRecords& records);

// Counts one feature key line, at most kMaxSequenceRecordFeatures a record.
Status count_sequence_feature(std::string_view label, std::uint64_t& features);

// After the last record: fails with "{label} input contains no records" when there was
// none, else closes the list of record warnings.
Status close_sequence_records(std::string_view label, SequenceRecords& records);

// The pages of the record table under `header` (the columns at `right` aligned right),
// with the warnings free of repeats; returns those warnings.
ConvertResult paginate_sequence_records(SequenceRecords records, std::string_view format_id, std::string_view title,
                                        std::string_view notice, std::span<const std::string_view> header,
                                        std::span<const std::size_t> right, const ConvertOptions& options,
                                        PageSink& sink);

}  // namespace lq::bio_chem
