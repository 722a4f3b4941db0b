// The glyph path writers: the pen a font program reader drives and the writer of
// ready-made outline elements through a matrix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/glyph_path.hpp"

namespace lq::fonts {
namespace {

using Kind = GlyphPathElement::Kind;

// Checks the two ways to write SVG path text: drawing commands sent to a GlyphPathPen, and
// finished outline elements sent through a matrix by append_glyph_path. Both append to a string
// the caller owns, so text of earlier glyphs stays in front and is parted from the new commands by
// one space.
TEST(GlyphPath, PenCommands) {
  struct Case {
    const char* what;
    std::string start;
    double divisor, shift;
    // A plain function pointer is enough because the lambdas capture nothing; the pen is all they
    // can draw on.
    void (*draw)(GlyphPathPen&);
    const char* expected;
  };
  // x becomes x / divisor + shift, y only y / divisor: 250 / 1000 + 0.5 = 0.75 and -100 / 1000 =
  // -0.1. A value that rounds to zero keeps its minus sign, hence "-0".
  const Case cases[] = {
      {"first command has no leading space", "", 1, 0, [](GlyphPathPen& p) { p.move_to(1, 2); }, "M 1 2"},
      {"close after a command", "", 1, 0,
       [](GlyphPathPen& p) {
         p.move_to(0, 0);
         p.close();
       },
       "M 0 0 Z"},
      {"divisor and shift on x only", "", 1000, 0.5, [](GlyphPathPen& p) { p.line_to(250, -100); }, "L 0.75 -0.1"},
      {"continues earlier glyphs after one space", "M 0 0 Z", 1, 0, [](GlyphPathPen& p) { p.move_to(3, 4); },
       "M 0 0 Z M 3 4"},
      {"quadratic and cubic", "", 10, 0,
       [](GlyphPathPen& p) {
         p.quad_to(1, 2, 3, 4);
         p.cubic_to(5, 6, 7, 8, 9, 10);
       },
       "Q 0.1 0.2 0.3 0.4 C 0.5 0.6 0.7 0.8 0.9 1"},
      {"vanishing below the fifth decimal", "", 1e7, 0, [](GlyphPathPen& p) { p.line_to(1, -1); }, "L 0 -0"},
  };
  for (const Case& c : cases) {
    std::string out = c.start;
    GlyphPathPen pen(out, c.divisor, c.shift);
    c.draw(pen);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(GlyphPath, AppendThroughMatrix) {
  struct Case {
    const char* what;
    // The end point is the last pair of an element. Moves and lines leave the two control points
    // before it at zero.
    std::vector<GlyphPathElement> elements;
    Transform m;
    double shift;
    const char* expected;
  };
  // With the matrix (a, b, c, d, e, f), x becomes a*x + c*y + e + shift and y becomes b*x + d*y +
  // f. For (1000, 500) that is 1 + 1 + 0.5 = 2.5 and 0.5 + 2 = 2.5, so the shift is not scaled by
  // the matrix.
  const Case cases[] = {
      {"identity with shift 2", {{Kind::MoveTo, 0, 0, 0, 0, 1, 1}}, {1, 0, 0, 1, 0, 0}, 2, "M 3 1"},
      {"swapping matrix", {{Kind::MoveTo, 0, 0, 0, 0, 1, 2}}, {0, 1, 1, 0, 0, 0}, 0, "M 2 1"},
      {"shift after the translation",
       {{Kind::LineTo, 0, 0, 0, 0, 1000, 500}},
       {0.001, 0, 0, 0.001, 1, 2},
       0.5,
       "L 2.5 2.5"},
      {"curve maps its three points",
       {{Kind::CurveTo, 1, 2, 3, 4, 5, 6}, {Kind::ClosePath}},
       {2, 0, 0, 2, 0, 0},
       0,
       "C 2 4 6 8 10 12 Z"},
      {"no elements", {}, {1, 0, 0, 1, 0, 0}, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_glyph_path(out, c.elements, c.m, c.shift);
    EXPECT_EQ(out, c.expected) << c.what;
  }
  std::string out = "M 0 0";
  append_outline_path(out, std::vector<GlyphPathElement>{{Kind::ClosePath}}, kIdentity, 0);
  EXPECT_EQ(out, "M 0 0 Z");
}

}  // namespace
}  // namespace lq::fonts
