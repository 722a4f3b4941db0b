// Font names to CSS family lists: the kinds, the PostScript name parser and the lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/font_family.hpp"

namespace lq {
namespace {

// Checks how a font name becomes a serif, sans-serif or monospace kind, how a PostScript name
// splits into family, bold and italic, and how both end up as CSS family lists. Each test walks a
// table of inputs and expected results and prints the input on a mismatch. The kind decides the
// generic family that closes a list, so a change in how names are classified also shows up in the
// list tests.
TEST(FontFamily, KindsOfNames) {
  struct Case {
    std::string_view name;
    std::optional<FontKind> kind;
  };
  // Case and separators do not matter: "times-new_roman" is the same face as "Times New Roman".
  // Some names are known as whole families, others show their kind by a word such as Sans, Serif
  // or Mono. A name that gives no clue yields nullopt instead of a default, which leaves the
  // choice to the caller.
  const Case cases[] = {
      {"Times New Roman", FontKind::serif}, {"times-new_roman", FontKind::serif},
      {"Calibri", FontKind::sans_serif},    {"Helvetica", FontKind::sans_serif},
      {"Courier New", FontKind::monospace}, {"Consolas", FontKind::monospace},
      {"Cambria", FontKind::serif},         {"Noto Sans CJK JP", FontKind::sans_serif},
      {"Noto Serif", FontKind::serif},      {"JetBrains Mono", FontKind::monospace},
      {"MS Gothic", FontKind::sans_serif},  {"MS Mincho", FontKind::serif},
      {"CMR10", FontKind::serif},           {"CMTT10", FontKind::monospace},
      {"CMSS12", FontKind::sans_serif},     {"LMRoman10-Regular", FontKind::serif},
      {"Wingdings", std::nullopt},          {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(font_kind_of(c.name), c.kind) << c.name;
}

TEST(FontFamily, KindsOfOfficeTables) {
  EXPECT_EQ(font_kind_from_family_word("roman"), FontKind::serif);
  EXPECT_EQ(font_kind_from_family_word("swiss"), FontKind::sans_serif);
  EXPECT_EQ(font_kind_from_family_word("modern"), FontKind::monospace);
  EXPECT_EQ(font_kind_from_family_word("decorative"), std::nullopt);
  // The high four bits hold the family and the low two the pitch. 0x12 is family 1 with pitch 2;
  // 34 is 0x22, family 2 with pitch 2. In 0x21 the family says swiss, but pitch 1 means fixed
  // width, so the result is monospace.
  EXPECT_EQ(font_kind_from_pitch_family(0x12), FontKind::serif);     // roman, variable pitch
  EXPECT_EQ(font_kind_from_pitch_family(34), FontKind::sans_serif);  // swiss, variable pitch
  EXPECT_EQ(font_kind_from_pitch_family(0x31), FontKind::monospace);
  EXPECT_EQ(font_kind_from_pitch_family(0x21), FontKind::monospace);  // fixed pitch wins
  EXPECT_EQ(font_kind_from_pitch_family(0x00), std::nullopt);
}

TEST(FontFamily, PostScriptNames) {
  struct Case {
    std::string_view name;
    std::string_view family;
    bool bold;
    bool italic;
  };
  // A subset tag is six capitals and a plus sign, and it is cut off first. Style words may follow
  // a hyphen, a comma or, for a known base, nothing at all. Semibold counts as bold, It and
  // Oblique as italic, while Light and Roman vanish without setting a flag.
  const Case cases[] = {
      {"ABCDEF+TimesNewRomanPS-BoldItalicMT", "Times New Roman", true, true},
      {"TimesNewRomanPSMT", "Times New Roman", false, false},
      {"Times-Roman", "Times", false, false},
      {"Times-BoldItalic", "Times", true, true},
      {"Helvetica-Bold", "Helvetica", true, false},
      {"Helvetica-Oblique", "Helvetica", false, true},
      {"ArialMT", "Arial", false, false},
      {"Arial,BoldItalic", "Arial", true, true},
      {"Arial-BoldMT", "Arial", true, false},
      {"CourierNewPSMT", "Courier New", false, false},
      {"Courier", "Courier", false, false},
      {"TimesNewRomanBold", "Times New Roman", true, false},
      {"XYZABC+Calibri-Light", "Calibri", false, false},
      {"MinionPro-SemiboldIt", "Minion Pro", true, true},
      {"SomeFaceBold", "SomeFaceBold", false, false},  // an unknown base keeps its words
      {"abcdef+Foo", "abcdef+Foo", false, false},      // not a subset tag: lower case
  };
  for (const Case& c : cases) {
    const PostScriptFontName got = parse_postscript_font_name(c.name);
    EXPECT_EQ(got.family, c.family) << c.name;
    EXPECT_EQ(got.bold, c.bold) << c.name;
    EXPECT_EQ(got.italic, c.italic) << c.name;
  }
}

TEST(FontFamily, CssLists) {
  struct Case {
    std::string_view family;
    // A kind known from somewhere other than the name. It decides the generic family for names
    // that are not known, and with an empty name it is the whole list.
    std::optional<FontKind> hint;
    std::string_view list;
  };
  const Case cases[] = {
      {"Times New Roman", std::nullopt, "'Times New Roman', Times, 'Liberation Serif', serif"},
      {"Times", std::nullopt, "Times, 'Times New Roman', 'Liberation Serif', serif"},
      {"Helvetica", std::nullopt, "Helvetica, Arial, 'Liberation Sans', sans-serif"},
      {"Arial", std::nullopt, "Arial, Helvetica, 'Liberation Sans', sans-serif"},
      {"Courier", std::nullopt, "Courier, 'Courier New', 'Liberation Mono', monospace"},
      {"Liberation Serif", std::nullopt, "'Liberation Serif', 'Times New Roman', Times, serif"},
      {"Liberation Sans", std::nullopt, "'Liberation Sans', Arial, Helvetica, sans-serif"},
      {"Liberation Mono", std::nullopt, "'Liberation Mono', 'Courier New', Courier, monospace"},
      {"Calibri", FontKind::serif, "Calibri, Carlito, sans-serif"},  // a known family beats the hint
      {"Frobnitz Pro", FontKind::serif, "'Frobnitz Pro', serif"},
      {"Frobnitz", std::nullopt, "Frobnitz, sans-serif"},
      {"Frobnitz Mono", std::nullopt, "'Frobnitz Mono', monospace"},
      {"monospace", std::nullopt, "monospace"},
      {"", FontKind::serif, "serif"},
      {"O'Neil \\ Co", std::nullopt, "'O\\'Neil \\\\ Co', sans-serif"},
      {"3Dumb", std::nullopt, "'3Dumb', sans-serif"},
  };
  for (const Case& c : cases) EXPECT_EQ(css_font_family_list(c.family, c.hint), c.list) << c.family;
}

TEST(FontFamily, PageListsAlwaysEndInAGenericFamily) {
  struct Case {
    std::string_view list;
    // nullopt means that the list needs no change, so a caller keeps its own text.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // The office faces' open twins, and for a face with none the open face of its kind
      // that its text is measured by.
      {"Calibri", "Calibri, Carlito, sans-serif"},
      {"Cambria", "Cambria, Caladea, serif"},
      {"Carlito", "Carlito, Calibri, sans-serif"},
      {"Consolas", "Consolas, 'Liberation Mono', monospace"},
      {"Georgia", "Georgia, 'Liberation Serif', serif"},
      {"Courier New", "'Courier New', Courier, 'Liberation Mono', monospace"},
      {"Meiryo UI", "'Meiryo UI', 'Liberation Sans', sans-serif"},
      // Verdana is drawn in DejaVu Sans where it is missing.
      {"Verdana", "Verdana, 'DejaVu Sans', sans-serif"},
      {"Unheard Of", "'Unheard Of', sans-serif"},
      {"'Liberation Serif'", "'Liberation Serif', serif"},
      {"Foo, Georgia", "Foo, Georgia, serif"},
      // Lists that name a generic family anywhere, and empty lists, stay as they are.
      {"Helvetica, Arial, sans-serif", std::nullopt},
      {"sans-serif, Arial, 'Hiragino Sans'", std::nullopt},
      {"monospace", std::nullopt},
      {"system-ui", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(font_family_list_with_generic(c.list), c.expected) << c.list;
}

}  // namespace

}  // namespace lq
