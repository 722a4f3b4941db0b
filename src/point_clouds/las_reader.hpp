// LAS point clouds (versions 1.0 to 1.4, point formats 0 to 10) into one point-cloud page:
// the public header block, VLRs and EVLRs checked before any record is read, an even sample
// of at most 200000 records read by offset (LAZ-compressed records are decoded front to back
// and sampled as they pass), PLY text and the point-cloud renderer.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "point_clouds/point_file_view.hpp"

namespace lq {

ConvertResult render_las_points(const Path& path, PageSink& sink);
// The same over a view; `name` is the file name whose extension the warnings compare.
ConvertResult render_las_view(PointFileView& view, std::string_view name, PageSink& sink);

}  // namespace lq
