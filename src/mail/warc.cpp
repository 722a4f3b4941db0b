// The "warc" format: its content sniffers and its converter entry.
#include "mail/mail.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/inflate.hpp"
#include "base/text_utf8.hpp"
#include "base/url_reference.hpp"
#include "core/fd_read.hpp"
#include "core/read_input.hpp"
#include "mail/internal.hpp"
#include "sniff/gzip_head.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// Some line of the head, decoded, stripped of its carriage returns at the end and trimmed,
// begins with the WARC version prefix; the version line may stand anywhere in the head.
bool sniff_warc(std::span<const std::uint8_t> head) {
  // The scan goes line by line over the raw head, so a version line cut off by the end of the head
  // still matches once its first seven bytes are there.
  const std::string_view bytes = head_view(head);
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = bytes.find('\n', at);
    // Without a further line feed the piece runs to the end of the head; it is still tested before
    // the loop gives up.
    std::string_view piece = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    // Decoding replaces bad bytes instead of failing, so binary data ahead of the version line
    // does not stop the search. `t` is a view into `line` and lives only for this pass.
    const std::string line = utf8_lossy(piece);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.size() >= 7 && t.starts_with("WARC/1.")) return true;
    if (lf == std::string_view::npos) return false;
    at = lf + 1;
  }
}

// The first decompressed bytes (at most 4096) of a gzip file pass `sniff_warc`. The decoder
// goes on with the next gzip member when one ends; an open or decoding error answers no.
bool sniff_warc_gz(const DetectInput& input) {
  const std::optional<std::string> head = input.gzip_head(4096, GzipMembers::All);
  if (!head) return false;
  return sniff_warc({reinterpret_cast<const std::uint8_t*>(head->data()), head->size()});
}

namespace {

// Bounds the file size for plain input and the decompressed size for gzip input; `max_input_bytes`
// can lower it but not raise it.
constexpr std::uint64_t kMaxWarcBytes = 134217728;
// The error texts in `read_warc_records` spell out this number and the header and payload limits
// as literals, so a change here needs a change there.
constexpr std::size_t kMaxWarcRecords = 200000;
constexpr std::size_t kMaxWarcHeader = 1048576;
constexpr std::uint64_t kMaxWarcPayload = 67108864;
// How much of a payload is decoded to find an HTTP status and content type; the rest of the
// payload is only stepped over.
constexpr std::size_t kWarcPeek = 65536;

// The lines of a text: pieces between line feeds without a carriage return before the line
// feed; the text after the last line feed only when it is not empty.
std::vector<std::string_view> warc_lines(std::string_view text) {
  // The pieces are views into `text`, so the caller keeps that buffer alive while it uses them.
  // "a\r\nb\r" gives "a" and "b\r": the last piece has no line feed, so its carriage return stays.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? text.npos : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

// Reads decimal digits after at most one plus sign: "+42" gives 42, while "+", "-1", "4 2" and an
// empty value give nothing.
std::optional<std::uint64_t> warc_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : value) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `n` cannot wrap. With n = 1844674407370955161 the digit 5 still
    // fits and gives exactly UINT64_MAX; the digit 6 lowers the bound to 1844674407370955160 and
    // is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// A .warc.gz file decompressed across its members, at most cap + 1 bytes.
Result<std::string> read_warc_gz(const Path& path, std::uint64_t cap) {
  // System calls take the path as a NUL-terminated string, so a NUL inside the name would cut it
  // short and name another file.
  if (path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  LQ_ASSIGN_OR_RETURN(const int fd, open_input_fd(path));
  std::vector<std::uint8_t> chunk(65536);
  bool failed = false;
  // Each call refills the same `chunk`, so the span handed to the decoder holds good only until
  // the next call. `failed` records a read error for the message chosen after decoding.
  const InflateInput input = [&](std::span<const std::uint8_t>& next) {
    const Result<std::size_t> got = read_some(fd, chunk);
    if (!got.ok()) {
      failed = true;
      return false;
    }
    next = std::span<const std::uint8_t>(chunk.data(), *got);
    return true;
  };
  std::string out;
  InflateOptions options;
  options.format = InflateFormat::Gzip;
  options.members = InflateMembers::All;
  // One byte beyond the cap tells output of exactly `cap` bytes, which is accepted, from output
  // that is too long. The cap is at most 134217728, so the addition cannot overflow.
  options.max_output = cap + 1;
  // The callback uses `fd` only during this call, which lets the descriptor be closed once, ahead
  // of all the returns below.
  const InflateOutcome outcome = inflate_bounded(input, options, out);
  ::close(fd);
  // Size is judged before the stop reason, so input that is both too long and damaged is reported
  // as too long.
  if (out.size() > cap || outcome.full) {
    if (out.size() > cap)
      return ConvertError::limit("decompressed WARC input exceeds " + std::to_string(cap) + " bytes");
  }
  switch (outcome.stop) {
    case InflateStop::Ended:
    case InflateStop::Full: return out;
    case InflateStop::CutShort: return ConvertError::io("gzip stream ended before its end marker");
    case InflateStop::InputFailed:
      return ConvertError::io(failed ? "reading the gzip input failed" : "gzip input failed");
    case InflateStop::CannotStart: return ConvertError::io(std::string(inflate_cannot_start_text()));
    case InflateStop::OutOfMemory: return ConvertError::io("gzip decoder ran out of memory");
    case InflateStop::BadData: break;
  }
  return ConvertError::io(outcome.message.empty() ? std::string("invalid gzip data") : outcome.message);
}

}  // namespace

ConvertResult convert_warc(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxWarcBytes);
  // Only the part after the last slash decides the route, so a directory called "x.warc.gz" has no
  // effect.
  const std::size_t slash = input_path.rfind('/');
  const std::string_view name = std::string_view(input_path).substr(slash == Path::npos ? 0 : slash + 1);
  // The choice rests on the name alone, in any ASCII case: "A.WARC.GZ" is decompressed. A name
  // that is not valid UTF-8 takes the plain route.
  if (!name.empty() && is_valid_utf8(name) && ascii_lower(name).ends_with(".warc.gz")) {
    LQ_ASSIGN_OR_RETURN(const std::string bytes, read_warc_gz(input_path, cap));
    return mail::convert_warc_bytes(bytes, options, sink);
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> file, read_input_bounded(input_path, cap, "WARC input"));
  return mail::convert_warc_bytes({reinterpret_cast<const char*>(file.data()), file.size()}, options, sink);
}

Result<mail::WarcTable> mail::read_warc_records(std::string_view bytes) {
  WarcTable table;
  // `p` stands at the start of a record or in the blank lines before it. An error in one record
  // fails the whole input; no partial table is returned.
  std::size_t p = 0;
  while (true) {
    // Records are followed by blank lines that their Content-Length does not count. They are
    // skipped here, so trailing ones at the end of the input do not start another record.
    while (p < bytes.size()) {
      if (bytes.substr(p, 2) == "\r\n") {
        p += 2;
      } else if (bytes[p] == '\n') {
        ++p;
      } else {
        break;
      }
    }
    if (p >= bytes.size()) break;
    // Checked only once another record has begun, so exactly 200000 records followed by blank
    // lines pass.
    if (table.rows.size() >= kMaxWarcRecords) return ConvertError::limit("WARC record count exceeds 200000");
    std::size_t end = bytes.find("\r\n\r\n", p);
    // The width of the blank line that was found, needed to land on the first payload byte: a
    // header ending at 300 puts the payload at 304 with CRLF and at 302 with bare line feeds.
    std::size_t terminator = 4;
    if (end == std::string_view::npos) {
      end = bytes.find("\n\n", p);
      terminator = 2;
    }
    if (end == std::string_view::npos)
      return ConvertError::invalid("WARC record header is missing its blank-line terminator");
    const std::string_view header = bytes.substr(p, end - p);
    if (header.size() > kMaxWarcHeader) return ConvertError::limit("WARC header exceeds 1048576 bytes");
    if (const std::optional<std::string> fault = utf8_error_text(header)) {
      return ConvertError::invalid("WARC header must be UTF-8: " + *fault);
    }
    const std::vector<std::string_view> lines = warc_lines(header);
    if (lines.empty()) return ConvertError::invalid("WARC record header is empty");
    const std::string_view version = trim_unicode_white_space(lines[0]);
    if (version.size() < 7 || !version.starts_with("WARC/1.")) {
      return ConvertError::invalid("unsupported WARC record version `" + std::string(version) + "`");
    }
    table.versions.emplace_back(version);
    std::string type;
    std::string target;
    std::string date;
    std::string content_type;
    std::optional<std::uint64_t> length;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::size_t colon = lines[i].find(':');
      if (colon == std::string_view::npos) continue;
      const std::string field = ascii_lower(trim_unicode_white_space(lines[i].substr(0, colon)));
      const std::string_view value = trim_unicode_white_space(lines[i].substr(colon + 1));
      if (field == "warc-type") {
        type = value;
      } else if (field == "warc-target-uri") {
        // WARC 1.0 writers (wget among them) wrap the URI in angle brackets.
        target = value.size() >= 2 && value.front() == '<' && value.back() == '>' ? value.substr(1, value.size() - 2)
                                                                                  : value;
      } else if (field == "warc-date") {
        date = value;
      } else if (field == "content-type") {
        content_type = value;
      } else if (field == "content-length") {
        length = warc_length(value);
        if (!length) return ConvertError::invalid("invalid WARC Content-Length `" + std::string(value) + "`");
      }
    }
    // The length is the only way to find the next record, so there is no fallback for a record
    // without it.
    if (!length) return ConvertError::invalid("WARC record is missing Content-Length");
    if (*length > kMaxWarcPayload) return ConvertError::limit("WARC record payload exceeds 67108864 bytes");
    const std::size_t start = end + terminator;
    // `start` is never past the end because the terminator was found inside `bytes`, so the
    // subtraction cannot wrap. With 1000 bytes and start 304, a length of 696 fits and 697 is
    // truncated.
    if (*length > bytes.size() - start) {
      return ConvertError::invalid("WARC record payload is truncated: need " + std::to_string(*length) + " bytes");
    }
    // Payloads may be binary, so unlike the header they are decoded leniently. `payload` and its
    // words are views into `peek`, which has to outlive them.
    const std::string peek = utf8_lossy(bytes.substr(start, std::min<std::uint64_t>(*length, kWarcPeek)));
    const std::vector<std::string_view> payload = warc_lines(peek);
    std::string status = "-";
    std::string payload_type;
    if (!payload.empty()) {
      const std::vector<std::string_view> words = split_unicode_words(payload[0]);
      // "HTTP/1.1 200 OK" yields 200; a request line such as "GET /a HTTP/1.1" has no three-digit
      // second word and keeps "-".
      if (words.size() >= 2 && words[1].size() == 3 && std::all_of(words[1].begin(), words[1].end(), is_ascii_digit)) {
        status = words[1];
      }
      for (std::size_t i = 1; i < payload.size(); ++i) {
        const std::size_t colon = payload[i].find(':');
        if (colon != std::string_view::npos &&
            equals_ascii_ci(trim_unicode_white_space(payload[i].substr(0, colon)), "content-type")) {
          payload_type = trim_unicode_white_space(payload[i].substr(colon + 1));
          break;
        }
        // A blank line ends the HTTP headers; without this stop, body text such as "Content-Type:
        // x" could be taken for the type.
        if (trim_unicode_white_space(payload[i]).empty()) break;
      }
    }
    std::uint64_t masked = 0;
    std::string shown = mask_url_secrets(target, masked);
    table.masked += masked;
    if (*length != 0) ++table.skipped;
    // The cells follow the column order of the header in `convert_warc_bytes`. The type found in
    // the payload wins over the record's own, so a response shows "text/html" rather than
    // "application/http". The URI is masked before it is shortened.
    table.rows.push_back({type.empty() ? std::string("unknown") : type, truncate_mail_text(shown, 2097152), status,
                          payload_type.empty() ? content_type : payload_type, date, std::to_string(*length)});
    p = start + *length;
  }
  if (table.rows.empty()) return ConvertError::invalid("WARC input contains no records");
  // `unique` drops only equal neighbours, hence the sort: 1.1, 1.0, 1.1 becomes 1.0, 1.1.
  std::sort(table.versions.begin(), table.versions.end());
  table.versions.erase(std::unique(table.versions.begin(), table.versions.end()), table.versions.end());
  return table;
}

ConvertResult mail::convert_warc_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(WarcTable records, read_warc_records(bytes));
  Warnings warnings{
      "WARC target URLs and embedded payloads are displayed inertly; no archived URL, header, cookie, script, or body "
      "is opened or replayed"};
  if (records.skipped != 0) {
    warnings.push_back(std::to_string(records.skipped) +
                       " WARC record payload(s) are not shown; only record metadata is listed");
  }
  if (records.masked != 0) {
    warnings.push_back(std::to_string(records.masked) + " WARC target URI query value(s) were masked");
  }
  std::string versions;
  for (const std::string& v : records.versions) versions += (versions.empty() ? "" : ", ") + v;
  Table table;
  table.header = {"Type", "Target URI", "HTTP status", "MIME", "Date", "Length"};
  table.alignments.assign(6, ColumnAlignment::Left);
  // Taken before the rows are moved out, since the paragraph below still needs the count.
  const std::size_t count = records.rows.size();
  table.rows = std::move(records.rows);
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"WARC web archive", 1}});
  blocks.push_back(
      DocumentBlock{DocumentBlock::Paragraph{"WARC version(s): " + versions + "\nRecords: " + std::to_string(count)}});
  // Cells wrap so that long target URIs stay readable instead of ending in an ellipsis.
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  FormatNotice notice(
      sink, std::string("warc"), std::string("WARC web archive"), LabelRule::WhenTitleEmpty,
      std::string("WARC record metadata is rendered safely; archived payloads and resources are not opened"), warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace lq
