// The "emlx" format: its content sniffer and its converter entry.
#include "document/mail/mail.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compound_file.hpp"
#include "core/temp_file.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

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
  if (count.empty() || count.size() > 20) return false;
  std::uint64_t value = 0;
  for (const char c : count) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < 1 || value > 67108864) return false;
  std::size_t at = lf + 1;
  for (int seen = 0; seen < 32; ++seen) {
    const std::size_t next = bytes.find('\n', at);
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

ConvertResult convert_emlx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagEmlx);
}

}  // namespace lq
