// Sizing the page of a converted metafile from the SVG the metafile layer wrote.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace lq {

// A CSS length in points: a decimal number with an optional unit (pt, px, in, cm, mm, pc,
// in any letter case); nothing for any other text.
std::optional<double> parse_css_length(std::string_view text);

// Width and height of the first svg element: its width and height when both are positive
// lengths, else the last two of exactly four viewBox numbers when positive, else 612 x 792.
std::pair<double, double> svg_page_size(std::string_view svg);

}  // namespace lq
