// The JSON pieces shared by the report, the preview, the page metadata and the page size
// estimate. The float and string tables hold every case of the report's and the page JSON
// form's former copies.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/json_writer.hpp"

namespace lq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(JsonWriter, FloatTable) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0.0"},
      {-0.0, "-0.0"},
      {1, "1.0"},
      {612, "612.0"},
      {595, "595.0"},
      {841.89, "841.89"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {-12.5, "-12.5"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {123456.789, "123456.789"},
      {1.0 / 3, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {1e15, "1000000000000000.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {-4503599627370497.0, "-4503599627370497.0"},
      {-42.0, "-42.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {1.5e15, "1500000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {-1.5e16, "-1.5e+16"},
      {2.5e20, "2.5e+20"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.25e-7, "1.25e-7"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {5e-324, "5e-324"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {kNaN, "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_json_number(out, c.value);
    EXPECT_EQ(out, std::string("x") + c.text) << c.value;
    char buf[kJsonFloatCapacity];
    EXPECT_EQ(std::string(buf, json_float_chars(buf, c.value)), c.text) << c.value;
  }
}

TEST(JsonWriter, UnsignedIntegers) {
  std::string out;
  append_json_u64(out, 0);
  out += ',';
  append_json_u64(out, std::numeric_limits<std::uint64_t>::max());
  out += ',';
  append_json_u128(out, 7);
  out += ',';
  append_json_u128(out, std::numeric_limits<std::uint64_t>::max());
  out += ',';
  append_json_u128(out, static_cast<unsigned __int128>(1) << 70);
  out += ',';
  append_json_u128(out, ~static_cast<unsigned __int128>(0));
  EXPECT_EQ(out,
            "0,18446744073709551615,7,18446744073709551615,1180591620717411303424,"
            "340282366920938463463374607431768211455");
}

TEST(JsonWriter, StringEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x0b\x1f", 3), "\"\\u0001\\u000b\\u001f\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"/\x7f\xc3\xa9", "\"/\x7f\xc3\xa9\""},
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"w \"1\"", "\"w \\\"1\\\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Plain runs are skipped eight bytes at a time: an escape is found at every position of a
// word, and bytes from 0x80 (which the word test must not mistake) stand as themselves.
TEST(JsonWriter, EscapeAtEveryWordPosition) {
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},      {"\\", "\\\\"},           {"\n", "\\n"},    {std::string(1, '\0'), "\\u0000"},
      {"\x1F", "\\u001f"}, {"\xC3\xA9", "\xC3\xA9"}, {"\x7F", "\x7F"}, {"!", "!"},
  };
  for (const auto& [byte, escaped] : specials) {
    for (std::size_t at = 0; at < 24; ++at) {
      const std::string before(at, 'a'), after(23 - at, '\xA0');
      std::string out;
      append_json_string(out, before + byte + after);
      EXPECT_EQ(out, "\"" + before + escaped + after + "\"") << at;
    }
  }
}

TEST(JsonWriter, StringPiecesSeparatePlainRunsFromEscapes) {
  std::vector<std::pair<std::string, bool>> pieces;
  for_each_json_string_piece(std::string_view("ab\"\x01\ncd\\", 8),
                             [&](std::string_view piece, bool escaped) { pieces.emplace_back(piece, escaped); });
  const std::vector<std::pair<std::string, bool>> want = {{"ab", false}, {"\\\"", true}, {"\\u0001", true},
                                                          {"\\n", true}, {"cd", false},  {"\\\\", true}};
  EXPECT_EQ(pieces, want);
  pieces.clear();
  for_each_json_string_piece("", [&](std::string_view piece, bool escaped) { pieces.emplace_back(piece, escaped); });
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace lq
