// PDB alternate atom locations: which atom records of a file are another location of an atom
// already kept, so that each atom is drawn once.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace lq::pdb {

// The 0-based line numbers (as TextLines walks the text) of the ATOM and HETATM records to leave
// out. Records with a character in the alternate-location column (17) are grouped by model,
// residue (name, chain, sequence number, insertion code) and atom name (columns 13-16). A group
// of two or more different characters whose occupancies are all below 1 is one atom in several
// places: the location of highest occupancy is kept (the first of equals). A character with no
// such twin is taken as part of the name, as files whose four-character names start in column 14
// write them ("H111" of a methyl group), and its record is kept.
std::unordered_set<std::uint64_t> pdb_alternate_lines_to_skip(std::string_view text, std::uint64_t max_lines);

}  // namespace lq::pdb
