#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "svg/reader/path_data.hpp"
#include "svg/reader/svg_pictures.hpp"
#include "svg/reader/text_on_path.hpp"

namespace lq {
namespace {

constexpr std::array<double, 6> kIdentityMatrix = {1, 0, 0, 1, 0, 0};

TEST(SvgTextOnPath, WalkMeasuresPiecesAndSkipsTheGapsBetweenSubpaths) {
  // Two subpaths: 10 across, then (after a jump that is not measured) 5 down.
  const PathWalk walk(parse_svg_path_data("M 0 0 H 10 M 100 100 v 5 M 7 7"), kIdentityMatrix);
  EXPECT_DOUBLE_EQ(walk.length(), 15);
  struct Case {
    double s, x, y, angle;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0},
      {4, 4, 0, 0},
      {10, 100, 100, std::numbers::pi / 2},  // the start of the second piece
      {12, 100, 102, std::numbers::pi / 2},
      // Beyond either end: on the line of the end piece.
      {-3, -3, 0, 0},
      {20, 100, 110, std::numbers::pi / 2},
  };
  for (const Case& c : cases) {
    const auto [x, y] = walk.point_at(c.s);
    EXPECT_DOUBLE_EQ(x, c.x) << c.s;
    EXPECT_DOUBLE_EQ(y, c.y) << c.s;
    EXPECT_DOUBLE_EQ(walk.angle_at(c.s), c.angle) << c.s;
  }
}

TEST(SvgTextOnPath, WalkIsMappedToThePage) {
  const PathWalk walk(parse_svg_path_data("M 0 0 H 10"), {0, 2, -2, 0, 5, 5});  // rotate(90) scale(2), shifted
  EXPECT_DOUBLE_EQ(walk.length(), 20);
  const auto [x, y] = walk.point_at(20);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 25);
}

TEST(SvgTextOnPath, NoPiecesNoWords) {
  const std::vector<std::string> empty_paths = {"", "M 5 5", "M 5 5 L 5 5 Z", "M 0 0 L 1e309 0"};
  for (const std::string& d : empty_paths) {
    const PathWalk walk(parse_svg_path_data(d), kIdentityMatrix);
    EXPECT_TRUE(walk.empty()) << d;
    EXPECT_TRUE(place_words_on_path("a b", walk, 0, 0, [](std::size_t) { return 10.0; }).empty()) << d;
  }
}

TEST(SvgTextOnPath, WordsKeepTheirBytesAndMeasuredPlaces) {
  const PathWalk walk(parse_svg_path_data("M 0 0 H 1000"), kIdentityMatrix);
  // "A" is 0.667 em, a space 0.278 em; from byte 4 on the size is 20.
  const std::string text = "AA  A \xC3\x89";  // two spaces kept under preserved white space; then É
  const auto size_at = [](std::size_t byte) { return byte >= 4 ? 20.0 : 10.0; };
  const std::vector<PathWord> words = place_words_on_path(text, walk, 100, 0, size_at);
  ASSERT_EQ(words.size(), 3U);
  EXPECT_EQ(words[0].start, 0U);
  EXPECT_EQ(words[0].size, 2U);
  EXPECT_NEAR(words[0].x, 100, 1e-9);
  EXPECT_NEAR(words[0].advance, 13.34, 1e-9);
  EXPECT_EQ(words[1].start, 4U);
  EXPECT_NEAR(words[1].x, 100 + 13.34 + 2 * 2.78, 1e-9);
  EXPECT_NEAR(words[1].advance, 13.34, 1e-9);
  EXPECT_EQ(words[2].start, 6U);
  EXPECT_EQ(words[2].size, 2U);  // one character of two bytes
  EXPECT_GT(words[2].advance, 0);
  // The anchor end moves the whole text back by its width: the last word ends at the offset.
  const std::vector<PathWord> ended = place_words_on_path(text, walk, 100, 1, size_at);
  ASSERT_EQ(ended.size(), 3U);
  EXPECT_NEAR(ended[2].x + ended[2].advance, 100, 1e-9);
}

TEST(SvgTextOnPath, AWordLeansAlongTheChordItCovers) {
  // A right angle: a word across the corner leans 45 degrees down.
  const PathWalk walk(parse_svg_path_data("M 0 0 H 10 V 10"), kIdentityMatrix);
  const auto size_at = [](std::size_t) { return 10.0; };  // "AAA" is 20.01 wide
  const std::vector<PathWord> words = place_words_on_path("AAA", walk, 0, 0, size_at);
  ASSERT_EQ(words.size(), 1U);
  EXPECT_NEAR(words[0].angle, std::atan2(10.01, 10), 1e-9);
}

TEST(SvgPictures, OnlyReadableEmbeddedPngAndJpegPictures) {
  // A PNG of one red pixel.
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";
  struct Case {
    std::string href;
    bool drawn;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"data:image/png;base64," + png, true, "data:image/png;base64," + png},
      {"  data:Image/PNG;charset=x;BASE64,\n" + png.substr(0, 10) + " \n" + png.substr(10) + "  ", true,
       "data:image/png;base64," + png},
      {"data:image/png;base64,", false, ""},
      {"data:image/png;base64,AAAA", false, ""},
      {"data:image/png," + png, false, ""},
      {"data:image/jpeg;base64," + png, false, ""},  // a PNG is no JPEG
      {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", false, ""},
      {"data:image/png;base64,iVBO=", false, ""},
      {"images/p.png", false, ""},
      {"#p", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<SvgPicture> picture = read_svg_picture(c.href, 1u << 24);
    ASSERT_EQ(picture.has_value(), c.drawn) << c.href;
    if (!picture) continue;
    EXPECT_EQ(picture->href, c.written);
    EXPECT_EQ(picture->width, 1U);
    EXPECT_EQ(picture->height, 1U);
  }
}

}  // namespace
}  // namespace lq
