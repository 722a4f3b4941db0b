// ANSYS CDB archive text: NBLOCK/EBLOCK blocks and N/EN commands as a Mesh.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

Result<Mesh> parse_cdb_mesh(std::string_view text);

}  // namespace lq
