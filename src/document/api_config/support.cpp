// The helpers of internal.hpp that several formats of this folder share.
#include "document/api_config/internal.hpp"

#include <cstddef>
#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq::api_config {

bool head_is_utf8(HeadBytes head) { return is_valid_utf8(head_view(head)); }

bool has_leading_white_space(std::string_view line) { return leading_white_space_bytes(line) > 0; }

bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2) {
  std::size_t seen = 0;
  bool found = false;
  any_line(text, [&](std::string_view line) {
    if (seen == max_lines) return true;
    ++seen;
    const std::string_view t = skip_unicode_white_space(line);
    found = t.starts_with(prefix1) || (!prefix2.empty() && t.starts_with(prefix2));
    return found;
  });
  return found;
}

}  // namespace lq::api_config
