// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <cstddef>
#include <string_view>

#include "sniff_text.hpp"

namespace lq::api_config {

// Whether the head is well-formed UTF-8 as a whole; a character cut at the end of the head
// makes it ill-formed.
bool head_is_utf8(HeadBytes head);

bool has_leading_white_space(std::string_view line);

// Whether one of the first `max_lines` lines of `text` begins, after its leading white
// space, with `prefix`.
bool early_line_starts_with(std::string_view text, std::size_t max_lines, std::string_view prefix1,
                            std::string_view prefix2);

}  // namespace lq::api_config
