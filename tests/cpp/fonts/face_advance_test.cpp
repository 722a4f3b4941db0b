// The standard faces' advance widths and the face a family name stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "base/char_advance.hpp"
#include "fonts/face_advance.hpp"

namespace lq::fonts {
namespace {

// Checks which built-in metric face stands in for a family name and how wide that face sets a
// character, in ems. metric_face_of picks the face, and face_char_advance then looks up the width
// in it or falls back to estimate_char_advance.
TEST(FaceAdvance, FamiliesChooseTheirFace) {
  struct Case {
    std::string_view family;
    bool bold;
    bool italic;
    MetricFace face;
  };
  // Not each family has all four styles: italic Liberation Sans gives the plain sans face, and
  // bold Courier New the one mono face. Unknown families get sans.
  const Case cases[] = {
      {"Liberation Serif", false, false, MetricFace::serif},
      {"Times New Roman", true, true, MetricFace::serif_bold_italic},
      {"DejaVu Serif", false, true, MetricFace::serif_italic},
      {"Arial", true, false, MetricFace::sans_bold},
      {"Liberation Sans", false, true, MetricFace::sans},
      {"Courier New", true, false, MetricFace::mono},
      {"No Such Face", false, false, MetricFace::sans},
  };
  for (const Case& c : cases) EXPECT_EQ(metric_face_of(c.family, c.bold, c.italic), c.face) << c.family;
}

TEST(FaceAdvance, WidthsOfTheFacesAndTheirFallbacks) {
  struct Case {
    MetricFace face;
    char32_t c;
    double em;
  };
  const Case cases[] = {
      {MetricFace::serif, U'a', 0.444},        {MetricFace::serif, U' ', 0.25},
      {MetricFace::serif, U'W', 0.944},        {MetricFace::serif_bold, U'a', 0.5},
      {MetricFace::serif_italic, U'f', 0.278}, {MetricFace::sans, U'a', 0.556},
      {MetricFace::sans_bold, U'i', 0.278},    {MetricFace::serif, U'\u00E9', 0.444},
      {MetricFace::serif, U'\u201C', 0.444},   {MetricFace::serif, U'\u00A0', 0.25},  // no-break space as a space
      {MetricFace::mono, U'i', 0.6},           {MetricFace::mono, U'M', 0.6},
  };
  // The character is printed as a number, since some of them would not be readable in a failure
  // message.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(face_char_advance(c.face, c.c), c.em) << static_cast<int>(c.c);
  // What no face here holds takes the estimate: wide characters, controls, combining marks.
  for (const char32_t c : {U'\u4E2D', U'\u0007', U'\u0301', U'\u0416'}) {
    EXPECT_DOUBLE_EQ(face_char_advance(MetricFace::serif, c), estimate_char_advance(c));
    // The Cyrillic letter takes the fixed 0.6 in the mono face although the serif face has to
    // estimate it. The wide character, the control and the combining mark keep the estimate even
    // in mono.
    EXPECT_DOUBLE_EQ(face_char_advance(MetricFace::mono, c), c == U'\u0416' ? 0.6 : estimate_char_advance(c));
  }
}

TEST(FaceAdvance, TablesAreSortedByCharacter) {
  // The mono face is not walked here; the width test expects 0.6 from it for narrow and wide
  // letters alike.
  for (const MetricFace face : {MetricFace::serif, MetricFace::serif_bold, MetricFace::serif_italic,
                                MetricFace::serif_bold_italic, MetricFace::sans, MetricFace::sans_bold}) {
    const auto table = face_advance_table(face);
    EXPECT_GT(table.size(), 200U);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const FaceAdvance& a, const FaceAdvance& b) { return a.c < b.c; }));
  }
}

}  // namespace
}  // namespace lq::fonts
