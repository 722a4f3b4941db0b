// PLOT3D ASCII grids (single and multi-block) as a Mesh of quadrilaterals.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

Result<Mesh> parse_plot3d_grid(std::string_view text);

}  // namespace lq
