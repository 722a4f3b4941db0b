// Attribute and text helpers: lookup by local name, lenient value decoding, number and
// colour parsing, entity references.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "xml/xml_attr.hpp"

namespace lq::xml {
namespace {

// Builds a tag straight from attribute text, so a row can hold broken attributes and decides
// itself on the leading blank.
XmlTag tag_of(std::string_view attributes) { return XmlTag{"t", attributes, 0}; }

// The part after the last colon is compared, by case, and order in the text decides: w:val comes
// first and wins over the plain val. Broken attributes are passed over. When a value cannot be
// decoded its text is returned undecoded, with invalid bytes replaced, which is why "&amp;"
// survives after the byte FF.
TEST(XmlAttr, LocalLookupTakesTheFirstWellFormedMatch) {
  struct Case {
    std::string_view attributes;
    std::string_view local;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {" w:val=\"1\" val=\"2\"", "val", "1"},
      {" val", "val", std::nullopt},
      {" broken val=\"3\"", "val", "3"},
      {" x=unquoted val='3'", "val", "3"},
      {" xmlns:val='urn'", "val", "urn"},
      {" a:b:val='4'", "val", "4"},
      {" Val='1'", "val", std::nullopt},
      {" val='a &bogus; b'", "val", "a &bogus; b"},
      {" val='x &lt; y'", "val", "x < y"},
      {" val='\xFF&amp;'", "val", "\xEF\xBF\xBD&amp;"},
      // A repeated attribute does not change the answer: the first one wins.
      {" val='1' val='2'", "val", "1"},
      {"", "val", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(attr_local(tag_of(c.attributes), c.local), c.expected) << c.attributes;
}

TEST(XmlAttr, RelIdMatchesTheKeyAsWritten) {
  EXPECT_EQ(attr_rel_id(tag_of(" id='a' r:id='rId1'")), "rId1");
  // Neither another prefix, nor a capital R, nor a plain id stands in for "r:id".
  EXPECT_EQ(attr_rel_id(tag_of(" x:id='a' R:id='b' id='c'")), std::nullopt);
  // The value is decoded after the match: character 50 is the digit 2.
  EXPECT_EQ(attr_rel_id(tag_of(" bad r:id='rId&#50;'")), "rId2");
}

TEST(XmlAttr, HelpersReadEventsOfTheReader) {
  XmlReader reader("<w:p w:val='12' w:w='2.5e1' r:id='rId7'/>");
  auto ev = reader.next();
  ASSERT_TRUE(ev.ok());
  // The lookup returns an optional and the number parser takes it as it is, so a missing attribute
  // and an unreadable one both end in the default.
  EXPECT_EQ(attr_i64(attr_local(*ev, "val"), -1), 12);
  EXPECT_EQ(attr_f64(attr_local(*ev, "w"), 0.0), 25.0);
  EXPECT_EQ(attr_i64(attr_local(*ev, "missing"), -1), -1);
  EXPECT_EQ(attr_rel_id(*ev), "rId7");
}

TEST(XmlAttr, IntegerTexts) {
  constexpr std::int64_t kDefault = 42;
  struct Case {
    std::optional<std::string> text;
    std::int64_t expected;
  };
  // One optional sign and then digits must make up the whole text, without blanks. A value one
  // past either end of the 64-bit range gives the default, not the nearest limit. The minimum is
  // spelled through numeric_limits because its digits without the sign do not fit the type.
  const Case cases[] = {
      {std::nullopt, kDefault},
      {"5", 5},
      {"+7", 7},
      {"-12", -12},
      {"007", 7},
      {" 5", kDefault},
      {"5 ", kDefault},
      {"-", kDefault},
      {"+", kDefault},
      {"", kDefault},
      {"+-1", kDefault},
      {"1.0", kDefault},
      {"1e3", kDefault},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", kDefault},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", kDefault},
  };
  for (const auto& c : cases) EXPECT_EQ(attr_i64(c.text, kDefault), c.expected) << c.text.value_or("(none)");
}

// Unlike the integers, a number out of range is still a number: 1e400 becomes infinity and 1e-400
// becomes zero. The default is left for text that does not fit the grammar as a whole, such as
// "1e+" or " 1". Results are compared exactly, so the last bit of a tiny value like 123456789e-330
// counts.
TEST(XmlAttr, FloatTexts) {
  constexpr double kDefault = -7.5;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<std::string> text;
    double expected;
  };
  const Case cases[] = {
      {std::nullopt, kDefault},
      {"1e3", 1000},
      {"1", 1},
      {"1.", 1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"+2.5E-1", 0.25},
      {"0.1", 0.1},
      {"inf", kInf},
      {"-Infinity", -kInf},
      {"+INF", kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"0.000001e-400", 0},
      {"1e-400", 0},
      {"123456789e-330", 1.23456789e-322},
      {"4.9e-324", 4.9e-324},
      {"0e999999999999999999999", 0},
      {".", kDefault},
      {"", kDefault},
      {"+", kDefault},
      {"e3", kDefault},
      {"1e", kDefault},
      {"1e+", kDefault},
      {"1.2.3", kDefault},
      {"0x10", kDefault},
      {" 1", kDefault},
      {"1 ", kDefault},
      {"infinit", kDefault},
      {"nan(1)", kDefault},
      {"--1", kDefault},
      {"1,5", kDefault},
  };
  for (const auto& c : cases) EXPECT_EQ(attr_f64(c.text, kDefault), c.expected) << c.text.value_or("(none)");
  // NaN is unequal to itself, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(attr_f64(std::string("NaN"), kDefault)));
  EXPECT_TRUE(std::isnan(attr_f64(std::string("-nan"), kDefault)));
  // Minus zero compares equal to zero, so the sign bit has to be looked at directly.
  EXPECT_TRUE(std::signbit(attr_f64(std::string("-0"), kDefault)));
}

TEST(XmlAttr, HexColours) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // Outer white space goes first, Unicode spaces included, then leading '#' signs, and exactly six
  // hex digits must remain. A blank after the '#' is therefore an error. The literal with U+3000
  // is in two parts because the digits after it would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"ff00aa", "#FF00AA"},
      {"##ff00aa", "#FF00AA"},
      {" #a1b2c3 ", "#A1B2C3"},
      {"\xE3\x80\x80" "123456\t", "#123456"},
      {"#fff", "#000000"},
      {"auto", "#000000"},
      {"# ff00aa", "#000000"},
      {"ff00aag", "#000000"},
      {"ff00a", "#000000"},
      {"gg0000", "#000000"},
      {"", "#000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(attr_hex_color(c.text, "#000000"), c.expected) << c.text;
  // The fallback is returned as given, so callers choose what an unreadable colour turns into.
  EXPECT_EQ(attr_hex_color("x", "#ABCDEF"), "#ABCDEF");
}

TEST(XmlAttr, EntityReferences) {
  // The name is what stands between '&' and ';', without either, and the second argument is only
  // the label used in messages.
  EXPECT_EQ(resolve_entity_ref("amp", "DOCX").value(), "&");
  EXPECT_EQ(resolve_entity_ref("quot", "DOCX").value(), "\"");
  EXPECT_EQ(resolve_entity_ref("#65", "DOCX").value(), "A");
  EXPECT_EQ(resolve_entity_ref("#x41", "DOCX").value(), "A");
  EXPECT_EQ(resolve_entity_ref("#x20AC", "DOCX").value(), "\xE2\x82\xAC");

  struct Case {
    std::string_view name;
    std::string_view message;
  };
  // A surrogate such as D800 is well-formed as a number but is no XML character, so its message
  // differs from that for "#12a". A name that is not valid UTF-8 is described by its bytes instead
  // of being quoted.
  const Case cases[] = {
      {"nbsp", "invalid XML reference in DOCX: unknown entity reference '&nbsp;'"},
      {"", "invalid XML reference in DOCX: unknown entity reference '&;'"},
      {"#xD800", "invalid XML reference in DOCX: character reference '&#xD800;' is not a valid XML character"},
      {"#12a", "invalid XML reference in DOCX: invalid character reference '&#12a;'"},
      {"\xFF", "invalid XML reference in DOCX: 1 byte at offset 0 forms no character"},
  };
  for (const auto& c : cases) {
    auto r = resolve_entity_ref(c.name, "DOCX");
    // The error may be read only once the result is known to have failed, hence the assertion.
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(r.error().message, c.message);
  }
}

}  // namespace
}  // namespace lq::xml
