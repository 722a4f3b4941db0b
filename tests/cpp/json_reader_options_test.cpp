// The JSON reader's opt-in checks: refused repeated names at the depths asked for, the
// value budget, and the default rule left unchanged without them.
#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.hpp"

namespace lq {
namespace {

TEST(JsonReaderOptions, RefusedDuplicatesOnlyWhereAsked) {
  JsonParseOptions options;
  options.refused_duplicates = {"x"};
  options.duplicate_check_depth = 2;
  const JsonParseResult refused = parse_json("{\"a\": {\"x\": 1, \"x\": 2}}", options);
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.error, "duplicate field `x` at line 1 column 19");
  EXPECT_FALSE(refused.over_budget);
  // Deeper than the depth asked for, and names not listed, keep the last occurrence.
  const JsonParseResult deep = parse_json("{\"a\": {\"b\": {\"x\": 1, \"x\": 2}}, \"y\": 1, \"y\": 2}", options);
  ASSERT_TRUE(deep.value) << deep.error;
  EXPECT_EQ(deep.value->member("y")->unsigned_number, 2u);
  // Without options the default rule holds everywhere.
  const JsonParseResult plain = parse_json("{\"x\": 1, \"x\": 2}");
  ASSERT_TRUE(plain.value);
  EXPECT_EQ(plain.value->member("x")->unsigned_number, 2u);
}

TEST(JsonReaderOptions, ValueBudget) {
  JsonParseOptions options;
  options.max_values = 4;
  EXPECT_TRUE(parse_json("[1, 2, 3]", options).value);
  const JsonParseResult over = parse_json("[1, 2, [3]]", options);
  EXPECT_FALSE(over.value);
  EXPECT_TRUE(over.over_budget);
  EXPECT_EQ(over.error, "value count exceeds 4 at line 1 column 9");
}

}  // namespace
}  // namespace lq
