// The shared text and number helpers, case tables per helper.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/text_helpers.hpp"

namespace lq {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(TextHelpersNumbers, SplitNumberList) {
  // Some literals are split in two because a hex escape takes every hex digit after it: "\xA0"
  // followed directly by 5 would read as one escape. A comma is no separator, so "1,2 3" gives
  // "1,2" and "3", and runs of white space give no empty pieces.
  const std::pair<std::string_view, Pieces> cases[] = {
      {"  1 2\t3\n", {"1", "2", "3"}},
      {"1,2 3", {"1,2", "3"}},
      {"", {}},
      {" \t\r\n ", {}},
      {"4\xC2\xA0" "5\xE3\x80\x80" "6\xE2\x80\xAF" "7", {"4", "5", "6", "7"}},  // U+00A0, U+3000, U+202F
      {"8\xE2\x80\x8B" "9", {"8\xE2\x80\x8B" "9"}},                             // U+200B is not white space
      {"a\xFF b", {"a\xFF", "b"}},
      {"\x0B" "1\x0C" "2", {"1", "2"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_number_list(text), expected) << testing::PrintToString(text);
}

TEST(TextHelpersNumbers, ParseCadNumber) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  // A lone point counts as zero and keeps its sign, and an exponent after it is accepted, while a
  // lone sign, an exponent without digits, a comma and a hexadecimal prefix give no value. White
  // space is dropped around the number but not after its sign.
  const Case cases[] = {
      {" 1.5 ", 1.5}, {"-.5", -0.5},   {"+.5", 0.5},    {".", 0.0},        {"-.", -0.0},
      {"+.", 0.0},    {".e3", 0.0},    {"1e5", 100000}, {"\xE3\x80\x80" "2\xC2\xA0", 2.0},
      {"1.", 1.0},    {"-1.25E-2", -0.0125},
      {"1,5", {}},    {"abc", {}},     {"", {}},        {"   ", {}},       {"..5", {}},
      {"-", {}},      {"0x10", {}},    {"1e", {}},      {"- .5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const auto v = parse_cad_number(c.text);
    // This stops the test at the first disagreement, so c.value is known to hold a number when the
    // block below dereferences it.
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_EQ(*v, *c.value);
      // -0.0 == 0.0 is true, so only the sign bit tells the "-." case from the "." case.
      EXPECT_EQ(std::signbit(*v), std::signbit(*c.value));
    }
  }
  EXPECT_TRUE(std::isinf(*parse_cad_number("-Infinity")));
  // NaN is unequal to itself, so it cannot stand in the table, which compares with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*parse_cad_number("nan")));
}

TEST(TextHelpersNumbers, ParseOwnedTexts) {
  // Unlike parse_cad_number, this parser refuses surrounding blanks. One leading plus and leading
  // zeros are accepted, a minus is refused even before zero, and 2^64 gives no value instead of
  // wrapping to 0.
  const std::pair<std::string, std::optional<std::uint64_t>> u64_cases[] = {
      {"+42", 42},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", {}},
      {"-0", {}},
      {" 42", {}},
      {"42 ", {}},
      {"", {}},
      {"+", {}},
      {"++1", {}},
      {"1e3", {}},
  };
  for (const auto& [text, value] : u64_cases) EXPECT_EQ(parse_u64_text(text), value) << text;

  EXPECT_EQ(parse_f64_text("1e3"), 1000.0);
  EXPECT_EQ(parse_f64_text("-2.5"), -2.5);
  EXPECT_EQ(parse_f64_text(" 1"), std::nullopt);
  EXPECT_EQ(parse_f64_text("."), std::nullopt);
  // Overflow still gives a value, infinity, whereas a malformed text gives nullopt.
  EXPECT_EQ(parse_f64_text("1e400"), std::numeric_limits<double>::infinity());

  for (const char* t : {"true", "1"}) EXPECT_TRUE(parse_bool_text(t)) << t;
  // A false result does not tell "false" from a malformed text: whatever is not exactly "true" or
  // "1" ends up here, other letter cases and padded forms included.
  for (const char* t : {"True", "TRUE", "yes", "0", "false", "", " 1", "1 "}) EXPECT_FALSE(parse_bool_text(t)) << t;
}

TEST(TextHelpersNumbers, FormatOoxmlNumber) {
  // Values are rounded to four decimals and then lose trailing zeros. 1.03125 lies exactly between
  // 1.0312 and 1.0313, so the even last digit 2 wins. A negative value that rounds to zero keeps
  // its minus, as -0.00004 does.
  const std::pair<double, std::string_view> cases[] = {
      {12.5, "12.5"},
      {3, "3"},
      {0.123456, "0.1235"},
      {100, "100"},
      {0, "0"},
      {-0.0, "-0"},
      {-0.00004, "-0"},
      {-0.00001, "-0"},
      {1.00005, "1.0001"},  // stored slightly above its decimal form
      {2.00005, "2"},       // slightly below
      {12.34565, "12.3456"},
      {1.03125, "1.0312"},  // exact binary ties go to the even digit
      {1.09375, "1.0938"},
      {-7.25, "-7.25"},
      {1e20, "100000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_ooxml_number(value), text) << value;
  // The largest double is about 1.8e308, so its text is 309 integral digits with no exponent,
  // point or decimals.
  EXPECT_EQ(format_ooxml_number(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(TextHelpersImages, MimeFromExtension) {
  // PNG is also the fallback, so that answer does not show that an extension was recognised. A
  // trailing slash or "/." is passed over, which leaves "a.jpg" as the name, but ".." counts as a
  // name without extension, and so does one whose only dot comes first, as in ".png".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"media/image1.JPG", "image/jpeg"}, {"a.jpeg", "image/jpeg"},      {"media/image1", "image/png"},
      {"media/.png", "image/png"},        {"a.tar.gif", "image/gif"},    {"x/pic.SVG", "image/svg+xml"},
      {"p.webp", "image/webp"},           {"photo.bmp", "image/png"},    {"dir.jpg/", "image/jpeg"},
      {"a.jpg/.", "image/jpeg"},          {"a.jpg/..", "image/png"},     {"", "image/png"},
      {"a.", "image/png"},                {"a.gif\xFF", "image/png"},    {"a\\b.gif", "image/gif"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(image_mime_from_extension(path), mime) << path;
}

TEST(TextHelpersImages, SniffImageMime) {
  using B = std::vector<std::uint8_t>;
  // A signature must be complete: seven of the eight PNG bytes give nothing. RIFF alone does not
  // decide either, since the WAVE case starts the same way; the form name at offset 8 must be
  // WEBP, which takes twelve bytes.
  const std::pair<B, std::optional<std::string_view>> cases[] = {
      {{0xFF, 0xD8, 0xFF}, "image/jpeg"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, "image/jpeg"},
      {{1, 0, 0}, std::nullopt},
      {{'G', 'I', 'F'}, std::nullopt},
      {{0xFF, 0xD8}, std::nullopt},
      {{}, std::nullopt},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "image/png"},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, std::nullopt},
      {{'G', 'I', 'F', '8', '9', 'a'}, "image/gif"},
      {{'G', 'I', 'F', '8', '7', 'a', 1}, "image/gif"},
      {{'G', 'I', 'F', '8', '8', 'a'}, std::nullopt},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, "image/webp"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B'}, std::nullopt},
      {{0x01, 0x00, 0x00, 0x00}, "image/x-emf"},
      {{0x01, 0x00, 0x00, 0x01}, std::nullopt},
      {{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, "image/x-wmf"},
  };
  for (const auto& [bytes, mime] : cases) EXPECT_EQ(sniff_image_mime(bytes), mime) << testing::PrintToString(bytes);
}

TEST(TextHelpersLayout, EstimateCharAdvance) {
  // Several entries sit on both sides of a range's edge, such as 0xFF60 with 1.0 and 0xFF61 with
  // 0.5, or 0x1FAFF and 0x1FB00. The comparison is exact, so a result off by the last bit fails.
  const std::pair<char32_t, double> cases[] = {
      {U'\t', 1.5},  {U'\n', 0},     {0x7F, 0},     {0x85, 0},      {0xAD, 0},      {0x0301, 0},
      {0x1AB0, 0},   {0x1DFF, 0},    {0x20D0, 0},   {0xFE20, 0},    {0xFE2F, 0},    {U' ', 0.28},
      {U'!', 0.28},  {U'|', 0.28},   {U'`', 0.28},  {U'I', 0.28},   {U'l', 0.28},   {U'W', 0.82},
      {U'@', 0.82},  {U'%', 0.82},   {U'm', 0.82},  {U'f', 0.38},   {U'{', 0.38},   {U't', 0.38},
      {U'A', 0.64},  {U'Z', 0.64},   {U'5', 0.56},  {U'a', 0.52},   {U'z', 0.52},   {U'~', 0.5},
      {U'"', 0.5},   {U'\\', 0.5},   {0xA0, 0.28},  {0x2000, 0.28}, {0x205F, 0.28}, {0x3000, 0.28},
      {0xFF61, 0.5}, {0xFF9F, 0.5},  {0x4E2D, 1.0}, {0x1100, 1.0},  {0xAC00, 1.0},  {0xFE10, 1.0},
      {0xFE30, 1.0}, {0xFF01, 1.0},  {0xFF60, 1.0}, {0xFFE6, 1.0},  {0x1F600, 1.0}, {0x1FAFF, 1.0},
      {0xE9, 0.58},  {0x2E7F, 0.58}, {0xFFE7, 0.58}, {0x1FB00, 0.58}, {0x10FFFF, 0.58},
  };
  // The cast makes the code point print as a hexadecimal number; streaming a char32_t to a narrow
  // stream is deleted in C++20.
  for (const auto& [c, advance] : cases) EXPECT_EQ(estimate_char_advance(c), advance) << std::hex << std::uint32_t(c);
}

// Digit runs compare by value, so 2 comes before 10. Equal values with different leading zeros put
// the shorter run first, and in "a1b" before "a01" this outweighs the extra letter. Letter case
// decides only between texts that are otherwise equal: "b" precedes "C", yet "A" precedes "a".
TEST(TextHelpersOrder, NaturalOrder) {
  // Each pair: the first sorts strictly before the second.
  const std::pair<std::string_view, std::string_view> before[] = {
      {"page2", "page10"}, {"Page3", "page4"}, {"img1", "img01"}, {"a", "a1"},   {"a9", "a10"},
      {"A", "a"},          {"A1", "a1"},       {"", "a"},         {"x0", "x00"}, {"x00", "x1"},
      {"a1b", "a01"},      {"b", "C"},         {"2", "10"},       {"a2z", "a10a"},
  };
  for (const auto& [a, b] : before) {
    EXPECT_TRUE(natural_order_less(a, b)) << a << " < " << b;
    // The reverse must be false too, as a comparator that answers true both ways breaks the strict
    // weak ordering std::sort requires.
    EXPECT_FALSE(natural_order_less(b, a)) << b << " !< " << a;
  }
  for (std::string_view s : {"", "a", "file10.txt"}) EXPECT_FALSE(natural_order_less(s, s));
}

TEST(TextHelpersOrder, AsciiCaselessAndSpPr) {
  EXPECT_TRUE(ascii_caseless_less("Apple", "banana"));
  EXPECT_TRUE(ascii_caseless_less("ab", "ABC"));
  EXPECT_FALSE(ascii_caseless_less("ABC", "abc"));
  EXPECT_FALSE(ascii_caseless_less("abc", "ABC"));
  // 'Z' (0x5A) is below '_' (0x5F), but it compares as 'z' (0x7A).
  EXPECT_TRUE(ascii_caseless_less("_", "Z"));
  EXPECT_FALSE(ascii_caseless_less("Z", "_"));
  // Bytes above 0x7F must compare as unsigned; as a negative signed char, 0xC3 would sort before
  // 'a'.
  EXPECT_TRUE(ascii_caseless_less("a", "\xC3\xA9"));

  // The name may stand at any depth of the stack, not only at its end, but it must match exactly,
  // without prefix and in this letter case.
  const std::vector<std::string> inside = {"p:sp", "spPr", "a:xfrm"};
  const std::vector<std::string> outside = {"p:sp", "p:spPr", "sppr"};
  EXPECT_TRUE(stack_has_sppr(inside));
  EXPECT_FALSE(stack_has_sppr(outside));
  const std::vector<std::string_view> views = {"spPr"};
  EXPECT_TRUE(stack_has_sppr(views));
  EXPECT_FALSE(stack_has_sppr(std::span<const std::string_view>()));
}

}  // namespace
}  // namespace lq
