// The shared helpers of the summary readers: the JSON value budget, the nesting pre-scan,
// the display-text bounds and the line-level YAML text functions.
#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// A text that does not parse fails the test here, and the caller gets a default value so that the
// empty optional is never dereferenced.
JsonValue parse(const std::string& text) {
  JsonParseResult r = parse_json(text);
  EXPECT_TRUE(r.value.has_value()) << r.error;
  return r.value ? std::move(*r.value) : JsonValue{};
}

std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Starts at depth 0 with a new counter, so one check cannot use up the allowance of the next.
Status budget(const JsonValue& v, const JsonValueBudget& b = kJsonSchemaBudget) {
  std::uint64_t counter = 0;
  return json_value_budget(v, 0, counter, b);
}

TEST(SummaryHelpersBudget, DepthCountAndStringLimits) {
  // The root has depth 0, so 101 nested arrays put the innermost at depth 100, which is still
  // allowed.
  EXPECT_TRUE(budget(parse(nested_arrays(101))).ok());
  const Status deep = budget(parse(nested_arrays(102)));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "JSON Schema nesting exceeds 100 levels");

  std::string many = "[";
  // The array counts as a value too: 299999 zeros plus the array make exactly 300000.
  for (int i = 0; i < 299999; ++i) many += i ? ",0" : "0";
  many += "]";
  EXPECT_TRUE(budget(parse(many)).ok());
  // Swaps the closing bracket for one more element, giving 300001 values. The HAR budget accepts
  // the same document, so the limit belongs to the budget passed in.
  const std::string one_more = many.substr(0, many.size() - 1) + ",0]";
  EXPECT_EQ(budget(parse(one_more)).error().message, "JSON Schema document contains more than 300000 values");
  EXPECT_TRUE(budget(parse(one_more), kHarBudget).ok());

  const std::string exact = "\"" + std::string(2097152, 'x') + "\"";
  EXPECT_TRUE(budget(parse(exact)).ok());
  EXPECT_EQ(budget(parse("\"" + std::string(2097153, 'x') + "\"")).error().message,
            "JSON Schema string exceeds 2097152 bytes");
  // The byte limit applies to string values; a key of the same excessive length passes.
  EXPECT_TRUE(budget(parse("{\"" + std::string(2097153, 'k') + "\": 1}")).ok());
}

TEST(SummaryHelpersBudget, FirstFaultInKeyOrderIsReported) {
  // "a" (too deep) sorts before "b" (too long) whatever the file order.
  const std::string text = "{\"b\": \"" + std::string(2097153, 'x') + "\", \"a\": " + nested_arrays(101) + "}";
  // The object has depth 0, so the 101 arrays under "a" reach depth 101, one too many.
  EXPECT_EQ(budget(parse(text)).error().message, "JSON Schema nesting exceeds 100 levels");
}

TEST(SummaryHelpersBudget, PrescanIgnoresBracketsInStrings) {
  // The pre-scan counts open brackets from 1, so it stops at 101 arrays where the value budget
  // above still accepts 101.
  EXPECT_TRUE(json_nesting_prescan(nested_arrays(100), kOpenApiBudget).ok());
  EXPECT_EQ(json_nesting_prescan(nested_arrays(101), kOpenApiBudget).error().message,
            "OpenAPI nesting exceeds 100 levels");
  // The escaped quote does not end the string, so the bracket after it is text as well and the
  // real depth is 1.
  EXPECT_TRUE(json_nesting_prescan("[\"" + std::string(300, '[') + "\\\"[\"]", kOpenApiBudget).ok());
}

TEST(SummaryHelpersText, TruncationKeepsWholeCharacters) {
  EXPECT_EQ(truncate_text_2mib("abc"), "abc");
  std::string text(2097151, 'a');
  text += "\xC3\xA9";  // é spans bytes 2097151 and 2097152
  text += "z";
  const std::string cut = truncate_text_2mib(text);
  // Keeping half of the two-byte character would leave invalid UTF-8, so it goes entirely. The
  // ellipsis is added after the cut, making the result 2097151 + 3 bytes, slightly over the limit.
  EXPECT_EQ(cut, std::string(2097151, 'a') + "\xE2\x80\xA6");
  EXPECT_EQ(truncate_text_chars("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(truncate_text_chars("abc", 3), "abc");
}

// The dot form needs a name that starts with a letter, "$" or "_" and has no spaces. Other names,
// the empty one included, go in brackets as an escaped string.
TEST(SummaryHelpersText, MemberPaths) {
  EXPECT_EQ(member_path("$", "name"), "$.name");
  EXPECT_EQ(member_path("$", "$ref"), "$.$ref");
  EXPECT_EQ(member_path("$", "_x1"), "$._x1");
  EXPECT_EQ(member_path("$", "1st"), "$[\"1st\"]");
  EXPECT_EQ(member_path("$", "a b"), "$[\"a b\"]");
  EXPECT_EQ(member_path("$", ""), "$[\"\"]");
  EXPECT_EQ(member_path("$", "q\"\n"), "$[\"q\\\"\\n\"]");
}

TEST(SummaryHelpersText, CountFlowItems) {
  // Blank items are not counted, commas inside nested collections are ("[a, [b, c]]" gives 3),
  // braces need key and value pairs, and a plain scalar such as "push" gives 0.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"", 0},
      {"null", 0},
      {"{}", 0},
      {"[]", 0},
      {"  [a, , b, ]  ", 2},
      {"{a, b}", 0},
      {"- item", 1},
      {"~", 0},
      {"push", 0},
      {"{a: 1, b: {c: 2, d: 3}}", 3},
      {"[a, [b, c]]", 3},
      {"[push, pull_request]", 2},
      {"# comment", 0},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(count_flow_items(text), count) << text;
}

TEST(SummaryHelpersText, ScalarTexts) {
  EXPECT_EQ(yaml_scalar_text(" \"main\"   # default branch"), "main");
  EXPECT_EQ(yaml_scalar_text("'a#b'"), "a#b");
  // The comment is cut at a space followed by "#" before the quotes come off, even inside them. In
  // 'a#b' no space precedes the mark, so it stays.
  EXPECT_EQ(yaml_scalar_text("\"x # y\""), "x");
  EXPECT_EQ(unquote_scalar(" \"'v'\" "), "v");
  EXPECT_EQ(unquote_scalar("it's"), "it's");
  // Quote marks are stripped from both ends whether or not they pair up, and this text consists of
  // nothing else.
  EXPECT_EQ(unquote_scalar("\"'\"'"), "");
}

TEST(SummaryHelpersText, RelativeIndentLevels) {
  // Two spaces and four spaces per level give the same levels; a dash line at its key's
  // own indentation is the key's child.
  for (const std::size_t unit : {2u, 4u}) {
    // The object remembers the indentations still open, so the order of the calls matters: the
    // dash line opens level 3 at its key's own column, deeper text then gets 4, and returning to
    // one unit closes them again.
    IndentLevels levels;
    EXPECT_EQ(levels.level(0), 0u);
    EXPECT_EQ(levels.level(unit), 1u);
    EXPECT_EQ(levels.level(2 * unit), 2u);
    EXPECT_EQ(levels.level(2 * unit, true), 3u);
    EXPECT_EQ(levels.level(2 * unit + 2), 4u);
    EXPECT_EQ(levels.level(unit), 1u);
    EXPECT_EQ(levels.level(0), 0u);
  }
}

}  // namespace
}  // namespace lq
