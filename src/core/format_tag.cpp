/*
 * Checks the format list at compile time and finds a tag from its id at run time.
 */
#include "core/format_tag.hpp"

namespace lq {
namespace {

// The list numbers its rows 0, 1, 2, ... in order, so a tag is the index of its id.
constexpr std::array kListedTags = {
#define LQ_FORMAT_ID(name, tag, id) FormatTag{tag},
#include "core/format_ids.def"
#undef LQ_FORMAT_ID
};

// format_id indexes kFormatIds by tag, so a gap or swapped row would yield another format's id.
// Rows tagged 0, 2 fail at i = 1.
consteval bool listed_tags_count_up() {
  for (std::size_t i = 0; i < kListedTags.size(); ++i)
    if (kListedTags[i] != i) return false;
  return true;
}
static_assert(listed_tags_count_up(), "core/format_ids.def must number its rows 0, 1, 2, ... in order");

consteval bool format_ids_distinct_lower_case() {
  for (std::size_t i = 0; i < kFormatIds.size(); ++i) {
    const std::string_view id = kFormatIds[i];
    if (id.empty()) return false;
    for (const char c : id)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    // Comparing with earlier ids alone still covers each pair once.
    for (std::size_t j = 0; j < i; ++j)
      if (kFormatIds[j] == id) return false;
  }
  return true;
}
static_assert(format_ids_distinct_lower_case(), "every format id must be distinct, non-empty and lower case");

}  // namespace

// Scans linearly for an exact, case-sensitive match, so "PDF" finds nothing. Distinct ids make the
// first match the only one.
std::optional<FormatTag> format_tag_from_id(std::string_view id) {
  for (std::size_t tag = 0; tag < kFormatTagCount; ++tag)
    if (kFormatIds[tag] == id) return static_cast<FormatTag>(tag);
  return std::nullopt;
}

}  // namespace lq
