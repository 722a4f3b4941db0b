// The boundary faces of 3-D cells: a face that two or more different cells share is left
// out (a cell listed again on the same corners counts once), and every other face is drawn,
// whether the cells are held whole or made into their faces, for corners whose faces crowd
// one point, for point tables past two million points, for sparse ids, for corners the point
// table does not hold, and for large tables. The count drawn is checked against the faces
// counted one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "../capture_sink.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {
namespace {

using Tet = std::array<std::uint64_t, 4>;

struct Case {
  const char* name;
  std::vector<Tet> tets;
  std::size_t filler_points = 0;       // points before the tetrahedra's own, drawn by no cell
  std::uint64_t id_step = 1;           // the tetrahedra's point k has id k * id_step
  std::vector<std::uint64_t> missing;  // ids of the tetrahedra the point table lacks
  bool quadratic_odd = false;          // every other tetrahedron is a quadratic one (type 24)
};

// A book of `n` tetrahedra around the edge of points 0 and 1, each sharing a face with the
// next: all faces but the outer pages start at point 0.
std::vector<Tet> book(std::uint64_t n) {
  std::vector<Tet> tets;
  for (std::uint64_t k = 0; k < n; ++k) tets.push_back({0, 1, k + 2, k + 3});
  return tets;
}

Mesh mesh_of(const Case& c, bool whole) {
  Mesh mesh;
  std::uint64_t top = 0;
  for (const Tet& t : c.tets) top = std::max({top, t[0], t[1], t[2], t[3]});
  for (std::size_t k = 0; k < c.filler_points; ++k) {
    mesh.points.emplace(UINT64_MAX - 1 - k, MeshPoint{-1, -1, std::nullopt, -1});
  }
  for (std::uint64_t k = 0; k <= top; ++k) {
    if (std::find(c.missing.begin(), c.missing.end(), k) != c.missing.end()) continue;
    // Spread in all three axes, so that the page is drawn in depth.
    const double a = static_cast<double>(k);
    mesh.points.emplace(k * c.id_step, MeshPoint{a, a * a * 0.01, std::nullopt, static_cast<double>(k % 7)});
  }
  if (whole) mesh.cells.keep_solids_whole();
  for (const Tet& t : c.tets) {
    const std::array<std::uint64_t, 4> ids{t[0] * c.id_step, t[1] * c.id_step, t[2] * c.id_step, t[3] * c.id_step};
    if (c.quadratic_odd && (&t - c.tets.data()) % 2 == 1) {
      // The six edge points of a quadratic tetrahedron are drawn by none of its faces.
      const std::array<std::uint64_t, 10> quadratic{ids[0], ids[1], ids[2], ids[3], ids[0],
                                                    ids[1], ids[2], ids[3], ids[0], ids[1]};
      append_cell_edges(mesh.cells, 24, quadratic, std::nullopt);
    } else {
      append_cell_edges(mesh.cells, 10, ids, std::nullopt);
    }
  }
  return mesh;
}

// The faces met once, of which the page draws those with two or more corners in the table;
// a tetrahedron on the corners of an earlier one is not met again.
std::size_t expected_faces(const Case& c) {
  std::map<std::array<std::uint64_t, 3>, std::size_t> met;
  std::set<Tet> listed;
  for (const Tet& t : c.tets) {
    Tet sorted = t;
    std::sort(sorted.begin(), sorted.end());
    if (!listed.insert(sorted).second) continue;
    for (const std::array<int, 3> f : {std::array<int, 3>{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}}) {
      std::array<std::uint64_t, 3> key{t[f[0]], t[f[1]], t[f[2]]};
      std::sort(key.begin(), key.end());
      ++met[key];
    }
  }
  std::size_t drawn = 0;
  for (const auto& [key, n] : met) {
    const auto present = std::count_if(key.begin(), key.end(), [&](std::uint64_t id) {
      return std::find(c.missing.begin(), c.missing.end(), id) == c.missing.end();
    });
    drawn += n == 1 && present >= 2 ? 1 : 0;
  }
  return drawn;
}

std::size_t drawn_faces(Mesh mesh) {
  testing::CapturingSink sink;
  EXPECT_TRUE(render_mesh(std::move(mesh), sink).ok());
  for (const Node& node : sink.pages.at(0).nodes) {
    if (const auto* set = std::get_if<PathSetNode>(&node.v); set != nullptr && set->id == "mesh-cells") {
      return set->items.size();
    }
  }
  return 0;
}

TEST(BoundaryFaces, SharedFacesAreLeftOutOfEveryTable) {
  std::vector<Tet> thrice = book(3);
  thrice.push_back(thrice[1]);
  thrice.push_back({thrice[1][3], thrice[1][2], thrice[1][1], thrice[1][0]});
  const std::vector<Case> cases = {
      {"two tetrahedra", {{0, 1, 2, 3}, {1, 2, 3, 4}}, 0, 1, {}},
      {"one tetrahedron thrice over", thrice, 0, 1, {}},
      // 15,000 faces start at point 0: more than one group is hashed.
      {"a crowded corner", book(5000), 0, 1, {}},
      {"past two million points", book(40), 2100000, 1, {}},
      {"sparse ids", book(40), 0, 1000003, {}},
      // Faces on two different missing corners are two faces, not one.
      {"missing corners", {{0, 1, 2, 5}, {0, 1, 2, 6}, {1, 2, 3, 4}, {1, 2, 4, 7}}, 0, 1, {5, 6, 7}},
      // Corners named twice: each such face counts its corner once among the corners' faces.
      {"repeated corners", {{0, 0, 1, 2}, {1, 2, 3, 4}, {3, 3, 4, 4}, {5, 5, 5, 6}, {1, 2, 3, 5}}, 0, 1, {}},
      // Runs of one cell type broken at every cell.
      {"alternating cell types", book(30), 0, 1, {}, true},
      // Large tables, with runs broken and with corners the table lacks near the start,
      // middle and end.
      {"a large table", book(140000), 0, 1, {}},
      {"a large table, broken runs", book(140000), 0, 1, {}, true},
      {"missing corners at the end of a large table", book(140000), 0, 1, {139000, 139001}},
      {"missing corners all over a large table", book(140000), 0, 1, {7, 50001, 90002, 139003}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t expected = expected_faces(c);
    ASSERT_GT(expected, 0U);
    EXPECT_EQ(drawn_faces(mesh_of(c, true)), expected);
    EXPECT_EQ(drawn_faces(mesh_of(c, false)), expected);
  }
}

}  // namespace
}  // namespace lq
