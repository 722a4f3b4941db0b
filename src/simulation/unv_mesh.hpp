// Universal files (datasets 15, 2411 and 2412) as a Mesh; the entry names it.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

Result<Mesh> parse_unv_mesh(std::string_view text);

}  // namespace lq
