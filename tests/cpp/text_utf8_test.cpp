// UTF-8 decoding, lossy conversion and Unicode white space trimming.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"

namespace lq {
namespace {

struct DecodeCase {
  std::string_view bytes;
  bool valid;
  char32_t scalar;
  std::size_t length;
};

void expect_decoded(std::span<const DecodeCase> cases) {
  for (const auto& c : cases) {
    const Utf8Step s = decode_utf8_at(c.bytes, 0);
    EXPECT_EQ(s.valid, c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(s.length, c.length) << testing::PrintToString(c.bytes);
    if (c.valid) {
      EXPECT_EQ(s.scalar, c.scalar) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(TextHelpersUtf8, DecodesAndRejectsSequences) {
  using Case = DecodeCase;
  const Case cases[] = {
      {"A", true, U'A', 1},
      {"\xC3\xA9", true, 0xE9, 2},
      {"\xE4\xB8\xAD", true, 0x4E2D, 3},
      {"\xF0\x9F\x98\x80", true, 0x1F600, 4},
      {"\xC0\xAF", false, 0, 1},          // overlong lead byte
      {"\xE0\x80\xAF", false, 0, 1},      // overlong three-byte form
      {"\xED\xA0\x80", false, 0, 1},      // surrogate
      {"\xF4\x90\x80\x80", false, 0, 1},  // above U+10FFFF
      {"\xE4\xB8", false, 0, 2},          // cut short: the maximal subpart
      {"\xE4\xB8" "A", false, 0, 2},
      {"\x80", false, 0, 1},
  };
  expect_decoded(cases);
}

// Two-byte sequences at the bounds of their range and cut or broken after the lead byte,
// with what follows them in the text.
TEST(TextHelpersUtf8, DecodesTwoByteSequencesAtTheirBounds) {
  const DecodeCase cases[] = {
      {"\xC2\x80", true, 0x80, 2}, {"\xDF\xBF", true, 0x7FF, 2}, {"\xD0\xB4\xD0", true, 0x434, 2},
      {"\xC2", false, 0, 1},       {"\xC2\x41", false, 0, 1},    {"\xC2\xC3\xA9", false, 0, 1},
      {"\xC1\xBF", false, 0, 1},   {"\xDF\xC0", false, 0, 1},
  };
  expect_decoded(cases);
}

TEST(TextHelpersUtf8, LossyReplacesEachMaximalSubpart) {
  EXPECT_EQ(utf8_lossy("a\xE4\xB8" "b\xFF"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
  EXPECT_TRUE(is_valid_utf8("plain \xE4\xB8\xAD"));
  EXPECT_FALSE(is_valid_utf8("x\xC3"));
}

TEST(TextHelpersUtf8, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80 \t a b \xC2\xA0\n"), "a b");
  EXPECT_EQ(trim_unicode_white_space(" \xFF "), "\xFF");
  EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // U+200B is not white space
  EXPECT_EQ(trim_unicode_white_space(" \xE2\x80\x8A "), "");
  EXPECT_EQ(trim_unicode_white_space(""), "");
}

// Every case of the XML reader's and the table converter's former copies.
// Every scalar value below U+3001 and a few above: exactly the listed ones are white space
// (the inline ASCII answer and the table above it together).
TEST(TextHelpersUtf8, WhiteSpaceIsExactlyTheUnicodeProperty) {
  const std::vector<char32_t> listed = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                        0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                        0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  std::vector<char32_t> found;
  for (char32_t c = 0; c <= 0x3000; ++c) {
    if (is_unicode_white_space(c)) found.push_back(c);
  }
  EXPECT_EQ(found, listed);
  for (const char32_t c :
       {char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0xFFFD}, char32_t{0x10FFFF}, char32_t{0x110000}}) {
    EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
  }
  EXPECT_EQ(trim_start_unicode_white_space("\xC2\x85\xE3\x80\x80 a \t"), "a \t");
  EXPECT_EQ(trim_start_unicode_white_space(" \xC2"), "\xC2");  // a cut sequence is no white space
}

TEST(TextHelpersUtf8, ErrorTextDescribesTheFirstFault) {
  struct Case {
    std::string_view bytes;
    const char* fault;  // nullptr: valid
  };
  const Case cases[] = {
      {"", nullptr},
      {"abc\xC3\xA9", nullptr},
      {"plain \u00E9\u65E5\U0001F600", nullptr},
      {"a\xFF"
       "b",
       "1 byte at offset 1 forms no character"},
      {"ab\xFF", "1 byte at offset 2 forms no character"},
      {"ab\xC3", "the text ends inside a character begun at offset 2"},
      {"\xC3", "the text ends inside a character begun at offset 0"},
      {"\xE2\x82", "the text ends inside a character begun at offset 0"},
      {"x\xE2\x82", "the text ends inside a character begun at offset 1"},
      {"\xE2\x82x", "2 bytes at offset 0 form no character"},
      {"\xF0\x9F\x98x", "3 bytes at offset 0 form no character"},
      {"\xE0\x80\x80", "1 byte at offset 0 forms no character"},
      {"\xC0\xAF", "1 byte at offset 0 forms no character"},
      {"\xED\xA0\x80", "1 byte at offset 0 forms no character"},
      {"ok\xED\xA0\x80", "1 byte at offset 2 forms no character"},
      {"\xF4\x90\x80\x80", "1 byte at offset 0 forms no character"},
      {"\xF5", "1 byte at offset 0 forms no character"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> fault = utf8_error_text(c.bytes);
    if (c.fault == nullptr) {
      EXPECT_FALSE(fault.has_value()) << *fault;
    } else {
      ASSERT_TRUE(fault.has_value()) << c.fault;
      EXPECT_EQ(*fault, c.fault);
    }
  }
  // A bad byte or a character at every place of a long ASCII text, which is read sixteen and
  // eight bytes at a time.
  for (std::size_t at = 0; at < 70; ++at) {
    std::string text(70, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(utf8_error_text(text).value_or(""), "1 byte at offset " + std::to_string(at) + " forms no character");
    text.replace(at, 1, "\xC3\xA9");
    EXPECT_FALSE(utf8_error_text(text).has_value()) << at;
    text.resize(at + 1);
    EXPECT_EQ(utf8_error_text(text).value_or(""),
              "the text ends inside a character begun at offset " + std::to_string(at));
  }
}

}  // namespace
}  // namespace lq

namespace lq {
namespace {

// The definitions, step by step from the start of the text: what the fast paths of the
// helpers must agree with.
std::string reference_lossy(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step s = decode_utf8_multibyte_at(text, i);
    out += s.valid ? std::string(text.substr(i, s.length)) : std::string("\xEF\xBF\xBD");
    i += s.length;
  }
  return out;
}

std::string_view reference_trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool leading = true;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step s = decode_utf8_multibyte_at(text, i);
    const bool space = s.valid && is_unicode_white_space(s.scalar);
    if (leading && space) begin = i + s.length;
    if (!space) leading = false;
    i += s.length;
    if (!space) end = i;
  }
  return end > begin ? text.substr(begin, end - begin) : text.substr(begin, 0);
}

// Every text of up to four bytes drawn from lead, continuation, white-space and ASCII
// bytes: the fast paths give what the step-by-step definitions give.
TEST(TextHelpersUtf8, FastPathsAgreeWithTheStepwiseDefinitions) {
  const std::string alphabet = {' ',    'a',    '\n',   '\x80', '\x85', '\x8A', '\xA0',
                                '\xA8', '\xC2', '\xE2', '\xE3', '\xF0', '\x90', '\xFF'};
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      if (static_cast<int>(t.size()) != length - 1) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& t : texts) {
    const std::string padded = "  " + t + " ";
    for (const std::string& text : {t, padded, std::string(13, 'x') + t + std::string(9, 'y')}) {
      ASSERT_EQ(utf8_lossy(text), reference_lossy(text)) << text;
      ASSERT_EQ(trim_unicode_white_space(text), reference_trim(text)) << text;
      const auto leading = static_cast<std::size_t>(reference_trim(text).data() - text.data());
      ASSERT_EQ(trim_start_unicode_white_space(text), text.substr(leading)) << text;
      // The alphabet holds no byte of U+FFFD, so a text is valid exactly when it is its own
      // lossy form.
      ASSERT_EQ(is_valid_utf8(text), reference_lossy(text) == text) << text;
    }
  }
}

}  // namespace
}  // namespace lq
