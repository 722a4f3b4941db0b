// The Windows metafile page: an EMF, EMF+ or WMF file converted to SVG by the metafile
// converter and embedded whole as one image, the page sized from the SVG's root element.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/converter.hpp"

namespace lq {

// A CSS length in points ("8.5in", "100px", "10MM", "12"): the units pt, px, in, cm, mm and
// pc (any case), or none for points; nothing when the number does not parse.
std::optional<double> parse_css_length(std::string_view text);

// Width and height in points of an SVG document: its root's width and height when both are
// positive lengths, else the third and fourth numbers of its viewBox when exactly four parse
// and both are positive, else 612 x 792.
std::pair<double, double> metafile_page_size(std::string_view svg);

// The converter over bytes already read under the input cap (the fuzz target's entry); `wmf`
// selects the WMF reading for data that is not plainly EMF (a gzip-compressed file).
ConvertResult convert_metafile_bytes(std::span<const std::uint8_t> bytes, bool wmf_name, PageSink& sink);

}  // namespace lq
