// E57 files: the 48-byte header and the XML section checked first, then one sampled page per
// 3D point cloud. The reader walks the file's 1024-byte pages (each ending in a big-endian
// CRC-32C of its 1020 data bytes), reads the XML tree, and decodes the CompressedVector
// sections of the clouds with the bitpack codec (floats, integers, scaled integers),
// spherical positions and poses applied.
#pragma once

#include <cstdint>
#include <vector>

#include "core/converter.hpp"
#include "core/options.hpp"
#include "point_clouds/point_file_view.hpp"

namespace lq {

ConvertResult convert_e57_file(const Path& path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_e57_view(PointFileView& view, const ConvertOptions& options, PageSink& sink);

// CRC-32C (Castagnoli) of `size` bytes.
std::uint32_t crc32c(const std::uint8_t* data, std::size_t size);

}  // namespace lq
