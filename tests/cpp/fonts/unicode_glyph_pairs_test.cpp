// A face's Unicode map read back as (glyph, code point) pairs, which give a glyph drawn
// from an embedded program its character: the built-in sans face's pairs agree with its
// forward lookup, come in code point order and stop at the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fonts/glyph_program.hpp"

namespace lq::fonts {
namespace {

std::unique_ptr<FreeTypeFace> sans_face() {
  const std::span<const std::uint8_t> bytes = substitute_sans_face_bytes();
  return FreeTypeFace::open(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
}

TEST(UnicodeGlyphPairs, AgreeWithTheForwardLookupInCodePointOrder) {
  const std::unique_ptr<FreeTypeFace> face = sans_face();
  ASSERT_NE(face, nullptr);
  const auto pairs = face->unicode_glyph_pairs(100000);
  ASSERT_GT(pairs.size(), 90U);
  EXPECT_TRUE(
      std::is_sorted(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; }));
  for (const auto& [glyph, code] : pairs) EXPECT_EQ(face->unicode_glyph(code), glyph) << code;
  const auto a = std::find_if(pairs.begin(), pairs.end(), [](const auto& p) { return p.second == U'A'; });
  ASSERT_NE(a, pairs.end());
  EXPECT_NE(a->first, 0U);
}

TEST(UnicodeGlyphPairs, StopAtTheLimit) {
  const std::unique_ptr<FreeTypeFace> face = sans_face();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->unicode_glyph_pairs(3).size(), 3U);
  EXPECT_TRUE(face->unicode_glyph_pairs(0).empty());
}

}  // namespace
}  // namespace lq::fonts
