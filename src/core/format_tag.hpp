// Format tags: one 16-bit number per input format, 0 to 292 without gaps, each with a
// distinct lower-case format id. The ids live in the dispatch table (dispatch.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lq {

using FormatTag = std::uint16_t;
inline constexpr std::size_t kFormatTagCount = 293;

// The format id of a tag ("pdf", "csv", ...); empty for a number outside the table.
std::string_view format_id(FormatTag tag);
// The tag of a format id, if one has it.
std::optional<FormatTag> format_tag_from_id(std::string_view id);

}  // namespace lq
