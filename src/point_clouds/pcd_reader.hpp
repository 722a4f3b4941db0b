// PCD point clouds (header versions .5 to .7; ascii, binary and binary_compressed data) into
// one point-cloud page: the header lines, the field layout, the record decoders of
// pcd_layout.hpp, PLY text and the point-cloud renderer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "point_clouds/pcd_layout.hpp"

namespace lq {

// The file is read through its own 8 KiB buffer and closed when the call returns.
ConvertResult render_pcd_points(InputFile file, PageSink& sink);
ConvertResult render_pcd_points(PointByteReader& reader, PageSink& sink);

PcdColorLayout detect_pcd_color_layout(const std::vector<PcdField>& fields);

// The characters of a TYPE line, one per value (each value one Unicode scalar value).
Result<std::vector<std::string>> collect_pcd_type_letters(const std::vector<std::string_view>& values);

// Whether a field carries one of the colour names r, g, b, red, green, blue, rgb, rgba.
bool pcd_has_color_named_field(const std::vector<PcdField>& fields);

// Whether a field is neither a coordinate nor a colour field in use.
bool pcd_has_ignored_field(const PcdPointLayout& layout);

}  // namespace lq
