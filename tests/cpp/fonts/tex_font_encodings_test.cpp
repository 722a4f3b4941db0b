// The encodings of TeX's fonts by their names: what dvips' bitmap fonts of them read as.
#include "fonts/tex_font_encodings.hpp"

#include <gtest/gtest.h>

namespace lq::fonts {
namespace {

TEST(TexFontEncodings, ComputerModernTextFontsKeepTheirLigaturesAndAccentsWhereTheirLayoutPutsThem) {
  EXPECT_EQ(tex_font_code_text("cmr10", 'a'), "a");
  EXPECT_EQ(tex_font_code_text("cmr10", 12), "\xEF\xAC\x81");    // fi
  EXPECT_EQ(tex_font_code_text("cmr10", 0x3C), "\xC2\xA1");      // exclamdown, not "<"
  EXPECT_EQ(tex_font_code_text("cmr10", 0x7B), "\xE2\x80\x93");  // endash
  // Typewriter fonts have the ASCII signs there instead.
  EXPECT_EQ(tex_font_code_text("cmtt10", 0x3C), "<");
  EXPECT_EQ(tex_font_code_text("cmtt10", 0x7B), "{");
  EXPECT_EQ(tex_font_code_text("cmmi10", 0x0B), "\xCE\xB1");  // alpha
}

TEST(TexFontEncodings, AFontOfAFamilyOfOneLayoutTakesTheFamilysAndEcFontsAreT1) {
  EXPECT_EQ(tex_font_code_text("cmtt11", 0x5C), "\\");
  EXPECT_EQ(tex_font_code_text("ecrm1095", 0xE9), "\xC3\xA9");
  EXPECT_EQ(tex_font_code_text("ectt0900", 0x5C), "\\");
  // cmr5 has a layout of its own, so a cmr font the tables do not name has none.
  EXPECT_EQ(tex_font_code_text("cmr11", 'a'), std::nullopt);
  EXPECT_EQ(tex_font_code_text("ifsym10", 'a'), std::nullopt);
  EXPECT_EQ(tex_font_code_text("ecrm10", 'a'), std::nullopt);
  EXPECT_EQ(tex_font_code_text("cmr10", 300), std::nullopt);
}

}  // namespace
}  // namespace lq::fonts
