/*
 * Forwards each converter entry to the reader of its format and returns that reader's result
 * unchanged. PTS and XYZ receive their input and page limits as separate numbers, while PTX and
 * E57 receive the whole options. E57 is handed a path instead of an open input, and a plain
 * PageSink.
 */
#include "point_clouds/point_cloud_entries.hpp"

#include "point_clouds/e57_reader.hpp"
#include "point_clouds/pts_reader.hpp"
#include "point_clouds/ptx_reader.hpp"
#include "point_clouds/xyz_reader.hpp"

namespace lq {

ConvertResult convert_pts(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                          DirectoryPageSink& sink) {
  return render_pts_points(input, max_input_bytes, max_pages, sink);
}

ConvertResult convert_ptx(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  return render_ptx_scans(input, options, sink);
}

ConvertResult convert_xyz(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                          DirectoryPageSink& sink) {
  return read_xyz_points(input, max_input_bytes, max_pages, sink);
}

ConvertResult convert_e57(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return convert_e57_file(input_path, options, sink);
}

}  // namespace lq
