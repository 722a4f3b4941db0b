// The "jsonseq" format: RFC 7464 JSON Text Sequences (records after an ASCII Record
// Separator) and, for files named *.jsonl, newline-delimited JSON. Each valid record is listed
// with the generic JSON viewer under its own heading; empty and invalid records are counted
// and skipped.
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "json_data/internal.hpp"
#include "json_data/json_data.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kJsonSeqMaxInput = 67108864;
constexpr std::uint64_t kJsonSeqMaxRecords = 100000;
// Applies to one record after its trailing white space is removed; the input cap above bounds the
// whole file.
constexpr std::size_t kJsonSeqMaxRecordBytes = 4194304;
// Bounds the blocks of all records together, since they are gathered in memory and rendered in one
// go.
constexpr std::size_t kJsonSeqMaxBlocks = 200000;
constexpr char kRecordSeparator = '\x1E';

// Carried from record to record and turned into the closing warnings by convert_jsonseq_text.
struct JsonSeqTally {
  Warnings merged_warnings;
  std::uint64_t empty_records = 0;
  std::uint64_t invalid_records = 0;
};

bool is_seq_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Whether the last component of the path is a normal file name whose extension is "jsonl" in
// any ASCII case.
bool is_jsonl_name(const Path& input_path) {
  // "a/b.JSONL" matches. "x.jsonl.gz" does not, as only the part after the last dot counts, and
  // neither does ".jsonl", whose only dot is the first character and so starts no extension.
  const std::string_view path(input_path);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return equals_ascii_ci(name.substr(dot + 1), "jsonl");
}

// Handles one record in one of three ways: its blocks are appended, it is counted as empty or
// invalid and skipped with success, or an error ends the whole sequence. The number n appears in
// the heading and is not reused after a skip, so headings keep the record's place in the count.
Status add_sequence_record(std::string_view record, std::uint64_t n, std::vector<DocumentBlock>& blocks,
                           JsonSeqTally& tally) {
  while (!record.empty() && is_seq_white_space(record.back())) record.remove_suffix(1);
  if (record.empty()) {
    json_data::bump(tally.empty_records);
    return ok_status();
  }
  // An oversized record ends the conversion instead of being counted as invalid: limits are never
  // skipped over.
  if (record.size() > kJsonSeqMaxRecordBytes) {
    return ConvertError::limit("JSON sequence record exceeds 4194304 bytes");
  }
  // Tested ahead of the viewer, so a record with broken encoding costs only itself and not the
  // rest of the sequence.
  if (!is_valid_utf8(record)) {
    json_data::bump(tally.invalid_records);
    return ok_status();
  }
  Result<JsonPreview> preview = build_json_preview(record);
  if (!preview.ok()) {
    // Only malformed input may be skipped. Any other failure, such as a limit, is passed on to the
    // caller.
    if (preview.error().kind == ErrorKind::InvalidInput) {
      json_data::bump(tally.invalid_records);
      return ok_status();
    }
    return std::move(preview).error();
  }
  JsonPreview& listed = preview.value();
  // The viewer's top heading is replaced so that the records can be told apart; a preview that
  // opens with anything else is left unchanged.
  if (!listed.blocks.empty()) {
    if (auto* heading = std::get_if<DocumentBlock::Heading>(&listed.blocks.front().v);
        heading != nullptr && heading->level == 1) {
      heading->text = "JSON sequence record " + std::to_string(n);
    }
  }
  // Checked before appending, so the shared list never grows beyond the cap.
  if (blocks.size() + listed.blocks.size() > kJsonSeqMaxBlocks) {
    return ConvertError::limit("JSON Text Sequence exceeds 200000 rendered blocks");
  }
  for (DocumentBlock& block : listed.blocks) blocks.push_back(std::move(block));
  // Many records can raise the same viewer warning; each text is kept once, in order of first
  // appearance.
  for (std::string& warning : listed.warnings) {
    bool seen = false;
    for (const std::string& earlier : tally.merged_warnings) seen = seen || earlier == warning;
    if (!seen) tally.merged_warnings.push_back(std::move(warning));
  }
  return ok_status();
}

// Renumbers the pages from 1 and gives each the sequence's identity and title.
class JsonSeqNotice final : public PageSink {
 public:
  // Keeps references only, so the inner sink and the warning list must outlive this object.
  JsonSeqNotice(PageSink& inner, const Warnings& warnings) : inner_(inner), warnings_(warnings) {}
  Status emit_page(Page page) override {
    // The count runs on through the life of this object, so one instance must receive all pages of
    // the sequence.
    page.number = next_++;
    page.source_format = "jsonseq";
    page.title = "JSON Text Sequence";
    for (const std::string& w : warnings_) add_warning_str(page, w);
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
  const Warnings& warnings_;
  std::uint64_t next_ = 1;
};

}  // namespace

ConvertResult convert_jsonseq(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The stricter of the caller's limit and the format's own limit applies.
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kJsonSeqMaxInput), "JSON Text Sequence input"));
  // A view into bytes, with no copy; bytes must stay alive until the conversion below has
  // returned.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return convert_jsonseq_text(text, is_jsonl_name(input_path), options, sink);
}

// Splits the text by one of two rules, passes each record to add_sequence_record and renders all
// blocks at the end. Nothing reaches the sink before every record has been read, so an error found
// while splitting leaves no pages behind.
ConvertResult convert_jsonseq_text(std::string_view text, bool newline_delimited, const ConvertOptions& options,
                                   PageSink& sink) {
  JsonSeqTally tally;
  std::vector<DocumentBlock> blocks;
  std::uint64_t records = 0;
  if (!newline_delimited) {
    if (text.empty() || text.front() != kRecordSeparator) {
      return ConvertError::invalid("RFC 7464 JSON Text Sequence must begin with an ASCII Record Separator (0x1E)");
    }
    // Starts after the first separator. With RS shown as "|", the text "|{}|[]" gives the records
    // "{}" and "[]", and a lone "|" gives one empty record.
    std::size_t at = 1;
    while (true) {
      const std::size_t next = text.find(kRecordSeparator, at);
      const std::size_t end = next == std::string_view::npos ? text.size() : next;
      // Tested before the increment, so exactly 100000 records are allowed. Empty records count
      // here too, unlike blank lines in the other mode.
      if (records == kJsonSeqMaxRecords) return ConvertError::limit("JSON Text Sequence exceeds 100000 records");
      ++records;
      LQ_TRY(add_sequence_record(text.substr(at, end - at), records, blocks, tally));
      // The last record has no separator after it, so the loop can end only once that record has
      // been added.
      if (next == std::string_view::npos) break;
      at = next + 1;
    }
  } else {
    std::size_t at = 0;
    while (true) {
      const std::size_t next = text.find('\n', at);
      const std::size_t end = next == std::string_view::npos ? text.size() : next;
      // After a final newline, at equals the text size; substr allows this and gives an empty
      // piece.
      std::string_view piece = text.substr(at, end - at);
      // Drops the carriage return of a CRLF line ending.
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      // Stays true for an empty piece, which is why the next branch may call front() without a
      // check.
      bool blank = true;
      for (const char c : piece) blank = blank && is_seq_white_space(c);
      if (blank) {
        json_data::bump(tally.empty_records);
      } else if (piece.front() == kRecordSeparator) {
        // A separator at the start of a line means the other framing, so the input is refused
        // rather than its lines skipped one by one as invalid.
        return ConvertError::invalid("newline-delimited JSON cannot contain RFC 7464 Record Separators");
      } else {
        if (records == kJsonSeqMaxRecords) {
          return ConvertError::limit("newline-delimited JSON exceeds 100000 records");
        }
        ++records;
        LQ_TRY(add_sequence_record(piece, records, blocks, tally));
      }
      if (next == std::string_view::npos) break;
      at = next + 1;
    }
    // Needed in this mode only: blank lines are not counted as records, whereas the other mode
    // always finds at least one.
    if (records == 0) return ConvertError::invalid("newline-delimited JSON contains no records");
  }
  // Records were found, but none gave anything to show: all were empty or invalid.
  if (blocks.empty()) return ConvertError::invalid("JSON Text Sequence contains no valid JSON records");
  Warnings warnings = tally.merged_warnings;
  if (newline_delimited) {
    warnings.push_back("newline-delimited JSON was read in compatibility mode; RFC 7464 uses RS-prefixed records");
  }
  if (tally.empty_records != 0) {
    warnings.push_back(std::to_string(tally.empty_records) + " empty JSON sequence record(s) were skipped");
  }
  if (tally.invalid_records != 0) {
    warnings.push_back(std::to_string(tally.invalid_records) +
                       " invalid JSON sequence record(s) were skipped; check the sequence before relying on its "
                       "contents");
  }
  warnings.push_back(std::to_string(records) + " JSON sequence record(s) were laid out in order as inert content");
  // The list must be complete by now, since the notice refers to it and puts every entry on each
  // page. The same list is then returned to the caller.
  JsonSeqNotice notice(sink, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace lq
