#include "core/writer/svg_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lq {
namespace {

constexpr const char* kFFFD = "\xEF\xBF\xBD";

struct EscapeCase {
  std::string input;
  bool attribute;
  std::string expected;
};

TEST(SvgEscape, Table) {
  const std::string fffd = kFFFD;
  const EscapeCase cases[] = {
      {"", false, ""},
      {"plain text 123", true, "plain text 123"},
      {"a&b<c>d", false, "a&amp;b&lt;c&gt;d"},
      {"a&b<c>d", true, "a&amp;b&lt;c&gt;d"},
      // Quotes and the three white-space controls change only in attribute mode.
      {"\"'\t\n\r", false, "\"'\t\n\r"},
      {"\"'\t\n\r", true, "&quot;&apos;&#9;&#10;&#13;"},
      // Other C0 controls are removed in both modes; DEL and non-ASCII stay.
      {std::string("x\x01y\x1fz\0w", 8), false, "xyzw"},
      {std::string("x\x01y\x0bz", 5), true, "xyz"},
      {"\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a" + fffd + "b", false, "a" + fffd + "b"},
      // XML forbids U+FFFE and U+FFFF: dropped like the controls.
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF",
       false, "ab"},
      // Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart.
      {"\x80", false, fffd},
      {"a\xC3", false, "a" + fffd},
      {"\xC0\xAF", true, fffd + fffd},                         // overlong
      {"\xED\xA0\x80", false, fffd + fffd + fffd},             // encoded surrogate
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xE2\x82<", false, fffd + "&lt;"},                     // truncated, then markup
      {"\xF0\x9F\x98", false, fffd},                           // truncated at the end
      {"\xFF&\xFE", true, fffd + "&amp;" + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_xml_text(c.input, c.attribute), c.expected) << c.input << " attribute=" << c.attribute;
    std::string buffered;
    StringTarget target(buffered);
    OutBuffer out(target, 16);
    put_xml_escaped(out, c.input, c.attribute);
    ASSERT_TRUE(out.flush().ok());
    EXPECT_EQ(buffered, c.expected) << c.input;
  }
}

TEST(SvgEscape, LongTextCrossesBufferBoundaries) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    input += "ab<\xC3\xA9\x01";
    expected += "ab&lt;\xC3\xA9";
  }
  std::string buffered;
  StringTarget target(buffered);
  OutBuffer out(target, 64);
  put_xml_escaped(out, input, false);
  ASSERT_TRUE(out.flush().ok());
  EXPECT_EQ(buffered, expected);
}

// Plain runs are skipped in blocks, with a short tail and short texts taken apart: a byte
// that needs escaping (or a border byte that does not) is found at every position of texts
// of every length up to three blocks, in text and in attributes.
TEST(SvgEscape, SpecialByteAtEveryPosition) {
  const std::string fffd = kFFFD;
  struct Special {
    std::string byte;
    std::string text;       // escaped in text content
    std::string attribute;  // escaped in an attribute value
  };
  const Special specials[] = {
      {"&", "&amp;", "&amp;"},  {"<", "&lt;", "&lt;"},
      {">", "&gt;", "&gt;"},    {"\"", "\"", "&quot;"},
      {"'", "'", "&apos;"},     {"\n", "\n", "&#10;"},
      {"\x01", "", ""},         {"\x1F", "", ""},
      {"\xFF", fffd, fffd},     {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
      {"\x7F", "\x7F", "\x7F"}, {" ", " ", " "},
      {"\t", "\t", "&#9;"},     {"\r", "\r", "&#13;"},
  };
  for (const Special& special : specials) {
    for (std::size_t length = 1; length <= 48; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        const std::string before(at, 'a'), after(length - 1 - at, 'b');
        const std::string input = before + special.byte + after;
        EXPECT_EQ(escape_xml_text(input, false), before + special.text + after) << length << " " << at;
        EXPECT_EQ(escape_xml_text(input, true), before + special.attribute + after) << length << " " << at;
      }
    }
  }
}

TEST(SvgEscape, ScalarValueCount) {
  EXPECT_EQ(count_scalar_values(""), 0u);
  EXPECT_EQ(count_scalar_values("abc"), 3u);
  EXPECT_EQ(count_scalar_values("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(count_scalar_values("\xF0\x9F\x98\x80"), 1u);
  // An ill-formed subpart counts as the one replacement character it becomes.
  EXPECT_EQ(count_scalar_values("\xE2\x82x"), 2u);
  EXPECT_EQ(count_scalar_values("\xED\xA0\x80"), 3u);
}

}  // namespace
}  // namespace lq
