/*
 * Turns finished sequence records into table rows, keeps the limits and warnings that go with
 * them, and hands the table to the paginator. A reader counts features while it walks a record,
 * then ends the record, which adds one row to the shared SequenceRecords. After the last record it
 * closes the tally, and then it paginates. Closing has to come before paginating, because closing
 * may append a last warning and paginating takes the warnings and the table away. A failed status
 * ends the conversion, so the tally isn't rolled back.
 */
#include "bio_chem/sequence_records.hpp"

#include <utility>

#include "base/ascii.hpp"
#include "core/page.hpp"

namespace lq::bio_chem {

Status finish_sequence_record(const SequenceRecordForm& form, bool unterminated, std::vector<std::string> fields,
                              std::uint64_t features, const std::string& sequence, const DeclaredLength& length,
                              SequenceRecords& records) {
  const std::string label(form.label);
  // Tested before the count goes up, so record 100000 is still accepted and the next one fails.
  if (records.records >= kMaxSequenceRecords)
    return ConvertError::limit(label + " exceeds " + std::to_string(kMaxSequenceRecords) + " records");
  const std::size_t number = ++records.records;
  const std::string name = label + " record " + std::to_string(number);
  if (unterminated)
    records.record_warnings.add(records.warnings, name + " was not terminated by //; the next " +
                                                      std::string(form.start_tag) + " or EOF finalized it");
  // A record without a sequence gets this warning alone; its declared length is not compared as
  // well.
  if (sequence.empty()) {
    records.record_warnings.add(records.warnings,
                                name + " has no " + std::string(form.sequence_tag) + " sequence preview");
  } else if (length.value && *length.value != sequence.size()) {
    records.record_warnings.add(
        records.warnings, name + " " + std::string(length.measured) + " " + std::to_string(sequence.size()) +
                              " differs from " + std::string(length.declared) + " " + std::to_string(*length.value));
  }
  // Subtracts instead of adding so that the test itself can't wrap around. The size limit below is
  // then applied to a correct sum: 67108000 plus 1000 gives 67109000, which is above 67108864 and
  // fails.
  if (records.total_sequence > UINT64_MAX - sequence.size())
    return ConvertError::limit(label + " total sequence byte count overflowed");
  records.total_sequence += sequence.size();
  if (records.total_sequence > kMaxTotalSequenceBytes)
    return ConvertError::limit(label + " sequences exceed " + std::to_string(kMaxTotalSequenceBytes) + " bytes");
  std::vector<std::string> row;
  // The four extra cells are the number in front and the features, length and preview behind. The
  // header given to paginate_sequence_records therefore needs four names more than `fields` has
  // entries.
  row.reserve(fields.size() + 4);
  row.push_back(std::to_string(number));
  for (std::string& field : fields) row.push_back(std::move(field));
  row.push_back(std::to_string(features));
  row.push_back(std::to_string(sequence.size()));
  // The preview may be shortened, but the cell before it holds the full length.
  row.push_back(display_text_512(sequence));
  records.table.rows.push_back(std::move(row));
  return ok_status();
}

// On failure the counter keeps its value: a count already at 1000000 refuses the next feature.
Status count_sequence_feature(std::string_view label, std::uint64_t& features) {
  if (features == UINT64_MAX) return ConvertError::limit(std::string(label) + " feature count overflowed");
  if (features >= kMaxSequenceRecordFeatures)
    return ConvertError::limit(std::string(label) + " record exceeds " + std::to_string(kMaxSequenceRecordFeatures) +
                               " features");
  ++features;
  return ok_status();
}

Status close_sequence_records(std::string_view label, SequenceRecords& records) {
  if (records.table.rows.empty()) return ConvertError::invalid(std::string(label) + " input contains no records");
  records.record_warnings.finish(records.warnings, std::string(label) + " record warnings were not listed");
  return ok_status();
}

ConvertResult paginate_sequence_records(SequenceRecords records, std::string_view format_id, std::string_view title,
                                        std::string_view notice, std::span<const std::string_view> header,
                                        std::span<const std::size_t> right, const ConvertOptions& options,
                                        PageSink& sink) {
  // Done before the pages are made, so the pages and the returned result carry the same list.
  Warnings warnings = dedup_strings_hashed(std::move(records.warnings));
  Table& table = records.table;
  table.header = owned_strings_from_array(header);
  // Sized from the header, which must be set first. Each index in `right` has to be below that
  // size.
  table.alignments.assign(table.header.size(), ColumnAlignment::Left);
  for (const std::size_t column : right) table.alignments[column] = ColumnAlignment::Right;
  LQ_TRY(paginate_record_table(std::move(table), format_id, format_id, title, notice, warnings, options, sink));
  return warnings;
}

}  // namespace lq::bio_chem
