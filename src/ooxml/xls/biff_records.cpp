// The BIFF record reader: 4-byte headers (type, body length), bodies of at most 8224 bytes,
// the CONTINUE records that carry a record's overflow, and the walk over the strings of a
// shared-string table whose characters may cross from one fragment into the next.
#include <algorithm>

#include "base/byte_cursor.hpp"
#include "ooxml/xls/internal.hpp"

namespace lq::xls {
namespace {

constexpr std::string_view kTruncatedHeader = "truncated Excel BIFF record header";
constexpr std::string_view kBeyondStream = "Excel BIFF record extends beyond the stream";
constexpr std::string_view kOffsetOverflow = "Excel BIFF record offset overflowed";

constexpr std::string_view kSstHeader = "truncated Excel shared string header";
constexpr std::string_view kSstContinuation = "truncated Excel shared string continuation";
constexpr std::string_view kSstPayload = "truncated Excel shared string payload";

}  // namespace

// The end of the stream is told apart from a cut-off record: an offset equal to the size gives an
// empty optional, while one to three leftover bytes are an error. In a 10-byte stream, offset 10
// ends the walk and offset 8 fails.
Result<std::optional<RecordAt>> read_biff_record(Bytes stream, std::uint64_t offset) {
  const std::uint64_t n = stream.size();
  if (offset == n) return std::optional<RecordAt>();
  // The offset > n test must come first: the values are unsigned, so n - offset would wrap to a
  // huge number for an offset past the end.
  if (offset > n || n - offset < 4) return ConvertError::invalid(std::string(kTruncatedHeader));
  const std::uint16_t type = load_u16le(stream, offset);
  const std::uint16_t length = load_u16le(stream, offset + 2);
  if (length > kMaxRecordBody) {
    return ConvertError::limit("Excel BIFF record length " + std::to_string(length) + " exceeds 8224 bytes");
  }
  const std::optional<std::uint64_t> next = checked_add(offset + 4, length);
  if (!next) return ConvertError::invalid(std::string(kOffsetOverflow));
  const std::optional<Bytes> body = bytes_at(stream, offset + 4, length);
  if (!body) return ConvertError::invalid(std::string(kBeyondStream));
  return std::optional<RecordAt>(RecordAt{BiffRecord{type, *body}, *next});
}

// The record is counted before the comparison, so exactly limit records pass and the next one
// fails. The count stops at its maximum instead of wrapping to zero.
Status RecordCounter::bump() {
  if (count < UINT64_MAX) ++count;
  if (count > limit) return ConvertError::limit("Excel workbook exceeds " + std::to_string(limit) + " BIFF records");
  return ok_status();
}

// The first part is always the record's own body, so parts is never empty on success, and next
// ends up past the last CONTINUE taken. A null counter leaves the CONTINUE records uncounted.
Result<Fragments> collect_continue_fragments(Bytes stream, const BiffRecord& record, std::uint64_t next,
                                             RecordCounter* counter) {
  Fragments out;
  out.parts.push_back(record.body);
  out.next = next;
  // An EOF ends its substream: what follows it belongs to no record of it, so it is not
  // read here (a stream may end in padding or a cut-off tail after its last EOF).
  if (record.type == kRecEof) return out;
  while (true) {
    // Looking ahead reads the following record whole, so a truncated or oversized one fails this
    // call even when it is not a CONTINUE.
    LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> following, read_biff_record(stream, out.next));
    if (!following || following->record.type != kRecContinue) break;
    if (counter != nullptr) LQ_TRY(counter->bump());
    out.parts.push_back(following->record.body);
    out.continuation_bytes += following->record.body.size();
    out.next = following->next;
    ++out.continues;
  }
  return out;
}

// Moves one fragment at most, and only from a used-up one; at the end of the last fragment the
// cursor stays put.
void FragmentCursor::step_over_fragment_end() {
  if (part_ < parts_.size() && offset_ >= parts_[part_].size() && part_ + 1 < parts_.size()) {
    ++part_;
    offset_ = 0;
  }
}

std::uint64_t FragmentCursor::left_here() const {
  if (part_ >= parts_.size() || offset_ >= parts_[part_].size()) return 0;
  return parts_[part_].size() - offset_;
}

// Never joins bytes from two fragments: a request that runs over the end gives nothing and leaves
// the position unchanged.
std::optional<Bytes> FragmentCursor::take_here(std::uint64_t n) {
  if (part_ >= parts_.size()) return std::nullopt;
  const std::optional<Bytes> out = bytes_at(parts_[part_], offset_, n);
  if (out) offset_ += n;
  return out;
}

// Unlike take_here, this crosses fragments: with 4 bytes left here, skipping 10 uses those 4 and
// then 6 from what follows. Skipping zero succeeds even at the very end.
bool FragmentCursor::skip(std::uint64_t n) {
  while (true) {
    const std::uint64_t here = std::min(n, left_here());
    offset_ += here;
    n -= here;
    if (n == 0) return true;
    if (part_ + 1 >= parts_.size()) return false;
    ++part_;
    offset_ = 0;
  }
}

Status walk_shared_strings(const std::vector<Bytes>& fragments, SharedStringVisitor& visitor) {
  if (fragments.empty() || fragments[0].size() < 8) return ConvertError::invalid(std::string(kSstHeader));
  const std::uint32_t unique = load_u32le(fragments[0], 4);
  LQ_TRY(visitor.begin(unique));
  FragmentCursor cursor(fragments, 8);
  for (std::uint32_t i = 0; i < unique; ++i) {
    // A string may end exactly where its fragment does; without this step the next 3-byte header
    // would be looked for in the used-up fragment and fail.
    cursor.step_over_fragment_end();
    const std::optional<Bytes> head = cursor.take_here(3);
    if (!head) return ConvertError::invalid(std::string(kSstHeader));
    const std::uint16_t char_count = load_u16le(*head, 0);
    const std::uint8_t options = (*head)[2];
    std::uint64_t run_bytes = 0;
    std::uint64_t extension_bytes = 0;
    // The run count and extension size stand before the characters, in that order, but the data
    // they measure follows the characters, so the totals are kept until then. Three runs give 4 *
    // 3 = 12 bytes.
    if ((options & 0x08) != 0) {
      const std::optional<Bytes> runs = cursor.take_here(2);
      if (!runs) return ConvertError::invalid(std::string(kSstHeader));
      run_bytes = 4 * static_cast<std::uint64_t>(load_u16le(*runs, 0));
    }
    if ((options & 0x04) != 0) {
      const std::optional<Bytes> ext = cursor.take_here(4);
      if (!ext) return ConvertError::invalid(std::string(kSstHeader));
      extension_bytes = load_u32le(*ext, 0);
    }
    LQ_TRY(visitor.string_start(char_count));
    const auto outcome =
        cursor.chars(char_count, options, [&visitor](Bytes bytes, bool wide) { visitor.chars(bytes, wide); });
    if (outcome == FragmentCursor::CharsOutcome::MissingContinuation) {
      return ConvertError::invalid(std::string(kSstContinuation));
    }
    if (outcome == FragmentCursor::CharsOutcome::EmptyContinuation) {
      return ConvertError::invalid(std::string(kSstHeader));
    }
    if (!cursor.skip(run_bytes) || !cursor.skip(extension_bytes)) {
      return ConvertError::invalid(std::string(kSstPayload));
    }
    visitor.string_end();
  }
  return ok_status();
}

}  // namespace lq::xls
