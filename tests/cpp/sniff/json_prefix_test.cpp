// The check that a head reads as the beginning of a JSON document.
#include "sniff/json_prefix.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lq {
namespace {

struct PrefixCase {
  std::string text;
  bool expected;
};

TEST(JsonPrefix, AcceptsDocumentsAndTheirCutHeads) {
  const PrefixCase cases[] = {
      {"{}", true},
      {"[]", true},
      {" \n\t{\"a\": [1, -2.5e+3, true, false, null, \"x\\u00e9\\n\"]}\n", true},
      {"\xEF\xBB\xBF[1]", true},
      {"[{\"a\": {\"b\": [[]]}}]", true},
      // cut anywhere: between tokens, inside a string, an escape, a number, a literal
      {"{", true},
      {"{\"name\": \"a value cut", true},
      {"{\"name\": \"\\u00", true},
      {"{\"name\": \"\\", true},
      {"[1.", true},
      {"[1e", true},
      {"[-", true},
      {"[tr", true},
      {"{\"a\":", true},
      // JSON lines: further documents may follow
      {"{\"id\": 1}\n{\"id\": 2}\n[3]", true},
  };
  for (const PrefixCase& c : cases) EXPECT_EQ(is_json_text_prefix(c.text), c.expected) << c.text;
}

TEST(JsonPrefix, RefusesWhatOnlyOpensLikeJson) {
  const PrefixCase cases[] = {
      {"", false},
      {"   ", false},
      {"\"just a string\"", false},
      {"42", false},
      {"[Section]\nkey=value\n", false},
      {"[Desktop Entry]\nName=x\n", false},
      {"{ echo hi; }", false},
      {"{a: 1}", false},
      {"{'a': 1}", false},
      {"[1,]", false},
      {"[1 2]", false},
      {"{\"a\" 1}", false},
      {"{\"a\": 1,}", false},
      {"[01]", false},
      {"[1.e5]", false},
      {"[12abc]", false},
      {"[truth]", false},
      {"[nul]", false},
      {"[\"tab\tinside\"]", false},
      {"[\"bad \\q escape\"]", false},
      {"[\"\\u12G4\"]", false},
      {"[1]]", false},
      {"{]", false},
      {"[}", false},
      {"{\"a\": 1} trailing words", false},
      {"[1]\n42", false},
  };
  for (const PrefixCase& c : cases) EXPECT_EQ(is_json_text_prefix(c.text), c.expected) << c.text;
}

TEST(JsonPrefix, DeepNestingIsFollowedWithoutLimitOnTheStack) {
  // Deeper than the tracked brackets: still accepted, and the checker stays within its
  // fixed stack.
  EXPECT_TRUE(is_json_text_prefix(std::string(4000, '[')));
  EXPECT_TRUE(is_json_text_prefix(std::string(300, '[') + std::string(300, ']')));
  EXPECT_FALSE(is_json_text_prefix(std::string(10, '[') + "x"));
}

TEST(JsonTopLevelKeys, NamesTheRootMembersOnly) {
  using Keys = std::vector<std::string_view>;
  EXPECT_EQ(json_top_level_keys(R"({"b":{"x":1,"y":[{"z":2}]},"a":"s,\":t","c":[1,{"d":3}]})"), (Keys{"b", "a", "c"}));
  EXPECT_EQ(json_top_level_keys("\xEF\xBB\xBF \n{ \"k\" : 1 }"), (Keys{"k"}));
  // A cut document gives the members met before the cut.
  EXPECT_EQ(json_top_level_keys(R"({"a":1,"b":{"c":"unterminated)"), (Keys{"a", "b"}));
  EXPECT_EQ(json_top_level_keys(R"({"a":1,"b)"), (Keys{"a"}));
  EXPECT_EQ(json_top_level_keys(R"(["a",{"b":1}])"), Keys{});
  EXPECT_EQ(json_top_level_keys(R"({"a":1} {"b":2})"), (Keys{"a"}));
  EXPECT_EQ(json_top_level_keys(R"({"a":1,"b":2,"c":3})", 2), (Keys{"a", "b"}));
  EXPECT_EQ(json_top_level_keys("{\"a\\"), Keys{});
}

}  // namespace
}  // namespace lq
