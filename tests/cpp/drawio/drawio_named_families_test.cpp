// The named painter's families: every kind of the resolution table is painted by exactly its
// own name, rectangles of any size (empty, negative, not a number, huge) never fail and stay
// bounded, and style texts that a style string cannot carry through the reader.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "drawio/internal.hpp"
#include "drawio/shapes/named_families.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {
namespace {

// Drives paint_named_shape with a hand-kept list of kind names, first to check that names match
// exactly and then to check that odd rectangles and styles neither fail nor produce oversized
// paths. Both loops walk this one list, so a kind that is not entered here is visited by neither.
// swap_case supplies the wrongly cased names for the first loop. The last two tests look at exact
// outlines for a style value set by hand and for a negative height.
constexpr std::string_view kKinds[] = {
    "process",
    "document",
    "multiDocument",
    "tape",
    "cylinder",
    "display",
    "delay",
    "collate",
    "extract",
    "merge",
    "manualInput",
    "loopLimit",
    "offPageConnector",
    "internalStorage",
    "dataStorage",
    "note",
    "card",
    "cube",
    "callout",
    "message",
    "singleArrow",
    "doubleArrow",
    "twoWayArrow",
    "stylisedArrow",
    "jumpInArrow",
    "uTurnArrow",
    "rectCallout",
    "roundRectCallout",
    "barCallout",
    "mockupTextCallout",
    "curlyBrace",
    "curlyBracket",
    "crossbar",
    "umlFrame",
    "umlState",
    "umlLifeline",
    "umlDestroy",
    "requiredInterface",
    "lollipop",
    "component",
    "module",
    "folder",
    "erEntity",
    "erHas",
    "bpmnTask",
    "bpmnData",
    "dataStoreId",
    "sysmlPort",
    "sysmlParametricDiagram",
    "sysmlCompositeState",
    "sysmlObjectFlowLeft",
    "sysmlObjectFlowRight",
    "sysmlItemFlowLeft",
    "sysmlItemFlowRight",
    "sysmlItemFlow",
    "sysmlCallBehaviour",
    "sysmlFlowFinal",
    "sysmlIsControl",
    "sysmlAcceptEvent",
    "sysmlParameterNode",
    "isometricArrowNE",
    "isometricArrowSE",
    "isometricArrowSW",
    "isometricArrowNW",
    "isometricArrowlessNE",
    "isometricDashedEdge",
    "isometricDashedEdgeOne",
    "isometricDashedEdgeTwo",
    "isoCube2",
    "isoRectangle",
    "wall",
    "wallU",
    "wallCorner",
    "window",
    "room",
    "stairs",
    "stairsRest",
    "doorLeft",
    "doorRight",
    "doorDouble",
    "doorBypass",
    "dimension",
    "rackShelf",
    "rackContainer",
    "rackCableDuct",
    "pidValve",
    "pidColumn",
    "outsideSources",
    "inventoryBox",
    "dataBox",
    "pushArrow",
    "physicalPull",
    "manufacturingProcess",
    "leanTimeline",
    "leanTimeBar",
    "fifoLane",
    "bootstrapRoundRect",
    "bootstrapCheckbox",
    "mockupCheckbox",
    "mockupButton",
    "mockupLine",
    "topButton",
    "leftButton",
    "rightButton",
    "bottomButton",
    "searchBox",
    "comboBox",
    "horLines",
    "iconGrid",
    "iosIconGrid",
    "iosPhone",
    "simpleIcon",
    "crossLines",
    "uRect",
    "marginRect",
    "marginRoundRect",
    "doubleRect",
    "polyShape",
    "partialRectangle",
    "group",
    "waypoint",
    "ribbonSimple",
    "infographicCylinder",
};

// Flips the case of each letter and leaves digits alone, so isoCube2 becomes ISOcUBE2. Each kind
// contains letters, so the result always differs from the name it came from.
std::string swap_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The character functions are undefined for negative values other than EOF, which a plain char
    // may hold.
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
  }
  return out;
}

// Each name is tried three ways: as listed, with its case flipped and with a space added. The last
// two must give no result, as the painter neither folds case nor trims.
TEST(DrawioNamedFamilies, EveryKindIsPaintedByItsExactName) {
  const ShapeRect r{0, 0, 200, 100};
  // An empty style makes each painter work from its defaults.
  const DrawioStyle none;
  for (std::string_view kind : kKinds) {
    EXPECT_TRUE(paint_named_shape(kind, r, none)) << kind;
    EXPECT_FALSE(paint_named_shape(swap_case(kind), r, none)) << kind;
    EXPECT_FALSE(paint_named_shape(std::string(kind) + " ", r, none)) << kind;
  }
  // The name table does resolve to shadedCube, but this painter has no drawing for it and answers
  // with an empty optional.
  EXPECT_FALSE(paint_named_shape("shadedCube", r, none));
}

TEST(DrawioNamedFamilies, AnyRectangleGivesBoundedPaths) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // In order: empty, negative on both sides, not a number in width and then in height, huge, huge
  // but 1 high, and 1 wide but huge in height.
  const ShapeRect rects[] = {{0, 0, 0, 0},     {5, 5, -40, -20},     {0, 0, kNaN, 10}, {0, 0, 10, kNaN},
                             {0, 0, 1e6, 1e6}, {-1e6, -1e6, 2e6, 1}, {0, 0, 1, 1e6}};
  // The style aims at painters that repeat a detail: a grid of 1e9 by 1e9 cells, a text with
  // 100000 separators and brackets that never close. The numeric values add huge, infinite and
  // not-a-number sizes.
  const DrawioStyle crowded = parse_drawio_style("gridSize=1e9,1e9;mainText=" + std::string(100000, ',') +
                                                 ";columnType=tray;polyCurves=[[[[[[;"
                                                 "fontSize=-1e300;size=1e300;wallThickness=nan;dx=-inf;dy=1e7");
  const DrawioStyle plain;
  for (std::string_view kind : kKinds) {
    for (const ShapeRect& r : rects) {
      // Seven rectangles with two styles make 14 calls for each kind.
      for (const DrawioStyle* style : {&plain, &crowded}) {
        const auto got = paint_named_shape(kind, r, *style);
        // The result is dereferenced just below, so a missing one has to end the test here.
        ASSERT_TRUE(got) << kind;
        std::size_t total = got->outline.size();
        for (const std::string& d : got->details) total += d.size();
        // Outline and details together must stay under 1048576 characters, which a painter that
        // followed the requested grid size literally would exceed.
        EXPECT_LT(total, 1u << 20) << kind;
        // A value that is not finite would be printed as letters, and path data has no such
        // number.
        EXPECT_EQ(got->outline.find("nan"), std::string::npos) << kind;
        EXPECT_EQ(got->outline.find("inf"), std::string::npos) << kind;
      }
    }
  }
}

TEST(DrawioNamedFamilies, PolygonCoordinatesSeparatedBySemicolons) {
  // A style string splits at ";", so only a parsed style can carry such a value.
  DrawioStyle style;
  // The values are x and y pairs as fractions of the rectangle: 1;0 becomes (200, 0) and 1;1
  // becomes (200, 100) in a box of 200 by 100.
  style.values["polycoords"] = "0;0;1;0;1;1";
  EXPECT_EQ(paint_named_shape("polyShape", {0, 0, 200, 100}, style)->outline, "M 0 0 L 200 0 L 200 100 Z");
}

// A size taken from a negative height is held at 0, while the outline itself still follows the
// height as given.
TEST(DrawioNamedFamilies, NegativeSidesBoundParametersToZero) {
  const auto cylinder = paint_named_shape("cylinder", {0, 0, 100, -40}, {});
  // The cap's vertical radius is 0, so both arcs are flat, and the sides run up to y = -40.
  EXPECT_EQ(cylinder->outline, "M 0 0 A 50 0 0 0 1 100 0 L 100 -40 A 50 0 0 0 1 0 -40 Z");
  const auto wall = paint_named_shape("wall", {0, 0, 100, -40}, {});
  // With a thickness of 0 the wall's two long edges coincide at half the height, -40 / 2 = -20.
  EXPECT_EQ(wall->outline, "M 0 -20 H 100 V -20 H 0 Z");
}

}  // namespace
}  // namespace lq::drawio
