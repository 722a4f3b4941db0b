// The strict, bounded parser of comma- and tab-separated text. It walks the decoded text
// once, character by character, and builds the records directly; every limit is checked at
// the moment the text would exceed it, so no input can make it hold more than one field of
// 64 KiB, one record of 1 MiB and 1000000 kept cells.
#include <cstdio>

#include "table/internal.hpp"

namespace lq::table {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The state of one parse.
class DelimitedParser {
 public:
  DelimitedParser(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  Result<DelimitedParse> run() {
    std::size_t pos = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text_.size()) {
      if (!after_quote_) {
        const std::size_t run = ordinary_run(pos);
        if (run > 0) {
          LQ_TRY(take_run(text_.substr(pos, run)));
          pos += run;
          continue;
        }
      }
      const Utf8Step ch = decode_utf8_at(text_, pos);
      const std::string_view bytes = text_.substr(pos, ch.length);
      pos += ch.length;
      LQ_TRY(count_record_bytes(ch.length));
      if (quoted_) {
        LQ_TRY(handle_quoted(ch.scalar, bytes, pos));
      } else if (after_quote_) {
        LQ_TRY(handle_after_quote(ch.scalar, pos));
      } else {
        LQ_TRY(handle_plain(ch.scalar, bytes, pos));
      }
    }
    if (quoted_) return ConvertError::invalid(std::string(kEndInsideQuotes));
    // A last line without a line ending is still a record; a file that ends with a line
    // ending leaves nothing pending and adds no empty record.
    if (field_started_ || after_quote_ || !record_.empty()) LQ_TRY(end_record());
    return DelimitedParse{std::move(rows_), counters_.skipped};
  }

 private:
  // Length of the run of ASCII bytes from `pos` that the current state would append to the
  // field one by one (no quote, delimiter, line break or forbidden character).
  std::size_t ordinary_run(std::size_t pos) const {
    std::size_t end = pos;
    while (end < text_.size()) {
      const unsigned char b = static_cast<unsigned char>(text_[end]);
      if (b >= 0x7F || b == '"') break;
      if (b < 0x20 && b != '\t') break;
      if (!quoted_ && (b == static_cast<unsigned char>(delimiter_))) break;
      ++end;
    }
    return end - pos;
  }

  // Appends a run in one step with the same outcome as appending it character by character:
  // each character first counts for the record, then for the field, so whichever limit the
  // earliest character crosses is the one reported.
  Status take_run(std::string_view run) {
    const std::size_t record_room = kMaxRecordBytes - record_bytes_;
    const std::size_t field_room = kMaxFieldBytes - field_.size();
    if (run.size() > record_room || run.size() > field_room) {
      if (record_room <= field_room) return ConvertError::limit(std::string(kRecordTooLong));
      return ConvertError::limit(std::string(kFieldTooLong));
    }
    record_bytes_ += run.size();
    field_.append(run);
    if (!quoted_) {
      field_started_ = true;
      record_not_blank_ = true;
    }
    return {};
  }

  Status count_record_bytes(std::size_t n) {
    record_bytes_ += n;
    if (record_bytes_ > kMaxRecordBytes) return ConvertError::limit(std::string(kRecordTooLong));
    return {};
  }

  Status handle_quoted(char32_t c, std::string_view bytes, std::size_t& pos) {
    if (c == '"') {
      if (pos < text_.size() && text_[pos] == '"') {
        // A doubled quote is one quote of content; its second byte counts for the record.
        ++pos;
        LQ_TRY(count_record_bytes(1));
        return push_field_char(bytes, field_);
      }
      quoted_ = false;
      after_quote_ = true;
      return {};
    }
    if (is_forbidden_char(c)) return forbidden_char_error(c);
    // Delimiters, line breaks and tabs are ordinary content inside quotes.
    return push_field_char(bytes, field_);
  }

  Status handle_after_quote(char32_t c, std::size_t& pos) {
    if (c == static_cast<char32_t>(delimiter_)) return end_field();
    if (c == '\n') return end_record();
    if (c == '\r') return end_record_after_cr(pos);
    return ConvertError::invalid(std::string(kCharAfterQuote));
  }

  Status handle_plain(char32_t c, std::string_view bytes, std::size_t& pos) {
    if (c == '"') {
      // Only an empty field may open a quote: text or spaces before it are an error.
      if (field_started_) return ConvertError::invalid(std::string(kQuoteInField));
      quoted_ = true;
      field_started_ = true;
      record_not_blank_ = true;
      return {};
    }
    if (c == static_cast<char32_t>(delimiter_)) {
      record_not_blank_ = true;
      return end_field();
    }
    if (c == '\n') return end_record();
    if (c == '\r') return end_record_after_cr(pos);
    if (is_forbidden_char(c)) return forbidden_char_error(c);
    field_started_ = true;
    record_not_blank_ = true;
    return push_field_char(bytes, field_);
  }

  // A carriage return ends the record; a line feed right after it belongs to the same
  // line ending and counts for the record too.
  Status end_record_after_cr(std::size_t& pos) {
    if (pos < text_.size() && text_[pos] == '\n') {
      ++pos;
      LQ_TRY(count_record_bytes(1));
    }
    return end_record();
  }

  Status end_field() {
    if (record_.size() >= kMaxColumns) return ConvertError::limit(std::string(kTooManyColumns));
    // A copy is sized to the text, while the field buffer (grown by doubling) is kept for
    // the next field: a table of long fields then holds their bytes, not twice as many.
    record_.emplace_back(field_);
    field_.clear();
    field_started_ = false;
    after_quote_ = false;
    return {};
  }

  Status end_record() {
    LQ_TRY(end_field());
    LQ_TRY(finish_delimited_record(record_, record_not_blank_, counters_, rows_));
    record_.clear();
    record_bytes_ = 0;
    field_started_ = false;
    after_quote_ = false;
    record_not_blank_ = false;
    return {};
  }

  std::string_view text_;
  char delimiter_;
  std::string field_;
  Record record_;
  std::size_t record_bytes_ = 0;
  bool quoted_ = false;
  bool after_quote_ = false;
  bool field_started_ = false;
  bool record_not_blank_ = false;
  DelimitedCounters counters_;
  std::vector<Record> rows_;
};

}  // namespace

bool is_forbidden_char(char32_t c) {
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\r';
  return (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

ConvertError forbidden_char_error(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
  return ConvertError::invalid(std::string(kForbiddenControl) + code);
}

Status push_field_char(std::string_view bytes, std::string& field) {
  if (field.size() + bytes.size() > kMaxFieldBytes) return ConvertError::limit(std::string(kFieldTooLong));
  field.append(bytes);
  return {};
}

Status finish_delimited_record(Record& record, bool record_not_blank, DelimitedCounters& counters,
                               std::vector<Record>& rows) {
  if (++counters.records_seen > kMaxRecords) return ConvertError::limit(std::string(kTooManyRecords));
  bool all_empty = true;
  for (const std::string& field : record) all_empty = all_empty && field.empty();
  if (!record_not_blank && all_empty) {
    ++counters.skipped;
    record.clear();
    return {};
  }
  counters.cells += record.size();
  if (counters.cells > kMaxCells) return ConvertError::limit(std::string(kTooManyCells));
  rows.push_back(std::move(record));
  record.clear();
  return {};
}

Result<DelimitedParse> parse_delimited(std::string_view text, char delimiter) {
  return DelimitedParser(text, delimiter).run();
}

}  // namespace lq::table
