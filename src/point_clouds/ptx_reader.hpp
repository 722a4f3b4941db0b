// PTX structured scans: every scan section (grid size, scanner pose, 4x4 cloud transform,
// one point line per grid cell) is read and checked first; then a sample of at most 200000
// points spread over the scans is placed with each scan's frame and drawn, one page per
// scan with drawable points.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/converter.hpp"
#include "core/options.hpp"

namespace lq {

struct PtxFrame {
  std::array<double, 3> x_axis{}, y_axis{}, z_axis{}, translation{};
  bool adjusted = false;
};

// The scan's frame from its transform (row-major, rows as written).
Result<PtxFrame> ptx_cloud_frame(const std::array<double, 16>& m);

ConvertResult render_ptx_scans(InputFile& file, const ConvertOptions& options, PageSink& sink);
ConvertResult render_ptx_text(std::string_view text, std::uint64_t max_pages, PageSink& sink);

}  // namespace lq
