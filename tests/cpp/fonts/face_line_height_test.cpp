// The line heights of the common faces: a single-spaced line as the face's own header sets
// it, for the families that name the face, its metric twins and unknown names by kind.
#include <gtest/gtest.h>

#include <string_view>

#include "fonts/face_line_height.hpp"

namespace lq::fonts {
namespace {

TEST(FaceLineHeight, FamiliesTakeTheirFacesLineHeight) {
  struct Case {
    std::string_view family;
    double size;
    double line;  // points, to 0.05
  };
  const Case cases[] = {
      {"Liberation Serif", 12, 13.80},  {"Times New Roman", 12, 13.80},
      {"Liberation Sans", 20, 23.00},   {"Arial", 10, 11.50},
      {"Courier New", 10, 11.33},       {"Liberation Mono", 10, 11.33},
      {"Calibri", 11, 13.43},           {"Carlito", 11, 13.43},
      {"Calibri Light", 11, 13.43},     {"Cambria", 12, 13.80},
      {"caladea", 12, 13.80},           {"Georgia", 12, 13.80},
      {"Some Unknown Face", 10, 11.50},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(face_line_height(c.family, c.size), c.line, 0.05) << c.family;
  }
}

TEST(FaceLineHeight, MetricsAddUpToTheLineHeight) {
  const FaceLineMetrics serif = face_line_metrics("Liberation Serif");
  EXPECT_NEAR(serif.ascent, 0.891, 0.001);
  EXPECT_NEAR(serif.descent, 0.216, 0.001);
  EXPECT_DOUBLE_EQ(serif.line_height(), serif.ascent + serif.descent + serif.line_gap);
}

}  // namespace
}  // namespace lq::fonts
