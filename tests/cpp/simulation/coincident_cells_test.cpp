// 3-D cells listed again on the same corners leave the cell table before the boundary pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simulation/coincident_cells.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {
namespace {

std::vector<std::uint64_t> ids_of(const MeshCells& cells) {
  std::vector<std::uint64_t> out;
  for (const MeshCellView cell : cells) out.insert(out.end(), cell.node_ids.begin(), cell.node_ids.end());
  return out;
}

MeshCells table(bool whole, const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>& listed) {
  MeshCells cells;
  if (whole) cells.keep_solids_whole();
  for (const auto& [type, ids] : listed) append_cell_edges(cells, type, ids, std::nullopt);
  return cells;
}

// Held whole or as the faces the expansion makes, a repeat leaves with all of its faces, in
// any corner order; the first listing and every other cell stay where they were.
TEST(CoincidentCells, RepeatsLeaveAndTheRestStaysInOrder) {
  for (const bool whole : {true, false}) {
    const std::vector<std::uint64_t> tet{1, 2, 3, 4}, turned{3, 1, 4, 2}, other{2, 3, 4, 5};
    const std::vector<std::uint64_t> hex{1, 2, 3, 4, 5, 6, 7, 8};
    MeshCells cells = table(whole, {{10, tet}, {5, {1, 2, 3}}, {10, turned}, {12, hex}, {10, other}, {12, hex}});
    const MeshCells expected = table(whole, {{10, tet}, {5, {1, 2, 3}}, {12, hex}, {10, other}});
    EXPECT_EQ(drop_coincident_solids(cells), 2u) << whole;
    EXPECT_EQ(ids_of(cells), ids_of(expected)) << whole;
    EXPECT_EQ(cells.size(), expected.size()) << whole;
  }
}

// Different cells on some of the same corners stay: a tetrahedron on four of a hexahedron's
// corners, a wedge and a pyramid of the same five corners, a 2-D cell listed twice.
TEST(CoincidentCells, CellsThatDifferStay) {
  for (const bool whole : {true, false}) {
    MeshCells cells = table(whole, {{12, {1, 2, 3, 4, 5, 6, 7, 8}},
                                    {10, {1, 2, 3, 5}},
                                    {14, {1, 2, 3, 4, 5}},
                                    {13, {1, 2, 3, 4, 5, 5}},
                                    {5, {1, 2, 3}},
                                    {5, {1, 2, 3}}});
    const std::size_t before = cells.size();
    EXPECT_EQ(drop_coincident_solids(cells), 0u) << whole;
    EXPECT_EQ(cells.size(), before) << whole;
  }
}

// A cell listed a hundred thousand times keeps one listing, in one pass; degenerate cells
// (a corner named twice) are compared by their corners as well.
TEST(CoincidentCells, ManyRepeatsOfOneCell) {
  MeshCells cells;
  cells.keep_solids_whole();
  for (int k = 0; k < 100000; ++k) append_cell_edges(cells, 10, std::vector<std::uint64_t>{7, 8, 9, 10}, std::nullopt);
  for (int k = 0; k < 3; ++k) append_cell_edges(cells, 10, std::vector<std::uint64_t>{7, 7, 8, 9}, std::nullopt);
  EXPECT_EQ(drop_coincident_solids(cells), 100001u);
  EXPECT_EQ(ids_of(cells), (std::vector<std::uint64_t>{7, 8, 9, 10, 7, 7, 8, 9}));
}

// A value travels with the listing kept.
TEST(CoincidentCells, TheFirstListingKeepsItsValue) {
  MeshCells cells;
  append_cell_edges(cells, 10, std::vector<std::uint64_t>{1, 2, 3, 4}, 1.5);
  append_cell_edges(cells, 10, std::vector<std::uint64_t>{4, 3, 2, 1}, 9.0);
  EXPECT_EQ(drop_coincident_solids(cells), 1u);
  ASSERT_EQ(cells.size(), 4u);
  for (const MeshCellView cell : cells) {
    EXPECT_EQ(cell.scalar, 1.5);
    EXPECT_TRUE(cell.solid_face);
  }
  EXPECT_TRUE(cells[0].opens_solid);
  EXPECT_FALSE(cells[1].opens_solid);
}

}  // namespace
}  // namespace lq
