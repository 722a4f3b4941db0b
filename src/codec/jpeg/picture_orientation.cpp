// Orientation transforms (see picture_orientation.hpp). Points map as (x, y) to
// (a x + c y + e, b x + d y + f).
#include "codec/jpeg/picture_orientation.hpp"

namespace lq {

Transform orientation_transform(std::uint32_t orientation, double sx, double sy, double w, double h) {
  switch (orientation) {
    case 2: return {-sx, 0, 0, sy, w * sx, 0};
    case 3: return {-sx, 0, 0, -sy, w * sx, h * sy};
    case 4: return {sx, 0, 0, -sy, 0, h * sy};
    case 5: return {0, sy, sx, 0, 0, 0};
    case 6: return {0, sy, -sx, 0, h * sx, 0};
    case 7: return {0, -sy, -sx, 0, h * sx, w * sy};
    case 8: return {0, -sy, sx, 0, 0, w * sy};
    default: return {sx, 0, 0, sy, 0, 0};
  }
}

void orient_image_node(ImageNode& node, std::uint32_t orientation) {
  if (orientation < 2 || orientation > 8) return;
  const double stored_w = orientation_turns_quarter(orientation) ? node.height : node.width;
  const double stored_h = orientation_turns_quarter(orientation) ? node.width : node.height;
  // The turn within the box, moved to the box's corner, then the node's own transform.
  Transform inner = orientation_transform(orientation, 1, 1, stored_w, stored_h);
  inner[4] += node.x;
  inner[5] += node.y;
  const Transform& m = node.transform;
  node.transform = {m[0] * inner[0] + m[2] * inner[1],        m[1] * inner[0] + m[3] * inner[1],
                    m[0] * inner[2] + m[2] * inner[3],        m[1] * inner[2] + m[3] * inner[3],
                    m[0] * inner[4] + m[2] * inner[5] + m[4], m[1] * inner[4] + m[3] * inner[5] + m[5]};
  node.x = 0;
  node.y = 0;
  node.width = stored_w;
  node.height = stored_h;
}

}  // namespace lq
