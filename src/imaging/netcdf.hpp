// The NetCDF classic (CDF-1) and 64-bit-offset (CDF-2) header reader and the summary document
// of its header: dimensions, global attributes and per variable its attributes and a preview
// of its first values read straight from the file. Exodus II meshes are NetCDF files and take
// the same road under their own labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// Rows shown per variable; the values after them are counted in a warning.
inline constexpr std::uint64_t kNetcdfPreviewRows = 500;

// The converter over bytes already read under the input cap (the fuzz target's entry).
ConvertResult convert_netcdf_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink,
                                   std::string_view format_id, std::string_view kind_label,
                                   std::optional<std::string_view> notice);

// The text of value number `index` of type tag `type` (1 to 6) in big-endian `bytes`, or
// nothing when the bytes are too short or the tag is unknown. Floats are the shortest text
// that reads back as the same value, in positional notation.
std::optional<std::string> format_netcdf_value(std::uint32_t type, std::span<const std::uint8_t> bytes,
                                               std::uint64_t index);

}  // namespace lq
