// The LaTeX group reader against read_brace_group: every brace of long texts of braces,
// escapes and letters gives the same group (or none), and groups that never close are found
// without reading the text again for each.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "latex/latex.hpp"

namespace lq {
namespace {

TEST(LatexGroupReader, ReadsEveryGroupAsTheDirectReader) {
  std::mt19937 random(20261229);
  const std::string alphabet = "{{}}\\\\ab";
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t size = 4097 + random() % 6000;
    for (std::size_t i = 0; i < size; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    LatexGroupReader groups(text);
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      const auto direct = read_brace_group(text, pos);
      // Positions a backslash escapes are where no reader stops; they are read directly.
      const auto read = groups.read(pos);
      ASSERT_EQ(direct.has_value(), read.has_value()) << "round " << round << " at " << pos;
      if (direct) {
        EXPECT_EQ(direct->second, read->second);
        EXPECT_EQ(direct->first.data(), read->first.data());
      }
    }
  }
}

TEST(LatexGroupReader, ShortAndUnclosedTexts) {
  struct Case {
    std::string text;
    std::size_t pos;
    bool found;
    std::size_t after;
  };
  const std::string many_open(10000, '{');
  const Case cases[] = {
      {"{a}", 0, true, 3},
      {"{a", 0, false, 0},
      {"a{b}", 0, false, 0},
      {"{\\}}", 0, true, 4},
      {many_open, 0, false, 0},
      {many_open, 9999, false, 0},
      {many_open + "}", 9999, true, 10001},
      {std::string(5000, 'x') + "{x}" + std::string(5000, '{'), 5000, true, 5003},
  };
  for (const Case& c : cases) {
    LatexGroupReader groups(c.text);
    const auto read = groups.read(c.pos);
    ASSERT_EQ(read.has_value(), c.found) << c.text.substr(0, 20) << " at " << c.pos;
    if (c.found) {
      EXPECT_EQ(read->second, c.after);
    }
  }
}

}  // namespace
}  // namespace lq
