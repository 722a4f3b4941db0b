// The page finishers of the point-cloud readers: a page sink that stands between the
// point-cloud renderer and the reader's own sink and turns the renderer's PLY page into the
// reader's page (number, format id, title, description, warnings, node labels).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/converter.hpp"

namespace lq {

struct PointPageLabels {
  std::optional<std::uint64_t> number;  // kept as the renderer's 1 when absent
  std::string source_format;
  std::string title;
  std::string description;
  std::string node_kind;
  std::string semantic_role;
};

class PointCloudFinisher final : public PageSink {
 public:
  PointCloudFinisher(PageSink& inner, const std::vector<std::string>& warnings, PointPageLabels labels)
      : inner_(inner), warnings_(warnings), labels_(std::move(labels)) {}
  Status emit_page(Page page) override;

 private:
  PageSink& inner_;
  const std::vector<std::string>& warnings_;
  PointPageLabels labels_;
};

// The labels of each reader's page; `points` is the number of vertices handed to the renderer.
PointPageLabels finish_xyz_page(std::uint64_t points);
PointPageLabels finish_pts_page(std::uint64_t points);
PointPageLabels finish_pcd_page(std::uint64_t points);
PointPageLabels finish_las_page(std::uint64_t points);
PointPageLabels finish_e57_page(std::uint64_t page, std::uint64_t cloud, std::uint64_t points);
PointPageLabels finish_ptx_page(std::uint64_t page, std::uint64_t scan, std::uint64_t columns, std::uint64_t rows,
                                std::uint64_t points);

}  // namespace lq
