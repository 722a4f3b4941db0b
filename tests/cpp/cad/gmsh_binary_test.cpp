// The binary Gmsh cursor (field widths, line limits, end markers) and the cell budget of the
// element assembly, which counts drawn cells rather than elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/gmsh_binary.hpp"

namespace lq {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(GmshBinaryCursor, SizeTWidthOtherThanFourOrEightFailsWithoutMoving) {
  const std::string data(16, '\0');
  GmshBinaryCursor cursor{bytes_of(data)};
  cursor.size_t_width = 2;
  Result<std::uint64_t> v = read_gmsh_size_t(cursor, "node count");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message, "Gmsh size_t width 2 is unsupported");
  EXPECT_EQ(cursor.pos, 0u);
  const std::string big("\x00\x00\x01\x02", 4);
  GmshBinaryCursor swapped{bytes_of(big), 0, 4, 0, true};
  EXPECT_EQ(*read_gmsh_size_t(swapped, "x"), 0x0102u);
}

TEST(GmshBinaryCursor, TextLineOfExactlyOneMebibyteIsRead) {
  const std::string ok = std::string(1048576, 'a') + "\n";
  GmshBinaryCursor cursor{bytes_of(ok)};
  EXPECT_TRUE(read_gmsh_text_line(cursor, "section marker"));
  const std::string long_line = std::string(1048577, 'a');
  GmshBinaryCursor over{bytes_of(long_line)};
  Result<std::string> line = read_gmsh_text_line(over, "section marker");
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message, "Gmsh section marker line exceeds 1048576 bytes");
}

TEST(GmshBinaryCursor, EndMarkerTakesLineBreaksOrTheMarkerItself) {
  struct Case {
    std::string data;
    bool ok;
  };
  for (const Case& c : {Case{"$EndNodes\n", true}, Case{"\r\n$EndNodes\n", true}, Case{"\n$EndNodes", true},
                        Case{"x$EndNodes\n", false}, Case{"\n$EndNode\n", false}}) {
    GmshBinaryCursor cursor{bytes_of(c.data)};
    EXPECT_EQ(static_cast<bool>(expect_gmsh_binary_end_marker(cursor, "$EndNodes")), c.ok) << c.data;
  }
  const std::string stray = "x$EndNodes\n";
  GmshBinaryCursor cursor{bytes_of(stray)};
  EXPECT_EQ(expect_gmsh_binary_end_marker(cursor, "$EndNodes").error().message,
            "Gmsh binary $EndNodes section is missing its line break");
}

TEST(GmshAssembly, CellBudgetCountsDrawnFacesOfSolidElements) {
  // A hexahedron draws its 6 faces: 833333 of them stay under 5000000 kept cells, and the
  // table holds them whole (their 4999998 faces made by the renderer); one more crosses, and
  // the table keeps an even sample of the faces (the renderer draws at most two million of
  // them).
  GmshElementList elements;
  const std::vector<std::uint64_t> hexahedron = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 833333; ++i) elements.push_back(1, 12, hexahedron);
  Result<MeshCells> cells = gmsh_elements_to_cells(elements, {});
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->size(), 833333u);
  EXPECT_EQ(cells->pushed(), 833333u);
  EXPECT_EQ(cells->id_count(), 8 * cells->size());
  EXPECT_EQ((*cells)[833332].whole_solid, 12);
  elements.push_back(1, 12, hexahedron);
  Result<MeshCells> over = gmsh_elements_to_cells(elements, {});
  ASSERT_TRUE(over);
  EXPECT_EQ(over->pushed(), 5000004u);
  // Halved once at five million: every second face, 2500002 of them, each of four corners.
  EXPECT_EQ(over->size(), 2500002u);
  EXPECT_EQ(over->id_count(), 4 * over->size());
}

TEST(GmshAssembly, ElementScalarsFollowTheirTags) {
  GmshElementList elements;
  elements.push_back(4, 5, std::vector<std::uint64_t>{1, 2, 3});
  elements.push_back(9, 3, std::vector<std::uint64_t>{1, 2});
  Result<MeshCells> cells = gmsh_elements_to_cells(elements, {{9, -2.5}});
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), 2u);
  EXPECT_FALSE((*cells)[0].scalar);
  EXPECT_EQ((*cells)[1].scalar, -2.5);
}

// Binary MSH 4.1 of points tagged from 1 in one block and one block of elements of the
// given Gmsh type, 8-byte size_t, little-endian.
std::string msh41(std::size_t points, int type, const std::vector<std::vector<std::uint64_t>>& elements) {
  std::string out = "$MeshFormat\n4.1 1 8\n";
  const auto put = [&out](auto v) { out.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  put(std::int32_t{1});
  out += "\n$EndMeshFormat\n$Nodes\n";
  for (const std::uint64_t v : {std::uint64_t{1}, std::uint64_t{points}, std::uint64_t{1}, std::uint64_t{points}})
    put(v);
  put(std::int32_t{3}), put(std::int32_t{1}), put(std::int32_t{0}), put(std::uint64_t{points});
  for (std::uint64_t k = 1; k <= points; ++k) put(k);
  for (std::size_t k = 0; k < points; ++k) put(double(k & 1)), put(double(k >> 1 & 1)), put(double(k >> 2 & 1));
  out += "\n$EndNodes\n$Elements\n";
  for (const std::uint64_t v :
       {std::uint64_t{1}, std::uint64_t{elements.size()}, std::uint64_t{1}, std::uint64_t{elements.size()}})
    put(v);
  put(std::int32_t{3}), put(std::int32_t{1}), put(std::int32_t{type}), put(std::uint64_t{elements.size()});
  for (std::size_t e = 0; e < elements.size(); ++e) {
    put(std::uint64_t{e + 1});
    for (const std::uint64_t node : elements[e]) put(node);
  }
  return out + "\n$EndElements\n";
}

TEST(GmshBinaryMesh, TetrahedraOverPointsInOrderBringTheirFaceSums) {
  struct Case {
    int type;
    std::vector<std::vector<std::uint64_t>> elements;
    bool sums;
  };
  for (const Case& c : {Case{4, {{1, 2, 3, 5}, {2, 3, 5, 8}}, true}, Case{4, {{1, 2, 3, 5}, {2, 3, 3, 8}}, false},
                        Case{5, {{1, 2, 4, 3, 5, 6, 8, 7}}, false}, Case{2, {{1, 2, 3}}, false}}) {
    const std::string data = msh41(8, c.type, c.elements);
    Result<Mesh> mesh = read_gmsh_msh41_binary_mesh(bytes_of(data));
    ASSERT_TRUE(mesh) << mesh.error().message;
    std::optional<CornerFaceSums> sums = mesh->cells.take_corner_face_sums();
    ASSERT_EQ(sums.has_value(), c.sums) << c.type;
    if (!c.sums) continue;
    // A slot for each point and one for the pad, which no face names; the shared face
    // cancels on its corners, while points 1 and 8 bear the three outer faces of their cell.
    ASSERT_EQ(sums->sums.size(), 9u);
    EXPECT_EQ(sums->faces, 8u);
    EXPECT_EQ(sums->sums[8], 0u);
    EXPECT_NE(sums->sums[0], 0u);
    EXPECT_NE(sums->sums[7], 0u);
    EXPECT_EQ(sums->sums[3] | sums->sums[5] | sums->sums[6], 0u);  // points named by neither cell
  }
}

}  // namespace
}  // namespace lq
