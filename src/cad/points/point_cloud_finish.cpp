/*
 * Relabels point-cloud pages on their way to another sink: emit_page overwrites the page's labels,
 * adds the stored warnings and forwards it to `inner_`. The two finish functions build the labels
 * for XYZ and PTS.
 */
#include "cad/points/point_cloud_finish.hpp"

namespace lq {

Status PointCloudFinisher::emit_page(Page page) {
  // Both label builders below leave the number empty, so their pages keep the one they arrived
  // with.
  if (labels_.number) page.number = *labels_.number;
  page.source_format = labels_.source_format;
  page.title = labels_.title;
  page.description = labels_.description;
  for (const std::string& warning : warnings_) add_warning(page, warning);
  for (Node& node : page.nodes) {
    PathNode* path = std::get_if<PathNode>(&node.v);
    // Other nodes, and paths of another kind, pass through unchanged.
    if (path != nullptr && path->meta.kind == "ply-point-cloud") {
      path->meta.kind = labels_.node_kind;
      path->meta.semantic_role = labels_.semantic_role;
    }
  }
  return inner_.emit_page(std::move(page));
}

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

}  // namespace lq
