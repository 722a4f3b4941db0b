// Orderings and tests over names: natural order (digit runs compared as numbers), ASCII
// case-insensitive order, and the drawing readers' shape-properties test. Pure functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lq {

// Whether a sorts before b in natural order: "page2" < "page10", "Page3" < "page4",
// "img1" < "img01", "a" < "a1", "A" < "a". A strict weak order.
bool natural_order_less(std::string_view a, std::string_view b);

// Byte order of the texts with ASCII A-Z folded to a-z; a prefix sorts first.
bool ascii_caseless_less(std::string_view a, std::string_view b);

// Whether one of the element names is exactly "spPr".
bool stack_has_sppr(std::span<const std::string> names);
bool stack_has_sppr(std::span<const std::string_view> names);

}  // namespace lq
