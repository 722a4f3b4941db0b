// The coordinate texts shared by the XML map readers: the token splitter's separators and the
// number syntax with its two messages.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "geospatial/map_xml.hpp"

namespace lq {
namespace {

TEST(MapXmlText, TokensSplitAtUnicodeWhiteSpaceAndCommas) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(geo::split_coordinate_tokens("45.256 -71.92"), (V{"45.256", "-71.92"}));
  EXPECT_EQ(geo::split_coordinate_tokens(",,45.256, -71.92,\n"), (V{"45.256", "-71.92"}));
  // No-break space, em space and line separator separate; an ill-formed byte is part of a token.
  EXPECT_EQ(geo::split_coordinate_tokens("1\xC2\xA0"
                                         "2\xE2\x80\x83"
                                         "3\xE2\x80\xA8\xFF"
                                         "4"),
            (V{"1", "2", "3",
               "\xFF"
               "4"}));
  EXPECT_TRUE(geo::split_coordinate_tokens(" , \t").empty());
}

TEST(MapXmlText, NumberSyntaxAndMessages) {
  struct Case {
    std::string_view text;
    double value;
    std::string_view message;  // empty: accepted
  };
  const Case cases[] = {
      {"5.", 5, ""},     {".5", 0.5, ""},    {"-1e-3", -0.001, ""}, {"+2E+2", 200, ""},    {".", 0, "N"},
      {"", 0, "N"},      {" 1", 0, "N"},     {"1 ", 0, "N"},        {"0x10", 0, "N"},      {"1e", 0, "N"},
      {"1_000", 0, "N"}, {"--1", 0, "N"},    {"nan", 0, "F"},       {"-Infinity", 0, "F"}, {"INF", 0, "F"},
      {"1e400", 0, "F"}, {"-1e400", 0, "F"}, {"1e-400", 0, ""},
  };
  for (const Case& c : cases) {
    const Result<double> r = geo::parse_map_number(c.text, "N", "F");
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_DOUBLE_EQ(*r, c.value) << c.text;
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error().kind, ErrorKind::InvalidInput);
      EXPECT_EQ(r.error().message, c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace lq
