// Tecplot ASCII data files (ordered and finite-element zones) as a Mesh.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

Result<Mesh> parse_tecplot_ascii(std::string_view text);

}  // namespace lq
