// The one text element of the schematic readers (KiCad, KiCad legacy, EAGLE, LTspice): a
// middle-anchored run in a fixed look, placed in model units under the page transform.
#pragma once

#include <string_view>

#include "core/page.hpp"

namespace lq {

// Appends one text node unless `text` is empty. On the page the text is size × a points
// high with `scale_by_transform` (a is the transform's first coefficient), else size
// points, and never less than 2 points; the run's font size is that divided by a, since
// the node's transform scales it.
void push_schematic_text(Page& page, std::string_view id, std::string_view text, const Transform& transform, double x,
                         double y, double size, std::string_view kind, bool scale_by_transform);

// Path data numbers of the schematic readers: the shortest round-trip text, no exponent.
void append_schematic_number(std::string& out, double value);

}  // namespace lq
