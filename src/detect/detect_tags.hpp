// Named format tags for the detection rules. Detection writes its tables with these names
// instead of bare numbers; they are the tag constants of the one list of format ids
// (core/format_ids.def), so detection and the dispatch table cannot disagree on a number.
#pragma once

#include "core/format_tag.hpp"

namespace lq::detect_tags {

#define LQ_FORMAT_ID(name, tag, id) using ::lq::kTag##name;
#include "core/format_ids.def"
#undef LQ_FORMAT_ID

}  // namespace lq::detect_tags
