// The bounded CFF reader and its Type 2 charstring interpreter over hand-built font sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../cff_fixture.hpp"
#include "fonts/glyph_path.hpp"
#include "fonts/glyph_program.hpp"

namespace lq::fonts {
namespace {

using font_test::CffFixture;
using font_test::charstring;
using font_test::kCallsubr;
using font_test::kEndchar;
using font_test::kReturn;
using font_test::kRmoveto;
using font_test::shared;
using font_test::square_font;

// Builds small CFF font sets in memory, parses them with parse_cff_font_set and runs their glyph
// programs with interpret_cff_charstring. The parsed set is handed to the interpreter along with
// the font, and the outline and any accent composition come back through output arguments. The
// last test feeds in cut and faulty data, where refusal is the expected result.
TEST(CffReader, ParsesHandBuiltSet) {
  std::optional<CffFontSet> set = parse_cff_font_set(shared(square_font().build()));
  ASSERT_TRUE(set);
  ASSERT_EQ(set->fonts.size(), 1u);
  const CffFont& font = set->fonts[0];
  EXPECT_EQ(font.name, "T");
  EXPECT_EQ(font.char_strings.items.size(), 5u);
  EXPECT_EQ(font.priv.local_subrs.items.size(), 1u);
  EXPECT_EQ(cff_glyph_by_name(*set, font, "B"), 2u);
  // A name the font lacks gives nullopt and not glyph 0, which is a real glyph, .notdef.
  EXPECT_EQ(cff_glyph_by_name(*set, font, "C"), std::nullopt);
  // Standard Encoding: code 65 is A, code 194 acute.
  EXPECT_EQ(font.encoding[65], 1);
  EXPECT_EQ(font.encoding[194], 3);
  // Code 67 is C, which this font does not have, so its entry falls back to glyph 0.
  EXPECT_EQ(font.encoding[67], 0);
}

TEST(CffReader, CharstringsWithSubroutinesAndSeac) {
  std::optional<CffFontSet> set = parse_cff_font_set(shared(square_font().build()));
  ASSERT_TRUE(set);
  const CffFont& font = set->fonts[0];
  // The caller's seac is filled by reference and outlives the call, so the check that it is still
  // empty has to come before glyph 4 is run.
  auto path_of = [&](std::uint32_t glyph, std::optional<CffSeac>& seac) {
    std::vector<GlyphPathElement> e;
    EXPECT_TRUE(interpret_cff_charstring(*set, font, glyph, e, seac));
    std::string out;
    append_glyph_path(out, e, kIdentity, 0);
    return out;
  };
  std::optional<CffSeac> seac;
  const std::string square = "M 10 0 L 110 0 L 110 100 L 10 100 Z";
  EXPECT_EQ(path_of(1, seac), square);
  EXPECT_EQ(path_of(2, seac), square);
  EXPECT_FALSE(seac);
  path_of(4, seac);
  ASSERT_TRUE(seac);
  EXPECT_EQ(seac->adx, 20);
  EXPECT_EQ(seac->ady, 30);
  // Base and accent are Standard Encoding codes, not glyph indexes: A, with acute moved by (20,
  // 30).
  EXPECT_EQ(seac->base, 65);
  EXPECT_EQ(seac->accent, 194);
}

TEST(CffReader, BrokenInputsAreRefused) {
  const Bytes good = square_font().build();
  // Every truncation either parses (a shorter set) or is refused; none reads outside.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
    std::optional<CffFontSet> set = parse_cff_font_set(shared(part));
    if (!set || set->fonts.empty()) continue;
    for (std::uint32_t g = 0; g < set->fonts[0].char_strings.items.size(); ++g) {
      std::vector<GlyphPathElement> e;
      std::optional<CffSeac> seac;
      (void)interpret_cff_charstring(*set, set->fonts[0], g, e, seac);
    }
  }
  struct Case {
    const char* what;
    Bytes glyph;
  };
  const Case cases[] = {
      {"subroutine out of range", charstring({5, kCallsubr, kEndchar})},
      {"subroutine calling itself", charstring({-107 + 1, kCallsubr})},
      {"moveto without operands", charstring({kRmoveto})},
      {"return outside a subroutine", charstring({kReturn})},
  };
  for (const Case& c : cases) {
    CffFixture f = square_font();
    f.glyphs[1] = c.glyph;
    // Local subroutine numbers are stored minus a bias of 107 in fonts with few subroutines, so
    // the operand -106 calls number 1. The square font already has number 0, which makes this one
    // number 1, and it calls itself without end. The operand 5 means number 112, which does not
    // exist.
    f.local_subrs.push_back(charstring({-107 + 1, kCallsubr, kReturn}));
    std::optional<CffFontSet> set = parse_cff_font_set(shared(f.build()));
    // The damaged glyph does not stop the set from parsing; the error only appears when the glyph
    // is run.
    ASSERT_TRUE(set) << c.what;
    std::vector<GlyphPathElement> e;
    std::optional<CffSeac> seac;
    EXPECT_FALSE(interpret_cff_charstring(*set, set->fonts[0], 1, e, seac)) << c.what;
  }
  EXPECT_FALSE(parse_cff_font_set(shared(Bytes{2, 0, 4, 2})));
}

}  // namespace
}  // namespace lq::fonts
