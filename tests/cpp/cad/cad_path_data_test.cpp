// The path-data writers shared by the 2D CAD readers: number text, circles, arcs (whole
// turns included) and bulge segments on both sides of the y flip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad/cad_path_data.hpp"

namespace lq {
namespace {

TEST(CadPathData, NumberText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{2, "2"},
               {0.1, "0.1"},
               {-1.250004, "-1.25"},
               {0.000004, "0"},
               {1234567.000006, "1234567.00001"},
               {-0.000001, "0"},
               {1e-5, "0.00001"},
               {-0.0, "0"},
               {0.000005, "0.00001"},
               {-0.000005, "-0.00001"},
               {std::numeric_limits<double>::quiet_NaN(), "0"},
               {INFINITY, "0"},
               {-INFINITY, "0"}};
  for (const auto& c : cases) EXPECT_EQ(format_cad_number(c.value), c.text) << c.value;
}

TEST(CadPathData, Circle) {
  EXPECT_EQ(circle_path_data(10, 20, 5), "M 5 20 A 5 5 0 1 0 15 20 A 5 5 0 1 0 5 20 Z");
  EXPECT_EQ(circle_path_data(10, 20, 0), "");
  EXPECT_EQ(circle_path_data(10, 20, -1), "");
  EXPECT_EQ(circle_path_data(10, 20, INFINITY), "");
}

TEST(CadPathData, Arc) {
  EXPECT_EQ(arc_path_data(true, 0, 0, 10, 0, 90), "M 10 0 A 10 10 0 0 0 0 -10");
  EXPECT_EQ(arc_path_data(false, 0, 0, 10, 0, 90), "M 10 0 A 10 10 0 0 1 0 10");
  EXPECT_EQ(arc_path_data(true, 0, 0, 10, 350, 10).substr(0, 2), "M ");
  EXPECT_NE(arc_path_data(true, 0, 0, 10, 350, 10).find(" 0 0 0 "), std::string::npos);  // small arc
  EXPECT_NE(arc_path_data(true, 0, 0, 10, 10, 350).find(" 0 1 0 "), std::string::npos);  // large arc
  // A whole turn is two half arcs through the opposite point, back to the start.
  EXPECT_EQ(arc_path_data(true, 0, 0, 10, 0, 0), "M 10 0 A 10 10 0 1 0 -10 0 A 10 10 0 1 0 10 0");
  EXPECT_EQ(arc_path_data(true, 0, 0, 10, 0, 360), "M 10 0 A 10 10 0 1 0 -10 0 A 10 10 0 1 0 10 0");
  EXPECT_EQ(arc_path_data(true, 0, 0, 10, 0, 720), "M 10 0 A 10 10 0 1 0 -10 0 A 10 10 0 1 0 10 0");
  EXPECT_EQ(arc_path_data(true, 0, 0, 0, 0, 90), "");
}

TEST(CadPathData, BulgeSegment) {
  // Bulge 1 between (0, 0) and (2, 0): radius 1, small arc.
  EXPECT_EQ(bulge_segment_data(true, 0, 0, 2, 0, 1), "A 1 1 0 0 0 2 0");
  EXPECT_EQ(bulge_segment_data(true, 0, 0, 2, 0, -1), "A 1 1 0 0 1 2 0");
  EXPECT_EQ(bulge_segment_data(false, 0, 0, 2, 0, 1), "A 1 1 0 0 1 2 0");
  EXPECT_EQ(bulge_segment_data(true, 0, 0, 2, 0, 2).substr(0, 14), "A 1.25 1.25 0 ");
  EXPECT_NE(bulge_segment_data(true, 0, 0, 2, 0, 2).find(" 0 1 0 2 0"), std::string::npos);
  EXPECT_EQ(bulge_segment_data(true, 0, 0, 2, 0, 0), "L 2 0");
  EXPECT_EQ(bulge_segment_data(true, 0, 0, 2, 0, NAN), "L 2 0");
  EXPECT_EQ(bulge_segment_data(true, 1, 1, 1, 1, 1), "");
}

}  // namespace
}  // namespace lq
