#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "svg/reader/path_data.hpp"

namespace lq {
namespace {

using Points = std::vector<std::pair<double, double>>;

struct ExactCase {
  const char* d;
  std::vector<SvgSubpath> expected;
};

TEST(SvgPathData, StraightSegmentsAndClosing) {
  const std::vector<ExactCase> cases = {
      {"M 10 20 L 30 40", {{{{10, 20}, {30, 40}}, false}}},
      {"M10,20L30,40Z", {{{{10, 20}, {30, 40}, {10, 20}}, true}}},
      {"m 10 10 20 0 0 20 z", {{{{10, 10}, {30, 10}, {30, 30}, {10, 10}}, true}}},
      {"M 0 0 L 10", {{{{0, 0}, {10, 0}}, false}}},
      {"10 20 30 40", {{{{10, 20}, {30, 40}}, false}}},
      {"M 0 0 M 5 5 L 6 6", {{{{0, 0}}, false}, {{{5, 5}, {6, 6}}, false}}},
      {"M 0 0 L 1 1 # L 2 2", {{{{0, 0}, {1, 1}, {2, 2}}, false}}},
      {"M 0 0 L 1 1 \xC3\xA9 2 2", {{{{0, 0}, {1, 1}, {2, 2}}, false}}},
      {"M0 0 L10 0 Z L5 5", {{{{0, 0}, {10, 0}, {0, 0}}, true}, {{{0, 0}, {5, 5}}, false}}},
      {"L 5 5", {{{{5, 5}}, false}}},
      {"M 1 2 H 5 V 7 h -1 v -2", {{{{1, 2}, {5, 2}, {5, 7}, {4, 7}, {4, 5}}, false}}},
      // A command letter where an argument belongs counts as 0 and is used up.
      {"L 10 M 0 0", {{{{10, 0}, {0, 0}}, false}}},
      // Numbers under a letter that is no path command, or under Z, are ignored.
      {"M 1 1 X 5 5 L 2 2", {{{{1, 1}, {2, 2}}, false}}},
      {"M 1 1 L 2 2 Z 7 7", {{{{1, 1}, {2, 2}, {1, 1}}, true}}},
      // 1.2.3 is 1.2 and .3; "5." is 5; "-.5" is -0.5.
      {"M1.2.3 L5. -.5", {{{{1.2, 0.3}, {5, -0.5}}, false}}},
      // "1e" is the number 1 and then the letter e, which is used up as M's y argument;
      // the L letter is likewise the 0 of the implicit lineto that takes the 2.
      {"M 1e 2 L 3 3", {{{{1, 0}, {2, 0}, {3, 3}}, false}}},
      {"M 0 0 z z", {{{{0, 0}, {0, 0}}, true}}},
      {"", {}},
      {"  ,, ", {}},
  };
  for (const ExactCase& c : cases) {
    const std::vector<SvgSubpath> got = parse_svg_path_data(c.d);
    ASSERT_EQ(got.size(), c.expected.size()) << c.d;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].points, c.expected[i].points) << c.d << " subpath " << i;
      EXPECT_EQ(got[i].closed, c.expected[i].closed) << c.d << " subpath " << i;
    }
  }
}

void expect_near_point(std::pair<double, double> got, double x, double y, const char* what) {
  EXPECT_NEAR(got.first, x, 1e-9) << what;
  EXPECT_NEAR(got.second, y, 1e-9) << what;
}

TEST(SvgPathData, CurvesGiveEightPoints) {
  auto cubic = parse_svg_path_data("M 0 0 C 0 10 10 10 10 0");
  ASSERT_EQ(cubic.size(), 1u);
  ASSERT_EQ(cubic[0].points.size(), 9u);
  EXPECT_EQ(cubic[0].points.back(), std::make_pair(10.0, 0.0));
  // B(1/2) of this curve is (5, 7.5).
  expect_near_point(cubic[0].points[4], 5, 7.5, "cubic midpoint");

  auto relative = parse_svg_path_data("M 5 5 c 0 10 10 10 10 0");
  ASSERT_EQ(relative[0].points.size(), 9u);
  EXPECT_EQ(relative[0].points.back(), std::make_pair(15.0, 5.0));

  // The T segment reflects the control point (10, 10) about (20, 0) to (30, -10).
  auto smooth_quad = parse_svg_path_data("M 0 0 Q 10 10 20 0 T 40 0");
  ASSERT_EQ(smooth_quad[0].points.size(), 17u);
  expect_near_point(smooth_quad[0].points[12], 30, -5, "T midpoint");  // B(1/2) of (20,0),(30,-10),(40,0)

  // S after C reflects the second control point; S without C uses the current point.
  auto smooth_cubic = parse_svg_path_data("M 0 0 C 0 10 10 10 10 0 S 20 -10 20 0");
  ASSERT_EQ(smooth_cubic[0].points.size(), 17u);
  expect_near_point(smooth_cubic[0].points[12], 15, -7.5, "S midpoint");
  auto lone_s = parse_svg_path_data("M 0 0 S 10 10 10 0");
  expect_near_point(lone_s[0].points[4], 5, 3.75, "S without C");

  // An intervening L clears the remembered control point.
  auto cleared = parse_svg_path_data("M 0 0 Q 10 10 20 0 L 20 0 T 40 0");
  ASSERT_EQ(cleared[0].points.size(), 18u);
  expect_near_point(cleared[0].points[13], 25, 0, "T after L uses the current point");
}

TEST(SvgPathData, ArcsGiveSixteenPoints) {
  auto arc = parse_svg_path_data("M 0 0 A 10 10 0 0 1 20 0");
  ASSERT_EQ(arc[0].points.size(), 17u);
  expect_near_point(arc[0].points[8], 10, -10, "sweep 1 middle");
  expect_near_point(arc[0].points[16], 20, 0, "end");

  auto other_side = parse_svg_path_data("M 0 0 A 10 10 0 0 0 20 0");
  expect_near_point(other_side[0].points[8], 10, 10, "sweep 0 middle");

  // Radii too small for the chord are scaled up: a half circle of radius 5.
  auto scaled = parse_svg_path_data("M 0 0 A 1 1 0 0 1 10 0");
  ASSERT_EQ(scaled[0].points.size(), 17u);
  for (const auto& [x, y] : scaled[0].points) EXPECT_NEAR(std::hypot(x - 5, y), 5, 1e-9);
  expect_near_point(scaled[0].points[8], 5, -5, "half circle top");

  // A zero radius gives a straight segment; an arc to its own start point adds nothing.
  EXPECT_EQ(parse_svg_path_data("M 0 0 A 0 10 0 0 1 20 0")[0].points, (Points{{0, 0}, {20, 0}}));
  EXPECT_EQ(parse_svg_path_data("M 5 5 A 10 10 0 0 1 5 5")[0].points, (Points{{5, 5}}));
  // A large arc goes the long way round: its middle lies on the far side of the circle,
  // radius plus centre distance away from the chord's midpoint (5, 5).
  auto large = parse_svg_path_data("M 0 0 A 10 10 0 1 1 10 10");
  expect_near_point(large[0].points[16], 10, 10, "large arc end");
  const auto [mx, my] = large[0].points[8];
  EXPECT_NEAR(std::hypot(mx - 5, my - 5), 10 + std::sqrt(50.0), 1e-9);
  const auto [sx, sy] = parse_svg_path_data("M 0 0 A 10 10 0 0 1 10 10")[0].points[8];
  EXPECT_NEAR(std::hypot(sx - 5, sy - 5), 10 - std::sqrt(50.0), 1e-9);

  // Flags are single digits: "01" and "1120" are two flags and then the next number, as
  // compact path data (icon sets) writes them.
  const auto compact = parse_svg_path_data("M0 0a10 10 0 0120 0");
  const auto spaced = parse_svg_path_data("M0 0a10 10 0 0 1 20 0");
  EXPECT_EQ(compact[0].points, spaced[0].points);
  EXPECT_EQ(parse_svg_path_data("M0 0A10,10,0,1120,0")[0].points, parse_svg_path_data("M0 0A10 10 0 1 1 20 0")[0].points);
  // A huge radius over a short chord is an almost straight line, never the far side.
  const auto flat = parse_svg_path_data("M18 8a125706.698 125706.698 0 01-6.0349-3.3943");
  ASSERT_EQ(flat.size(), 1u);
  for (const auto& [x, y] : flat[0].points) {
    EXPECT_TRUE(x > 11.9 && x < 18.1 && y > 4.5 && y < 8.1) << x << " " << y;
  }
}

TEST(SvgPathData, Tokenizer) {
  std::string_view cursor = " ,M-1.5e+2.5e-1 -1e x-. \xC3\xA9";
  std::vector<std::string> seen;
  for (;;) {
    PathToken t = next_path_token(cursor);
    if (t.kind == PathToken::Kind::End) break;
    if (t.kind == PathToken::Kind::Command) seen.push_back(std::string("C:") + t.command);
    if (t.kind == PathToken::Kind::Number) seen.push_back("N:" + std::to_string(t.number));
    if (t.kind == PathToken::Kind::Invalid) seen.push_back("I:" + std::string(t.text));
  }
  const std::vector<std::string> expected = {"C:M", "N:-150.000000", "N:0.050000", "N:-1.000000", "C:e",
                                             "C:x", "I:-",           "I:.",        "I:\xC3\xA9"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(cursor.empty());
  // Vertical tab is not a separator.
  std::string_view vt = "\v1";
  EXPECT_EQ(next_path_token(vt).kind, PathToken::Kind::Invalid);
}

}  // namespace
}  // namespace lq
