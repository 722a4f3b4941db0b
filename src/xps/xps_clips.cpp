// The Clip attribute of a Canvas, Path or Glyphs: its abbreviated geometry as a clip of the
// page that the element's node (or group) refers to.
#include "xps/internal.hpp"

namespace lq::xps {

Result<std::optional<std::string>> add_xps_clip(XpsPageState& state, const std::optional<std::string>& data,
                                                const Transform& transform) {
  if (!data) return std::optional<std::string>();
  LQ_ASSIGN_OR_RETURN(XpsGeometry geometry, read_xps_geometry(state, *data));
  state.clip_count = sat_add(state.clip_count, 1);
  if (state.clip_count > kMaxShapes) {
    return ConvertError::limit("XPS page exceeds " + std::to_string(kMaxShapes) + " clips");
  }
  ClipPath clip;
  clip.id = "xps-clip-" + std::to_string(state.clip_count);
  // A clip without area hides everything it clips.
  clip.d = geometry.d.empty() ? std::string("M 0 0 Z") : std::move(geometry.d);
  clip.transform = transform;
  clip.fill_rule = geometry.fill_rule.value_or("evenodd");
  std::string id = clip.id;
  state.page.clips.push_back(std::move(clip));
  return std::optional<std::string>(std::move(id));
}

std::optional<std::string>& xps_node_clip_id(Node& node) {
  return std::visit([](auto& kind) -> std::optional<std::string>& { return kind.clip_id; }, node.v);
}

}  // namespace lq::xps
