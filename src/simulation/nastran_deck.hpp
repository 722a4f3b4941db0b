// Nastran bulk data decks: GRID points and structural element cards as a Mesh.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

Result<Mesh> parse_nastran_deck(std::string_view text);

}  // namespace lq
