// Format tags: one 16-bit number per input format, 0 to 292 without gaps, each with a
// distinct lower-case format id. The tags and their ids are listed once, in
// core/format_ids.def; this header expands that list into the named tag constants and the
// ids in tag order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lq {

using FormatTag = std::uint16_t;

// The tag of each format by name: kTagPdf, kTagFdf, ...
#define LQ_FORMAT_ID(name, tag, id) inline constexpr FormatTag kTag##name = tag;
#include "core/format_ids.def"
#undef LQ_FORMAT_ID

// The format ids, indexed by tag.
inline constexpr std::array kFormatIds = {
#define LQ_FORMAT_ID(name, tag, id) std::string_view(id),
#include "core/format_ids.def"
#undef LQ_FORMAT_ID
};

inline constexpr std::size_t kFormatTagCount = kFormatIds.size();

// The format id of a tag ("pdf", "csv", ...); empty for a number outside the list.
constexpr std::string_view format_id(FormatTag tag) {
  if (tag >= kFormatTagCount) return {};
  return kFormatIds[tag];
}
// The tag of a format id, if one has it.
std::optional<FormatTag> format_tag_from_id(std::string_view id);

}  // namespace lq
