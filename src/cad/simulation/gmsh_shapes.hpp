// The Gmsh element-type table: for each supported element type the node tags a record
// carries, its cell shape as a VTK cell type number and how many leading nodes are corners.
#pragma once

#include <cstdint>
#include <optional>

namespace lq {

struct GmshElementShape {
  std::uint64_t node_count = 0;
  std::uint8_t shape = 0;
  std::uint64_t corner_count = 0;
};

std::optional<GmshElementShape> gmsh_element_shape(std::uint64_t type);

}  // namespace lq
