// The glyph lookup in raw OpenType cmap tables, over subtables built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "../cff_fixture.hpp"
#include "fonts/glyph_program.hpp"

namespace lq::fonts {
namespace {

using font_test::put16;
using font_test::put32;

Bytes format0(std::uint8_t code, std::uint8_t glyph) {
  Bytes t;
  put16(t, 0);
  put16(t, 262);
  put16(t, 0);
  Bytes glyphs(256, 0);
  glyphs[code] = glyph;
  t.insert(t.end(), glyphs.begin(), glyphs.end());
  return t;
}

// One segment [start, end] with idDelta, plus the closing 0xFFFF segment.
Bytes format4(std::uint16_t start, std::uint16_t end, std::uint16_t delta) {
  Bytes t;
  put16(t, 4);
  put16(t, 32);
  put16(t, 0);
  put16(t, 4);  // segCountX2
  put16(t, 4);
  put16(t, 1);
  put16(t, 0);
  put16(t, end);
  put16(t, 0xffff);
  put16(t, 0);  // reserved
  put16(t, start);
  put16(t, 0xffff);
  put16(t, delta);
  put16(t, 1);
  put16(t, 0);
  put16(t, 0);
  return t;
}

Bytes format12(std::uint32_t start, std::uint32_t end, std::uint32_t glyph) {
  Bytes t;
  put16(t, 12);
  put16(t, 0);
  put32(t, 28);
  put32(t, 0);
  put32(t, 1);
  put32(t, start);
  put32(t, end);
  put32(t, glyph);
  return t;
}

Bytes cmap_of(const std::vector<Bytes>& subtables) {
  Bytes t;
  put16(t, 0);
  put16(t, static_cast<std::uint32_t>(subtables.size()));
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (std::size_t i = 0; i < subtables.size(); ++i) {
    put16(t, 3);
    put16(t, 1);
    put32(t, offset);
    offset += static_cast<std::uint32_t>(subtables[i].size());
  }
  for (const Bytes& s : subtables) t.insert(t.end(), s.begin(), s.end());
  return t;
}

TEST(GlyphCmap, SubtablesInTableOrder) {
  Bytes unknown;
  put16(unknown, 14);
  put16(unknown, 0);
  const Bytes cmap = cmap_of({unknown, format4(0x41, 0x43, 10), format12(0x41, 0x1F600, 500), format0(0x20, 3)});
  struct Case {
    std::uint32_t value;
    std::optional<std::uint32_t> glyph;
  };
  const Case cases[] = {
      {0x41, 0x4B},  // first subtable that maps it (format 4 before format 12)
      {0x43, 0x4D},  // end of the segment
      {0x44, 503},   // format 12 only
      {0x1F600, 500 + 0x1F600 - 0x41},
      {0x20, 3},  // format 0 after the others
      {0x1F601, std::nullopt},
      {0x10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cmap_lookup_any(cmap, c.value), c.glyph) << c.value;
}

TEST(GlyphCmap, ZeroGlyphsAndTruncatedTablesFindNothing) {
  // A subtable that maps the value to glyph 0 does not answer; the next one does.
  EXPECT_EQ(cmap_lookup_any(cmap_of({format0(0x41, 0), format0(0x41, 7)}), 0x41), 7u);
  Bytes cmap = cmap_of({format12(0, 0xffff, 1)});
  for (std::size_t cut : {4u, 12u, 20u, 39u}) {
    Bytes part(cmap.begin(), cmap.begin() + static_cast<long>(std::min(cut, cmap.size())));
    EXPECT_EQ(cmap_lookup_any(part, 5), std::nullopt) << cut;
  }
  // An offset beyond the table and a record count past its end.
  Bytes bad;
  put16(bad, 0);
  put16(bad, 50);
  put16(bad, 3);
  put16(bad, 1);
  put32(bad, 0xffffff00u);
  EXPECT_EQ(cmap_lookup_any(bad, 1), std::nullopt);
}

}  // namespace
}  // namespace lq::fonts
