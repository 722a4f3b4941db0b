// MEDIT meshes: the text reader, the element table and the final checks it shares with the
// binary reader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/converter.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

// The element sections of both forms: text keyword (lower case), binary keyword code,
// display name, nodes per element and the cell type number cell_edges draws.
struct MeditElementKind {
  std::string_view keyword;
  std::int32_t code;
  std::string_view name;
  std::size_t nodes;
  std::uint64_t cell_type;
};

inline constexpr std::array<MeditElementKind, 8> kMeditElements{{
    {"edges", 5, "Edges", 2, 3},
    {"triangles", 6, "Triangles", 3, 5},
    {"quadrilaterals", 7, "Quadrilaterals", 4, 9},
    {"tetrahedra", 8, "Tetrahedra", 4, 10},
    {"prisms", 9, "Prisms", 6, 13},
    {"pentahedra", 9, "Prisms", 6, 13},
    {"hexahedra", 10, "Hexahedra", 8, 12},
    {"pyramids", 49, "Pyramids", 5, 14},
}};

// The binary reader; `bytes` holds the whole file.
Result<Mesh> parse_medit_binary(std::span<const std::uint8_t> bytes);
// The entry's binary test: the code word in either byte order, version 1 to 4, the
// Dimension keyword first and a dimension of 2 or 3.
bool is_medit_binary(std::span<const std::uint8_t> bytes);

Result<Mesh> parse_medit_ascii(std::string_view text);

}  // namespace lq
