// LS-DYNA keyword decks: nodes and shell, solid and beam elements as a Mesh.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

// The text without its byte-order mark.
Result<Mesh> parse_lsdyna_deck(std::string_view text);

}  // namespace lq
