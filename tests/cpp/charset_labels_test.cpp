// Character set labels: their other names, the single-byte tables, and what a label no
// decoder knows is read as.
#include "base/legacy_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lq {
namespace {

TEST(CharsetLabels, OtherNamesReadAsTheirEncoding) {
  // "테스트" in the unified Hangul code under each of its labels.
  for (const std::string_view label :
       {"ks_c_5601-1987", " KS_C_5601-1987 ", "ks_c_5601", "ksc5601", "windows-949", "euc-kr", "korean"}) {
    const CharsetText decoded = decode_charset_text("\xC5\xD7\xBD\xBA\xC6\xAE", label);
    EXPECT_EQ(decoded.text, "\xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8") << label;
    EXPECT_FALSE(decoded.unknown_label || decoded.replaced) << label;
  }
  // Latin-1 is Windows-1252; the ISO 8859 spellings name one part.
  EXPECT_EQ(decode_charset("\x80\xE9", "ISO_8859-1"), "\xE2\x82\xAC\xC3\xA9");
  EXPECT_EQ(decode_charset("\xA3", "iso8859-2"), "\xC5\x81");
  EXPECT_EQ(decode_charset("\xA3", "ISO_8859-2"), "\xC5\x81");
  EXPECT_EQ(decode_charset("\xF1", "koi8-r"), "\xD0\xAF");
}

TEST(CharsetLabels, AnUnknownLabelReadsUtf8OrWindows1252AndSaysSo) {
  const CharsetText utf8 = decode_charset_text("Caf\xC3\xA9", "x-no-such-charset");
  EXPECT_EQ(utf8.text, "Caf\xC3\xA9");
  EXPECT_TRUE(utf8.unknown_label && utf8.read_as_utf8);
  const CharsetText cp1252 = decode_charset_text("Caf\xE9", "x-no-such-charset");
  EXPECT_EQ(cp1252.text, "Caf\xC3\xA9");
  EXPECT_TRUE(cp1252.unknown_label);
  EXPECT_FALSE(cp1252.read_as_utf8 || cp1252.replaced);
  // A label the C library knows is not unknown; neither is an empty one.
  EXPECT_FALSE(decode_charset_text("a", "utf-7").unknown_label);
  EXPECT_FALSE(decode_charset_text("\xE9", "").unknown_label);
}

TEST(CharsetLabels, SingleByteCharsetsAreTold) {
  for (const std::string_view label : {"us-ascii", "ISO-8859-1", "latin1", "windows-1252", "cp1251", "iso-8859-15",
                                       "ISO_8859-2", "KOI8-U", "macintosh", "ibm866", "windows-874"}) {
    EXPECT_TRUE(is_single_byte_charset(label)) << label;
  }
  for (const std::string_view label : {"utf-8", "shift_jis", "euc-kr", "ks_c_5601-1987", "gb2312", "x-nope", ""}) {
    EXPECT_FALSE(is_single_byte_charset(label)) << label;
  }
}

}  // namespace
}  // namespace lq
