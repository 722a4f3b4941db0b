// The "eps" format: its content sniffer (the converter is in src/postscript).
#include "office_other/office_other.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

// Among the first 32 lines, each without its leading white space, one begins with "%!PS"
// or holds a bounding-box comment.
bool sniff_eps(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  const std::string_view all = text;
  std::size_t at = 0;
  for (int count = 0; count < 32; ++count) {
    const std::size_t lf = all.find('\n', at);
    std::string_view line = all.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = trim_unicode_white_space(line);
    if (!trimmed.empty()) line = line.substr(static_cast<std::size_t>(trimmed.data() - line.data()));
    if (line.starts_with("%!PS") || contains(line, "%%BoundingBox:")) return true;
    if (lf == std::string_view::npos) return false;
    at = lf + 1;
  }
  return false;
}

}  // namespace lq
