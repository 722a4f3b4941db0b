// Input texts as messages quote them: the lettered escapes, \u{hex} for the other controls
// and DEL, the NUL byte in either of its two forms, everything else (UTF-8 too) unchanged.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/message_quote.hpp"

namespace lq {
namespace {

TEST(MessageQuote, EscapesControlsQuotesAndBackslashes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text, brief_nul, hex_nul;
  };
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      {"x\0y"sv, R"("x\0y")", R"("x\u{0}y")"},
      {"\x01\x0b\x0c\x1f\x7f", R"("\u{1}\u{b}\u{c}\u{1f}\u{7f}")", R"("\u{1}\u{b}\u{c}\u{1f}\u{7f}")"},
      {"/ \xC3\xA9 \xE2\x82\xAC \x80", "\"/ \xC3\xA9 \xE2\x82\xAC \x80\"", "\"/ \xC3\xA9 \xE2\x82\xAC \x80\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoted_for_message(c.text, NulQuote::Short), c.brief_nul) << c.brief_nul;
    EXPECT_EQ(quoted_for_message(c.text, NulQuote::Hex), c.hex_nul) << c.hex_nul;
  }
}

}  // namespace
}  // namespace lq
