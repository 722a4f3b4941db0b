// LS-DYNA keyword decks: nodes and shell, solid and beam elements as a Mesh.
#pragma once

#include <string_view>

#include "cad/simulation/sim_mesh.hpp"
#include "core/converter.hpp"

namespace lq {

// The text without its byte-order mark.
Result<Mesh> parse_lsdyna_deck(std::string_view text);

}  // namespace lq
