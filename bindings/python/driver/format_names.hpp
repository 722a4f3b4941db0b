// The names users know the formats by ("PDF", "Esri ASCII Grid", ...), one per tag: what
// lanternquill.formats() shows and what the driver's own messages call a format.
#pragma once

#include <string_view>

#include "core/format_tag.hpp"

namespace lq {

std::string_view format_display_name(FormatTag tag);

}  // namespace lq
