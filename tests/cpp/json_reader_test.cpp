// The JSON reader: values and their kinds, member order and repeated names, and the
// refusals with their positions.
#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.hpp"

namespace lq {
namespace {

// One document covers each number kind, the literals, string escapes and white space around the
// root, including a final CRLF.
TEST(JsonReader, ValuesAndKinds) {
  const JsonParseResult r =
      parse_json(" {\"b\":[1,-2,2.5,18446744073709551616,-9223372036854775809,true,null],\"a\":\"x\\u00e9\\ud83d\\ude00\\n\"}\r\n");
  ASSERT_TRUE(r.value) << r.error;
  const JsonValue& root = *r.value;
  ASSERT_TRUE(root.is_object());
  ASSERT_EQ(root.members.size(), 2u);
  EXPECT_EQ(root.members[0].name, "a");  // ascending by name, not text order
  EXPECT_EQ(root.member("a")->string, "x\xC3\xA9\xF0\x9F\x98\x80\n");
  const JsonValue* b = root.member("b");
  ASSERT_TRUE(b && b->is_array());
  ASSERT_EQ(b->elements.size(), 7u);
  EXPECT_EQ(b->elements[0].number_kind, JsonValue::NumberKind::Unsigned);
  EXPECT_EQ(b->elements[0].unsigned_number, 1u);
  EXPECT_EQ(b->elements[1].number_kind, JsonValue::NumberKind::Signed);
  EXPECT_EQ(b->elements[1].signed_number, -2);
  EXPECT_EQ(b->elements[2].number_kind, JsonValue::NumberKind::Float);
  EXPECT_DOUBLE_EQ(b->elements[2].float_number, 2.5);
  // 18446744073709551616 is 2^64, one more than the unsigned maximum; the next element is one
  // below the signed minimum, -2^63. Both fall back to Float instead of being refused, at the cost
  // of exact digits.
  EXPECT_EQ(b->elements[3].number_kind, JsonValue::NumberKind::Float);  // beyond 64 bits
  EXPECT_EQ(b->elements[4].number_kind, JsonValue::NumberKind::Float);
  EXPECT_TRUE(b->elements[5].is_boolean() && b->elements[5].boolean);
  EXPECT_TRUE(b->elements[6].is_null());
  // An absent name gives a null pointer, so callers have to test the result before using it.
  EXPECT_EQ(root.member("c"), nullptr);
}

TEST(JsonReader, RepeatedNameKeepsLastValue) {
  const JsonParseResult r = parse_json(R"({"k":1,"j":0,"k":2})");
  ASSERT_TRUE(r.value);
  // The text has three fields, but the repeated `k` takes a single place in the members.
  ASSERT_EQ(r.value->members.size(), 2u);
  EXPECT_EQ(r.value->member("k")->unsigned_number, 2u);
}

// The two ends of the double range differ: 1e-400 is too small for any double and rounds to zero,
// while 1e400 is too large and makes the whole parse fail.
TEST(JsonReader, TinyFloatBecomesZeroHugeFails) {
  const JsonParseResult tiny = parse_json("1e-400");
  ASSERT_TRUE(tiny.value);
  EXPECT_EQ(tiny.value->float_number, 0.0);
  const JsonParseResult huge = parse_json("[1e400]");
  EXPECT_FALSE(huge.value);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
  // position in the message open.
  EXPECT_EQ(huge.error.rfind("number out of range", 0), 0u) << huge.error;
}

// Pins the limit from both sides: 127 nested arrays parse, 128 are refused.
TEST(JsonReader, NestingLimit) {
  EXPECT_TRUE(parse_json(std::string(127, '[') + std::string(127, ']')).value);
  const JsonParseResult deep = parse_json(std::string(128, '[') + std::string(128, ']'));
  EXPECT_FALSE(deep.value);
  EXPECT_EQ(deep.error.rfind("recursion limit exceeded", 0), 0u) << deep.error;
}

TEST(JsonReader, Refusals) {
  struct Bad {
    std::string text;
    std::string error;
  };
  const Bad cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\n\"a\" 1}", "expected `:` at line 2 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 2"},
      {"[\"ab\\uDFAA\"]", "lone trailing surrogate in hex escape at line 1 column 5"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
  };
  for (const Bad& c : cases) {
    const JsonParseResult r = parse_json(c.text);
    EXPECT_FALSE(r.value) << c.text;
    // The whole message is compared, so a change of wording or position in the reader has to be
    // made here too.
    EXPECT_EQ(r.error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace lq
