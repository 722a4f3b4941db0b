#include "driver/format_names.hpp"

#include <iterator>

namespace lq {

namespace {

struct FormatName {
  FormatTag tag;
  std::string_view name;
};
constexpr FormatName kFormatNames[] = {
#define LQ_FORMAT_NAME(constant, name) {kTag##constant, name},
#include "format_names.def"
#undef LQ_FORMAT_NAME
};
static_assert(std::size(kFormatNames) == kFormatTagCount, "format_names.def needs one row per format tag");
constexpr bool names_in_tag_order() {
  for (std::size_t tag = 0; tag < std::size(kFormatNames); ++tag) {
    if (kFormatNames[tag].tag != tag || kFormatNames[tag].name.empty()) return false;
  }
  return true;
}
static_assert(names_in_tag_order(), "format_names.def must list every tag once, in tag order, with a name");

}  // namespace

std::string_view format_display_name(FormatTag tag) {
  return tag < std::size(kFormatNames) ? kFormatNames[tag].name : std::string_view("unknown");
}

}  // namespace lq
