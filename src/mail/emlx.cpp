// The "emlx" format (Apple Mail): its content sniffer and its converter entry.
#include "mail/mail.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/ascii.hpp"
#include "core/read_input.hpp"
#include "mail/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// A first line of 1 to 20 ASCII digits counting 1 to 67108864 message bytes, then, among
// the next 32 lines, a line that begins with a common message header name.
bool sniff_emlx(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::string_view, 6> kHeaders = {
      "from:", "to:", "date:", "subject:", "mime-version:", "content-type:"};
  const std::string_view bytes = head_view(head);
  const std::size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos) return false;
  std::string_view count = bytes.substr(0, lf);
  if (count.ends_with('\r')) count.remove_suffix(1);
  // Twenty digits is the length of the largest 64-bit value, 18446744073709551615; a longer run is
  // refused even if it is only leading zeros.
  if (count.empty() || count.size() > 20) return false;
  std::uint64_t value = 0;
  for (const char c : count) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit of 5 still fits, while 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < 1 || value > 67108864) return false;
  std::size_t at = lf + 1;
  for (int seen = 0; seen < 32; ++seen) {
    const std::size_t next = bytes.find('\n', at);
    // When the newline was the last byte, `at` equals the size, which substr accepts: the line is
    // empty and the scan ends below. A last line without a newline is still tested.
    std::string_view line = bytes.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const std::string_view name : kHeaders) {
      if (starts_with_ascii_ci(line, name)) return true;
    }
    if (next == std::string_view::npos) return false;
    at = next + 1;
  }
  return false;
}

// A first line holding the message's byte count, the message, then (normally) a property
// list of mail-client metadata, which is not read.
ConvertResult convert_emlx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  constexpr std::uint64_t kMaxEmlxBytes = 67108864;
  // The cap bounds the whole file, so the count line and the trailing metadata use it up too.
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxEmlxBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> file,
                      read_input_bounded(input_path, cap, "Apple Mail EMLX input"));
  // This view and those cut from it borrow from `file`, which must stay alive until rendering
  // returns.
  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  const std::size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos) return ConvertError::invalid("Apple Mail EMLX byte-count line is missing");
  std::string_view count = bytes.substr(0, lf);
  if (count.ends_with('\r')) count.remove_suffix(1);
  // The empty case needs its own test, since all_of is true for an empty range. Length is not
  // limited here as in the sniffer: leading zeros pass, and the overflow test below stops larger
  // values.
  if (count.empty() || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return ConvertError::invalid("Apple Mail EMLX byte count must be unsigned decimal digits");
  }
  std::uint64_t declared = 0;
  for (const char c : count) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (declared > (UINT64_MAX - digit) / 10) return ConvertError::invalid("Apple Mail EMLX byte count is invalid");
    declared = declared * 10 + digit;
  }
  if (declared == 0) return ConvertError::invalid("Apple Mail EMLX contains an empty message");
  if (declared > cap) {
    return ConvertError::limit("Apple Mail EMLX message declares " + std::to_string(declared) + " bytes; maximum is " +
                               std::to_string(cap));
  }
  // For "5\nhello<?xml", lf is 1, start is 2 and end is 7, so the message is "hello" and the rest
  // is trailing data.
  const std::uint64_t start = lf + 1;
  if (declared > UINT64_MAX - start) return ConvertError::limit("Apple Mail EMLX message length overflowed");
  const std::uint64_t end = start + declared;
  // An end equal to the file size is valid and means nothing follows the message. The subtraction
  // in the error text cannot wrap, because the newline was found inside the file and start is at
  // most its size.
  if (end > bytes.size()) {
    return ConvertError::invalid("Apple Mail EMLX declares " + std::to_string(declared) + " message bytes but only " +
                                 std::to_string(bytes.size() - start) + " remain");
  }
  const std::string_view trailing = bytes.substr(end);
  // Nothing or only white space after the message does not count as metadata, so no notice is
  // given for it.
  const bool metadata = !std::all_of(trailing.begin(), trailing.end(), [](char c) { return is_ascii_white_space(c); });
  LQ_ASSIGN_OR_RETURN(mail::MailRenderResult rendered,
                      mail::render_mail_message(bytes.substr(start, declared), options, "emlx", 0, sink));
  if (rendered.pages_emitted == 0) return ConvertError::invalid("Apple Mail EMLX message produced no preview pages");
  // The pages are already written; the notice reaches the report only.
  if (metadata) rendered.warnings.emplace_back("Apple Mail property-list metadata was ignored");
  return std::move(rendered.warnings);
}

}  // namespace lq
