// The shared scene of the schematic readers: the fit of the items (or a larger declared
// sheet) onto the A4 landscape page, the scale cap, and the error of an empty extent.
#include <gtest/gtest.h>

#include "electronics/schematic_scene.hpp"

namespace lq {
namespace {

SchematicSceneSpec spec(double max_scale) {
  return {.label = "Test schematic",
          .source_format = "kicad_sch",
          .title = "T",
          .description = "D",
          .max_scale = max_scale,
          .sheet_width = std::nullopt,
          .sheet_height = std::nullopt};
}

TEST(SchematicScene, FitsTheTighterSideWithMargins) {
  SchematicExtent extent;
  extent.add(10, 20);
  extent.add_box(110, 60, 0, 10);  // reaches (110, 70): 100 by 50 units
  const Result<SchematicScene> scene = begin_schematic_scene(extent, spec(100));
  ASSERT_TRUE(scene.ok());
  const double s = 786.0 / 100;  // 539 / 50 is larger
  EXPECT_DOUBLE_EQ(scene->transform[0], s);
  EXPECT_DOUBLE_EQ(scene->transform[3], s);
  EXPECT_DOUBLE_EQ(scene->transform[4], 28 - 10 * s);
  EXPECT_DOUBLE_EQ(scene->transform[5], 28 - 20 * s);
  EXPECT_EQ(scene->page.width, 842);
  EXPECT_EQ(scene->page.height, 595);
  EXPECT_EQ(scene->page.title, "T");
  EXPECT_EQ(scene->page.description, "D");
}

TEST(SchematicScene, ScaleIsCappedAndASheetWidensTheFit) {
  SchematicExtent extent;
  extent.add(0, 0);
  extent.add(2, 1);
  EXPECT_DOUBLE_EQ(begin_schematic_scene(extent, spec(4))->transform[0], 4);
  SchematicSceneSpec sheet = spec(100);
  sheet.sheet_width = 1000;
  sheet.sheet_height = 10;  // taller than the items too, but the width decides
  EXPECT_DOUBLE_EQ(begin_schematic_scene(extent, sheet)->transform[0], 0.786);
}

TEST(SchematicScene, EmptyExtentNamesTheFormat) {
  const Result<SchematicScene> scene = begin_schematic_scene(SchematicExtent{}, spec(1));
  ASSERT_FALSE(scene.ok());
  EXPECT_EQ(scene.error().message, "Test schematic has no finite geometry");
}

}  // namespace
}  // namespace lq
