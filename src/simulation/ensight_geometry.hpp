// EnSight Gold ASCII geometry files (unstructured parts) as a Mesh.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

Result<Mesh> parse_ensight_geometry(std::string_view text);

}  // namespace lq
