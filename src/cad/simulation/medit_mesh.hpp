// MEDIT meshes: the text reader, the element table and the final checks it shares with the
// binary reader.
#pragma once

#include <cstdint>
#include <string_view>

#include "cad/simulation/sim_mesh.hpp"
#include "core/converter.hpp"

namespace lq {

Result<Mesh> parse_medit_ascii(std::string_view text);

}  // namespace lq
