// The "mbox" format: its content sniffer, is_mbox_from_line and its converter entry.
#include "base/ascii.hpp"
#include "mail/mail.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text_utf8.hpp"
#include "mail/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

bool mbox_equals_one_of_ci(std::string_view word, std::span<const std::string_view> choices) {
  if (word.size() != 3) return false;
  for (const std::string_view c : choices) {
    if (starts_with_ascii_ci(word, c)) return true;
  }
  return false;
}

// An unsigned 8-bit decimal: an optional "+", then one or more ASCII digits (leading zeros
// allowed) whose value is at most 255.
std::optional<unsigned> mbox_parse_u8_decimal(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return value;
}

// HH:MM:SS: exactly three colon-separated parts of exactly two ASCII digits each.
bool is_clock_time(std::string_view text) {
  return text.size() == 8 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && text[2] == ':' &&
         is_ascii_digit(text[3]) && is_ascii_digit(text[4]) && text[5] == ':' && is_ascii_digit(text[6]) &&
         is_ascii_digit(text[7]);
}

bool is_four_digit_year(std::string_view text) {
  return text.size() == 4 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && is_ascii_digit(text[2]) &&
         is_ascii_digit(text[3]);
}

}  // namespace

bool is_mbox_from_line(std::string_view line) {
  static constexpr std::array<std::string_view, 7> kWeekdays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (line.size() < 5 || !line.starts_with("From ")) return false;
  // Fields of the rest: runs of ASCII white space separate them, empty ones are dropped.
  // Only the first fields are kept by position; a year field may be any at index 5 or later.
  std::array<std::string_view, 5> fields{};
  std::size_t count = 0;
  bool year = false;
  const std::string_view rest = line.substr(5);
  std::size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && is_c_white_space(rest[at])) ++at;
    if (at >= rest.size()) break;
    const std::size_t start = at;
    while (at < rest.size() && !is_c_white_space(rest[at])) ++at;
    const std::string_view field = rest.substr(start, at - start);
    if (count < fields.size()) {
      fields[count] = field;
    } else if (is_four_digit_year(field)) {
      year = true;
    }
    ++count;
  }
  if (count < 6 || !year) return false;
  std::string_view weekday = fields[1];
  if (weekday.ends_with(',')) weekday.remove_suffix(1);
  if (!mbox_equals_one_of_ci(weekday, kWeekdays) || !mbox_equals_one_of_ci(fields[2], kMonths)) return false;
  const std::optional<unsigned> day = mbox_parse_u8_decimal(fields[3]);
  if (!day || *day < 1 || *day > 31) return false;
  return is_clock_time(fields[4]);
}

// The first line of the head, its line feed and one carriage return before it removed,
// must be an mbox From_ separator; a byte-order mark or blank lines before it fail.
bool sniff_mbox(std::span<const std::uint8_t> head) {
  std::string_view line = head_view(head);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return is_mbox_from_line(line);
}

namespace {

// The caps follow the options: bytes and lines grow with max_input_bytes, messages with
// max_pages; with the default options they are these values.
constexpr std::uint64_t kMaxMboxBytes = 67108864;
constexpr std::uint64_t kMaxMboxLines = 1000000;
constexpr std::uint64_t kMaxMboxLineBytes = 1048576;

struct MboxCaps {
  std::uint64_t bytes = kMaxMboxBytes;
  std::uint64_t lines = kMaxMboxLines;
  std::uint64_t messages = 0;
};

MboxCaps mbox_caps(const ConvertOptions& options) {
  MboxCaps caps;
  // An explicit max_input_bytes sets the byte cap; the default keeps 64 MiB.
  if (options.max_input_bytes != ConvertOptions{}.max_input_bytes) caps.bytes = options.max_input_bytes;
  // 1000000 lines for every 64 MiB, never fewer than 1000000.
  caps.lines = std::max<std::uint64_t>(kMaxMboxLines, caps.bytes / kMaxMboxBytes * kMaxMboxLines);
  caps.messages = options.max_pages;
  return caps;
}

std::string raise_hint(std::string_view option) { return "; raise " + std::string(option) + " to convert it"; }

struct MboxMessage {
  std::size_t begin;
  std::size_t end;
};

Status prescan_mbox_lines(std::string_view bytes, std::uint64_t max_lines) {
  std::uint64_t piece = 0;
  std::size_t at = 0;
  while (true) {
    if (piece == max_lines) {
      return ConvertError::limit("mbox input exceeds " + std::to_string(max_lines) + " lines" +
                                 raise_hint("max_input_bytes"));
    }
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t len = (lf == std::string_view::npos ? bytes.size() : lf) - at;
    if (len > kMaxMboxLineBytes) return ConvertError::limit("mbox line exceeds 1048576 bytes");
    ++piece;
    if (lf == std::string_view::npos) return ok_status();
    at = lf + 1;
  }
}

// The messages between strict From_ separator lines, as offsets into the buffer.
Result<std::vector<MboxMessage>> split_mbox(std::string_view bytes, std::uint64_t max_messages) {
  std::vector<MboxMessage> messages;
  std::optional<std::size_t> open;
  std::uint64_t separators = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
    std::string_view line = bytes.substr(at, (lf == std::string_view::npos ? bytes.size() : lf) - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("From ") && is_mbox_from_line(line)) {
      if (++separators > max_messages) {
        return ConvertError::limit("mbox contains more than " + std::to_string(max_messages) +
                                   " messages, the max_pages budget" + raise_hint("max_pages"));
      }
      if (!open) {
        const std::string_view before = bytes.substr(0, at);
        if (!std::all_of(before.begin(), before.end(), [](char c) { return is_ascii_white_space(c); })) {
          return ConvertError::invalid("mbox contains unsupported data before its first From_ separator");
        }
      } else {
        if (at == *open) return ConvertError::invalid("mbox contains an empty message between separators");
        messages.push_back({*open, at});
      }
      open = next;
    }
    at = next;
  }
  if (!open) return ConvertError::invalid("mbox contains no RFC 4155 From_ message separators");
  if (*open >= bytes.size()) return ConvertError::invalid("mbox ends with a separator but no message");
  messages.push_back({*open, bytes.size()});
  return messages;
}

constexpr std::string_view kHeaderlessNotice = "mbox messages without message headers are shown as plain text";

}  // namespace

ConvertResult convert_mbox(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = mbox_caps(options).bytes;
  auto buffer = mail::read_capped_input(input_path, cap, "mbox");
  if (!buffer.ok()) {
    ConvertError error = std::move(buffer).error();
    if (error.kind == ErrorKind::LimitExceeded) error.message += raise_hint("max_input_bytes");
    return error;
  }
  return mail::convert_mbox_bytes(*buffer, options, sink);
}

ConvertResult mail::convert_mbox_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  const MboxCaps caps = mbox_caps(options);
  LQ_TRY(prescan_mbox_lines(bytes, caps.lines));
  if (bytes.empty()) return ConvertError::invalid("mbox contains no RFC 4155 From_ message separators");
  LQ_ASSIGN_OR_RETURN(const std::vector<MboxMessage> messages, split_mbox(bytes, caps.messages));
  Warnings warnings;
  std::uint64_t emitted = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const MboxMessage& message = messages[i];
    const ConvertOptions budget = mail::remaining_page_options(options, emitted);
    const std::string_view text = bytes.substr(message.begin, message.end - message.begin);
    auto result = mail::render_mail_message(text, budget, "mbox", emitted, sink);
    if (!result.ok() && result.error().kind == ErrorKind::InvalidInput &&
        result.error().message == mail::kNoParseableHeaders) {
      // One message without a header field does not cost the mailbox its other messages:
      // its text is shown as a plain-text body under no headers.
      result =
          mail::render_mail_message("Content-Type: text/plain\n\n" + std::string(text), budget, "mbox", emitted, sink);
      if (result.ok()) add_warning_to_list(warnings, std::string(kHeaderlessNotice));
    }
    if (!result.ok()) {
      ConvertError error = std::move(result).error();
      // The page budget ran out inside a message: the mailbox and max_pages are the matter.
      if (error.kind == ErrorKind::LimitExceeded && error.message.ends_with("exceeded maximum pages")) {
        return ConvertError::limit("mbox of " + std::to_string(messages.size()) + " messages needs more than " +
                                   std::to_string(options.max_pages) + " pages (max_pages) at message " +
                                   std::to_string(i + 1) + raise_hint("max_pages"));
      }
      return error;
    }
    mail::MailRenderResult& rendered = *result;
    if (rendered.pages_emitted == 0) return ConvertError::invalid("mbox message produced no output pages");
    if (rendered.pages_emitted > UINT64_MAX - emitted) return ConvertError::limit("mbox page count overflowed");
    emitted += rendered.pages_emitted;
    for (const std::string& w : rendered.warnings) add_warning_to_list(warnings, w);
  }
  return warnings;
}

}  // namespace lq
