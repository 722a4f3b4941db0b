// Node numbering and placement of the Abaqus reader: labels kept for a top-level deck,
// fresh ids per instance, translation before rotation about the record's axis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/abaqus_deck.hpp"

namespace lq {
namespace {

std::vector<std::uint64_t> ids_of(const MeshCellView& cell) { return {cell.node_ids.begin(), cell.node_ids.end()}; }

const std::string kPart =
    "*PART, NAME=P\n*NODE\n1, 1, 0, 0\n2, 2, 0, 0\n*ELEMENT, TYPE=T3D2\n1, 1, 2\n*END PART\n*ASSEMBLY, NAME=A\n";

TEST(AbaqusDeck, TopLevelDeckKeepsTheFileLabels) {
  Result<Mesh> mesh =
      parse_abaqus_deck("*NODE\n101, 0, 0\n102, 1, 0\n103, 1, 1\n*ELEMENT, TYPE=S3\n7, 101, 102, 103\n");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->points.size(), 3u);
  EXPECT_TRUE(mesh->points.contains(101) && mesh->points.contains(103));
  ASSERT_EQ(mesh->cells.size(), 1u);
  EXPECT_EQ(ids_of(mesh->cells[0]), (std::vector<std::uint64_t>{101, 102, 103}));
}

TEST(AbaqusDeck, InstancesGetFreshIdsInInstanceOrder) {
  Result<Mesh> mesh = parse_abaqus_deck(kPart +
                                        "*INSTANCE, NAME=A1, PART=P\n*END INSTANCE\n"
                                        "*INSTANCE, NAME=A2, PART=P\n10, 0, 0\n*END INSTANCE\n*END ASSEMBLY\n");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->points.size(), 4u);
  EXPECT_DOUBLE_EQ(mesh->points.at(1).x, 1);
  EXPECT_DOUBLE_EQ(mesh->points.at(3).x, 11);
  EXPECT_DOUBLE_EQ(mesh->points.at(4).x, 12);
  ASSERT_EQ(mesh->cells.size(), 2u);
  EXPECT_EQ(ids_of(mesh->cells[1]), (std::vector<std::uint64_t>{3, 4}));
}

TEST(AbaqusDeck, TranslationComesBeforeTheRotation) {
  // (1, 0, 0) turned 90 degrees about z lands at (0, 1); moved by 1 in x first, at (0, 2).
  Result<Mesh> turned = parse_abaqus_deck(kPart +
                                          "*INSTANCE, NAME=R, PART=P\n0, 0, 0\n0, 0, 0, 0, 0, 1, 90\n"
                                          "*END INSTANCE\n*END ASSEMBLY\n");
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->points.at(1).x, 0, 1e-12);
  EXPECT_NEAR(turned->points.at(1).y, 1, 1e-12);
  Result<Mesh> moved = parse_abaqus_deck(kPart +
                                         "*INSTANCE, NAME=R, PART=P\n1, 0, 0\n0, 0, 0, 0, 0, 1, 90\n"
                                         "*END INSTANCE\n*END ASSEMBLY\n");
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->points.at(1).x, 0, 1e-12);
  EXPECT_NEAR(moved->points.at(1).y, 2, 1e-12);
  EXPECT_TRUE(moved->warnings.empty());
}

TEST(AbaqusDeck, PartsWithoutAssemblyAreDrawnInNameOrder) {
  Result<Mesh> mesh = parse_abaqus_deck(
      "*PART, NAME=Zed\n*NODE\n5, 9, 0\n6, 9, 1\n*ELEMENT, TYPE=B31\n1, 5, 6\n*END PART\n"
      "*PART, NAME=alpha\n*NODE\n1, 0, 0\n2, 0, 1\n*ELEMENT, TYPE=B31\n1, 1, 2\n*END PART\n");
  ASSERT_TRUE(mesh);
  EXPECT_DOUBLE_EQ(mesh->points.at(1).x, 0);  // ALPHA first
  EXPECT_DOUBLE_EQ(mesh->points.at(3).x, 9);
  ASSERT_EQ(mesh->warnings.size(), 1u);
}

TEST(AbaqusDeck, LeftOutCoordinatesAreZeroAndExtraNodeFieldsAreNotUsed) {
  // "1" alone is the origin and "2, 5.0" lies on the x axis; the quad's line carries two node
  // numbers past its four (9 is no node) and a trailing comma, as solver decks write them.
  Result<Mesh> mesh =
      parse_abaqus_deck("*NODE\n1\n2, 5.0,\n3, 5, 5\n4, 0, 5\n*ELEMENT, TYPE=CPS4\n7, 1, 2, 3, 4, 9, 1,\n");
  ASSERT_TRUE(mesh);
  EXPECT_DOUBLE_EQ(mesh->points.at(1).x, 0);
  EXPECT_DOUBLE_EQ(mesh->points.at(1).y, 0);
  EXPECT_DOUBLE_EQ(mesh->points.at(2).x, 5);
  EXPECT_DOUBLE_EQ(mesh->points.at(2).y, 0);
  ASSERT_EQ(mesh->cells.size(), 1u);
  EXPECT_EQ(ids_of(mesh->cells[0]), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  ASSERT_EQ(mesh->warnings.size(), 1u);
  EXPECT_EQ(mesh->warnings[0],
            "Abaqus element records with more node fields than their type were read up to the type's node count");
}

}  // namespace
}  // namespace lq
