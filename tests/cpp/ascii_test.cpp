// ASCII classes and case mapping: only the 52 ASCII letters fold, every other byte (UTF-8
// bytes included) stands for itself.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace lq {
namespace {

// The rows sit on the edges of each range: '/' and ':' enclose the digits, '@' and '[' the
// capitals, '`' and '{' the small letters, while 'f' and 'g' part hex digits from other letters.
// The bytes from 0x80 up are negative where char is signed, so they must not slip through a
// comparison.
TEST(Ascii, CharacterClasses) {
  struct Case {
    char c;
    bool digit, hex, letter, alnum;
  };
  const Case cases[] = {
      {'0', true, true, false, true},       {'9', true, true, false, true},       {'/', false, false, false, false},
      {':', false, false, false, false},    {'a', false, true, true, true},       {'f', false, true, true, true},
      {'g', false, false, true, true},      {'A', false, true, true, true},       {'F', false, true, true, true},
      {'G', false, false, true, true},      {'z', false, false, true, true},      {'Z', false, false, true, true},
      {'@', false, false, false, false},    {'[', false, false, false, false},    {'`', false, false, false, false},
      {'{', false, false, false, false},    {'_', false, false, false, false},    {' ', false, false, false, false},
      {'\xC3', false, false, false, false}, {'\xB9', false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_ascii_digit(c.c), c.digit) << c.c;
    EXPECT_EQ(is_ascii_hex_digit(c.c), c.hex) << c.c;
    EXPECT_EQ(is_ascii_letter(c.c), c.letter) << c.c;
    EXPECT_EQ(is_ascii_alnum(c.c), c.alnum) << c.c;
  }
}

// Zero is a real digit value, so -1 marks a character that is no hex digit. Both letter cases map
// to 10 through 15.
TEST(Ascii, HexValue) {
  const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', -1},
                                        {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\xC3', -1}};
  for (const auto& [c, value] : cases) EXPECT_EQ(ascii_hex_value(c), value) << c;
}

// The second argument picks the base: 'a' is -1 when it is false and 10 when it is true.
TEST(Ascii, DigitValueOfEitherBase) {
  struct Case {
    char c;
    int decimal, hex;
  };
  const Case cases[] = {{'0', 0, 0},   {'9', 9, 9},   {'a', -1, 10}, {'F', -1, 15},
                        {'g', -1, -1}, {'/', -1, -1}, {' ', -1, -1}, {'\xC3', -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_digit_value(c.c, false), c.decimal) << c.c;
    EXPECT_EQ(ascii_digit_value(c.c, true), c.hex) << c.c;
  }
}

// Each syntax's white-space set over every byte: XML's four, the HTML five (adds FF), C's
// six (adds VT) and PDF's six (adds NUL); no byte outside them, UTF-8 bytes included.
TEST(Ascii, WhiteSpaceSets) {
  struct Case {
    char c;
    bool xml, html, c_lib, pdf;
  };
  const Case cases[] = {
      {' ', true, true, true, true},     {'\t', true, true, true, true},       {'\n', true, true, true, true},
      {'\r', true, true, true, true},    {'\f', false, true, true, true},      {'\v', false, false, true, false},
      {'\0', false, false, false, true}, {'\x85', false, false, false, false}, {'\xA0', false, false, false, false},
  };
  int xml = 0, html = 0, c_lib = 0, pdf = 0;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    xml += is_xml_white_space(c);
    html += is_ascii_white_space(c);
    c_lib += is_c_white_space(c);
    pdf += is_pdf_white_space(c);
  }
  // These totals complete the table: it holds as many true rows per set as the total demands, so
  // an extra byte accepted anywhere among the 256 would show up here.
  EXPECT_EQ(xml, 4);
  EXPECT_EQ(html, 5);
  EXPECT_EQ(c_lib, 6);
  EXPECT_EQ(pdf, 6);
  for (const Case& c : cases) {
    // Printed as a number, since most of these characters are invisible in a failure message.
    EXPECT_EQ(is_xml_white_space(c.c), c.xml) << int(c.c);
    EXPECT_EQ(is_ascii_white_space(c.c), c.html) << int(c.c);
    EXPECT_EQ(is_c_white_space(c.c), c.c_lib) << int(c.c);
    EXPECT_EQ(is_pdf_white_space(c.c), c.pdf) << int(c.c);
  }
}

// Trimming stops at the first byte outside the set, from either end. In "\f a \f" the XML trimmer
// meets the form feed at once and so keeps the spaces behind it, while the other two strip both.
// Inner spaces stay, as in "a b".
TEST(Ascii, TrimmersKeepToTheirSet) {
  struct Case {
    std::string_view text, xml, html, c_lib;
  };
  // The literals with \xA0 are split before the "a" because a hex escape takes in every hex digit
  // that follows, and 'a' is one.
  const Case cases[] = {
      {" \t a b \r\n", "a b", "a b", "a b"},
      {"\f a \f", "\f a \f", "a", "a"},
      {"\v a \v", "\v a \v", "\v a \v", "a"},
      // No byte of a UTF-8 sequence is white space.
      {"\xC2\xA0"
       "a",
       "\xC2\xA0"
       "a",
       "\xC2\xA0"
       "a",
       "\xC2\xA0"
       "a"},
      {" \t\r\n", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_xml_white_space(c.text), c.xml) << c.text;
    EXPECT_EQ(trim_ascii_white_space(c.text), c.html) << c.text;
    EXPECT_EQ(trim_c_white_space(c.text), c.c_lib) << c.text;
  }
  // Only the front is trimmed here, so the trailing space stays.
  EXPECT_EQ(trim_start_if(" \ta ", is_xml_white_space), "a ");
  // The length is given because a view made from the bare literal would end at its leading NUL and
  // be empty.
  EXPECT_EQ(trim_if(std::string_view("\0 a\0", 4), is_pdf_white_space), "a");
}

TEST(Ascii, CaseMappingTouchesOnlyAsciiLetters) {
  struct Case {
    std::string_view text, lower, upper;
  };
  // '@' and '`', like '[' and '{', differ by 0x20 just as the two cases of a letter do, so mapping
  // by that bit without a range check would change them. The last row holds a NUL and shows that
  // mapping follows the length of the view.
  const Case cases[] = {
      {"", "", ""},
      {"AbC-xYz_09", "abc-xyz_09", "ABC-XYZ_09"},
      {"@[`{", "@[`{", "@[`{"},
      // Non-ASCII letters keep their case: Ä (C3 84) and ä (C3 A4).
      {"\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4"},
      {std::string_view("A\0b", 3), std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(ascii_upper(c.text), c.upper) << c.text;
  }
  // The single-character overloads are checked apart from the string ones, again with the
  // neighbours of the letters.
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_upper('q'), 'Q');
  EXPECT_EQ(ascii_lower('@'), '@');
  EXPECT_EQ(ascii_upper('`'), '`');
}

TEST(Ascii, CaseInsensitiveComparisons) {
  struct Case {
    std::string_view text, other;
    bool equal, starts, contains;
  };
  // An empty second string is a prefix of any text and contained in it, but equals only an empty
  // one. "aaab" against "AAB" needs a restart: the match from index 0 fails at index 2, and the
  // real one begins at index 1, so a search resuming at the mismatch would miss it.
  // "begin:vcalenda" is one character short, so a match up to its end must not count.
  const Case cases[] = {
      {"", "", true, true, true},
      {"abc", "", false, true, true},
      {"", "a", false, false, false},
      {"DesignMap.XML", "designmap.xml", true, true, true},
      {"designmap.xml", "DESIGNMAP.XML", true, true, true},
      {"GRID*", "grid", false, true, true},
      {"grid", "GRID*", false, false, false},
      {"xBEGIN:VCALENDAR", "begin:vcalendar", false, false, true},
      {"begin:vcalenda", "BEGIN:VCALENDAR", false, false, false},
      {"aaab", "AAB", false, false, true},
      // '@' and '`' sit next to the letters but have no case.
      {"@", "`", false, false, false},
      {"[", "{", false, false, false},
      {"\xC3\x84", "\xC3\xA4", false, false, false},
      {"##MAF version=1", "##maf", false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equals_ascii_ci(c.text, c.other), c.equal) << c.text << " / " << c.other;
    // Equality must hold in both orders. Prefix and containment depend on the order, as the two
    // "GRID*" rows show, so they are tested one way only.
    EXPECT_EQ(equals_ascii_ci(c.other, c.text), c.equal) << c.other << " / " << c.text;
    EXPECT_EQ(starts_with_ascii_ci(c.text, c.other), c.starts) << c.text << " / " << c.other;
    EXPECT_EQ(contains_ascii_ci(c.text, c.other), c.contains) << c.text << " / " << c.other;
  }
}

}  // namespace
}  // namespace lq
