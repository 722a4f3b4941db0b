// The "org" format: its content sniffer and its converter entry.
#include "document/markup/markup.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "sniff_text.hpp"
#include "text_lines.hpp"
#include "text_utf8.hpp"

namespace lq {

// One of the first 12 lines, trimmed, is a #+TITLE: keyword line in any letter case.
bool sniff_org(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  for (const std::string_view line : collect_lines(text, 12)) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.size() >= 8 && starts_with_ascii_ci(t, "#+TITLE:")) return true;
  }
  return false;
}

ConvertResult convert_org(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOrg);
}

}  // namespace lq
