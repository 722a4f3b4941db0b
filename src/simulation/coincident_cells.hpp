// 3-D cells listed more than once on the same corners (as some writers list an element once
// per group it belongs to): the boundary pass takes a face two cells share as inside the
// mesh, so a cell listed twice would hide every face of its own. Such repeats are taken out
// of the table first, so that a face is inside only when two different cells share it.
#pragma once

#include <cstddef>

#include "simulation/mesh_tables.hpp"

namespace lq {

// Removes each 3-D cell (held whole, or as the faces the cell expansion made of it) whose
// corners and face count equal those of an earlier one, keeping the first; every other cell
// stays, in order. Returns the number of cells removed.
std::size_t drop_coincident_solids(MeshCells& cells);

}  // namespace lq
