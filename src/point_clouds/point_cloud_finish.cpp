/*
 * Relabels a page drawn by the point-cloud renderer and passes it on to the reader's own sink. A
 * reader picks its labels with one of the finish functions, builds a PointCloudFinisher from them
 * and gives that to the renderer as its sink. The drawing itself, its size and its path data pass
 * through untouched.
 */
#include "point_clouds/point_cloud_finish.hpp"

namespace lq {

Status PointCloudFinisher::emit_page(Page page) {
  if (labels_.number) page.number = *labels_.number;
  page.source_format = labels_.source_format;
  page.title = labels_.title;
  page.description = labels_.description;
  // warnings_ refers to the reader's own list and is read only now, so warnings added up to this
  // moment reach the page; the list must outlive the finisher.
  for (const std::string& warning : warnings_) add_warning(page, warning);
  for (Node& node : page.nodes) {
    PathNode* path = std::get_if<PathNode>(&node.v);
    // The kind set by draw_points is the match key, so a change to that string there must be made
    // here too. Other nodes, such as mesh faces, keep their labels.
    if (path != nullptr && path->meta.kind == "ply-point-cloud") {
      path->meta.kind = labels_.node_kind;
      path->meta.semantic_role = labels_.semantic_role;
    }
  }
  return inner_.emit_page(std::move(page));
}

// The values fill PointPageLabels by position, and five strings in a row would swap without a
// compile error. The empty number keeps the page number already set.
PointPageLabels finish_xyz_page(std::uint64_t points) {
  return {std::nullopt,      "xyz",
          "XYZ point cloud", "XYZ point cloud with " + std::to_string(points) + " sampled points",
          "xyz-point-cloud", "xyz:point-cloud"};
}

PointPageLabels finish_pts_page(std::uint64_t points) {
  return {std::nullopt,      "pts",
          "PTS point cloud", "PTS point cloud with " + std::to_string(points) + " sampled points",
          "pts-point-cloud", "pts:point-cloud"};
}

PointPageLabels finish_pcd_page(std::uint64_t points) {
  return {std::nullopt,      "pcd",
          "PCD Point Cloud", "PCD point cloud with " + std::to_string(points) + " renderable points",
          "pcd-point-cloud", "pcd:point-cloud"};
}

PointPageLabels finish_las_page(std::uint64_t points) {
  return {std::nullopt,
          "las",
          "LAS/LAZ Point Cloud",
          "LAS/LAZ point cloud preview with " + std::to_string(points) + " sampled points; Z is drawn as the up axis",
          "las-point-cloud",
          "las:point-cloud"};
}

PointPageLabels finish_e57_page(std::uint64_t page, std::uint64_t cloud, std::uint64_t points) {
  const std::string c = std::to_string(cloud);
  return {page,
          "e57",
          "E57 point cloud " + c,
          "E57 point cloud " + c + " with " + std::to_string(points) + " sampled points",
          "e57-point-cloud",
          "e57:point-cloud"};
}

PointPageLabels finish_ptx_page(std::uint64_t page, std::uint64_t scan, std::uint64_t columns, std::uint64_t rows,
                                std::uint64_t points) {
  const std::string s = std::to_string(scan);
  return {page,
          "ptx",
          "PTX scan " + s,
          "PTX structured point cloud scan " + s + " (" + std::to_string(columns) + "\u00d7" + std::to_string(rows) +
              ") with " + std::to_string(points) + " sampled points",
          "ptx-point-cloud",
          "ptx:point-cloud"};
}

}  // namespace lq
