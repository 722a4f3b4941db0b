// Private steps of the MDL connection-table reader shared by its V2000 and V3000 halves.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bio_chem/molecule.hpp"

namespace lq::molfile {

// InvalidInput "invalid MOL/SDF: {reason}".
ConvertError format_error(std::string_view reason);

// The symbol rule: the field as written for query and placeholder labels, else the element
// symbol in its usual case; an error for anything else.
Result<std::string> atom_symbol(std::string_view field);

// A coordinate: a real, finite and within 1000000 in magnitude.
Result<double> atom_coordinate(std::string_view field);

// An MDL "integer": an optional '+' and digits, at most `max`.
std::optional<std::uint64_t> mdl_integer(std::string_view text, std::uint64_t max);

// Whether a line, trimmed, ends the connection table ("M  END" or "M END").
bool is_end_line(std::string_view trimmed);

// Appends the notices every record ends with, in their fixed order.
void add_finishing_notices(Molecule& molecule, bool three_d);

// Adds a warning unless an equal text is already in the list.
void add_notice(Molecule& molecule, std::string_view text);

Result<Molecule> read_v2000(std::span<const std::string_view> lines, Molecule molecule);
Result<Molecule> read_v3000(std::span<const std::string_view> lines, Molecule molecule);

}  // namespace lq::molfile
