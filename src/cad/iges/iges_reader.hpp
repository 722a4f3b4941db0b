// The IGES wireframe reader: lines (110), circular arcs (100) and copious data (106) of the
// fixed 80-column form, placed by their transformation matrices (124), drawn in a fixed
// isometric view as thin blue outlines on one fitted page. Everything else in the file is
// passed over without notice.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

inline constexpr std::size_t kIgesMaxRecords = 100000;
inline constexpr std::string_view kIgesNoWireframe = "no wireframe entities found in IGES file";

// The path's file under max_input_bytes ("IGES file" in the size message), one page.
ConvertResult convert_iges(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The same over bytes already read.
ConvertResult convert_iges_bytes(std::span<const std::uint8_t> bytes, PageSink& sink);

// True when the first line of `head` is an IGES start-section card: 80 columns with 'S' in
// column 73.
bool sniff_iges_card(std::span<const std::uint8_t> head);

}  // namespace lq
