// Glyph lookup in the raw cmap table of an OpenType font: the subtables in the order of the
// table's encoding records, whatever their platform and encoding, first non-zero glyph
// wins. Every offset is checked against the table; segment and group searches are binary.
#include "base/byte_cursor.hpp"
#include "fonts/glyph_program.hpp"

namespace lq::fonts {

namespace {

// Glyph 0 stands for a missing glyph, so it becomes "none", which lets cmap_lookup_any go on to
// the next subtable.
std::optional<std::uint32_t> nonzero(std::uint32_t g) {
  return g != 0 ? std::optional<std::uint32_t>(g) : std::nullopt;
}

// The span starts at the subtable but runs to the end of the whole cmap table, so offsets count
// from the subtable while the size checks guard the table's end.
std::optional<std::uint32_t> lookup_subtable(std::span<const std::uint8_t> t, std::uint32_t v) {
  const std::uint16_t format = load_u16be(t, 0);
  switch (format) {
    case 0:
      if (v < 256 && t.size() >= 6 + 256) return nonzero(t[6 + v]);
      return std::nullopt;
    case 4: {
      if (v > 0xffff || t.size() < 14) return std::nullopt;
      // The field holds twice the segment count.
      const std::uint32_t segments = load_u16be(t, 6) / 2u;
      // Four parallel arrays of 16-bit values, with one padding word after the end codes. Two
      // segments put them at 14, 20, 24 and 28, and the table must then reach byte 36.
      const std::uint64_t ends = 14, starts = ends + 2ull * segments + 2, deltas = starts + 2ull * segments,
                          ranges = deltas + 2ull * segments;
      if (ranges + 2ull * segments > t.size()) return std::nullopt;
      // End codes ascend: binary search for the first segment ending at or after v.
      std::uint32_t lo = 0, hi = segments;
      while (lo < hi) {
        const std::uint32_t mid = (lo + hi) / 2;
        if (load_u16be(t, ends + 2ull * mid) < v)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo >= segments) return std::nullopt;
      const std::uint32_t start = load_u16be(t, starts + 2ull * lo);
      if (v < start) return std::nullopt;
      const std::uint16_t delta = load_u16be(t, deltas + 2ull * lo);
      const std::uint16_t range = load_u16be(t, ranges + 2ull * lo);
      // The sum is meant to wrap at 16 bits, which is how a delta goes negative: 0x41 + 0xFFE3 =
      // 0x10024, giving glyph 0x24.
      if (range == 0) return nonzero(static_cast<std::uint16_t>(v + delta));
      // The range offset counts bytes from its own slot in the array. With the array at 28,
      // segment 1, a range of 2 and v three past the start, the glyph is at 28 + 2 + 2 + 6 = 38.
      const std::uint64_t at = ranges + 2ull * lo + range + 2ull * (v - start);
      if (at + 2 > t.size()) return std::nullopt;
      const std::uint16_t g = load_u16be(t, at);
      // Zero is tested before the delta is added; otherwise a missing glyph would turn into a real
      // one.
      return g == 0 ? std::nullopt : nonzero(static_cast<std::uint16_t>(g + delta));
    }
    case 6: {
      const std::uint32_t first = load_u16be(t, 6), count = load_u16be(t, 8);
      // The first comparison keeps the unsigned subtraction from wrapping. With first 32, value 35
      // reads the glyph at 10 + 2 * 3 = 16.
      if (v < first || v - first >= count || 10ull + 2ull * (v - first) + 2 > t.size()) return std::nullopt;
      return nonzero(load_u16be(t, 10 + 2ull * (v - first)));
    }
    case 10: {
      // The same dense array as format 6, with 32-bit fields and the glyphs starting at byte 20.
      const std::uint32_t first = load_u32be(t, 12), count = load_u32be(t, 16);
      if (v < first || v - first >= count || 20ull + 2ull * (v - first) + 2 > t.size()) return std::nullopt;
      return nonzero(load_u16be(t, 20 + 2ull * (v - first)));
    }
    case 12:
    case 13: {
      const std::uint64_t groups = load_u32be(t, 12);
      // The size test comes first so that the subtraction cannot wrap, and dividing bounds the
      // group count without a product.
      if (t.size() < 16 || groups > (t.size() - 16) / 12) return std::nullopt;
      std::uint64_t lo = 0, hi = groups;
      while (lo < hi) {
        const std::uint64_t mid = (lo + hi) / 2;
        // Each 12-byte group is start, end, glyph; the search finds the first group whose end is
        // not below v, so groups must ascend.
        if (load_u32be(t, 16 + 12 * mid + 4) < v)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo >= groups) return std::nullopt;
      const std::uint64_t at = 16 + 12 * lo;
      const std::uint32_t start = load_u32be(t, at), glyph = load_u32be(t, at + 8);
      if (v < start) return std::nullopt;
      // Format 13 gives the whole group one glyph, while format 12 counts upwards: for start 100
      // and glyph 7, value 103 gives 7 in the former and 10 in the latter.
      if (format == 13) return nonzero(glyph);
      // Added in 64 bits so that a sum past 32 bits is rejected instead of wrapping to a wrong
      // glyph.
      const std::uint64_t g = static_cast<std::uint64_t>(glyph) + (v - start);
      return g <= 0xffffffffull ? nonzero(static_cast<std::uint32_t>(g)) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint32_t> cmap_lookup_any(std::span<const std::uint8_t> cmap, std::uint32_t value) {
  const std::uint32_t records = load_u16be(cmap, 2);
  for (std::uint32_t i = 0; i < records; ++i) {
    const std::uint64_t record = 4 + 8ull * i;
    // Later records lie further on, so a record cut off by the end stops the walk, while a bad
    // offset below skips just that record.
    if (record + 8 > cmap.size()) break;
    const std::uint32_t offset = load_u32be(cmap, record + 4);
    if (offset >= cmap.size()) continue;
    if (std::optional<std::uint32_t> g = lookup_subtable(cmap.subspan(offset), value)) return g;
  }
  return std::nullopt;
}

}  // namespace lq::fonts
