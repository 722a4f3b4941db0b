// Arbitrary bytes as embedded font data: the first byte picks the reader, the rest is its
// input. Readers: the CFF font set reader with every glyph's Type 2 charstring, FreeType
// faces with their outlines and cmap tables, the raw cmap lookup, and the ToUnicode CMap
// reader. Nothing may read outside its input, run away or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/glyph_path.hpp"
#include "fonts/glyph_program.hpp"
#include "pdf/internal.hpp"

namespace {

using namespace lq::fonts;

// Glyphs drawn per input: enough to reach every table kind, few enough to keep runs fast.
constexpr std::uint32_t kMaxGlyphs = 512;

void fuzz_cff(std::shared_ptr<const Bytes> bytes) {
  std::optional<CffFontSet> set = parse_cff_font_set(std::move(bytes));
  if (!set || set->fonts.empty()) return;
  const CffFont& font = set->fonts.front();
  const std::uint32_t glyphs = static_cast<std::uint32_t>(font.char_strings.items.size());
  std::string path;
  for (std::uint32_t g = 0; g < glyphs && g < kMaxGlyphs; ++g) {
    std::vector<GlyphPathElement> elements;
    std::optional<CffSeac> seac;
    if (interpret_cff_charstring(*set, font, g, elements, seac)) append_glyph_path(path, elements, font.font_matrix, 0);
    (void)cff_glyph_by_name(*set, font, "A");
  }
}

void fuzz_face(std::shared_ptr<const Bytes> bytes) {
  std::unique_ptr<FreeTypeFace> face = FreeTypeFace::open(std::move(bytes));
  if (!face) return;
  std::string path;
  GlyphPathPen pen(path, face->units_per_em(), 0);
  for (std::uint32_t g = 0; g < face->glyph_count() && g < kMaxGlyphs; ++g) {
    (void)face->draw(g, pen);
    (void)face->glyph_name(g);
  }
  (void)face->glyph_by_name("A");
  (void)face->unicode_glyph('A');
  (void)face->type1_encoding_name(65);
  if (std::optional<Bytes> cmap = face->table(0x636d6170); cmap && cmap->size() >= 4) {
    for (std::uint32_t v : {0u, 0x20u, 0x41u, 0xe9u, 0x4e00u, 0x1f600u}) (void)cmap_lookup_any(*cmap, v);
  }
}

void fuzz_cmap(const Bytes& bytes) {
  for (std::uint32_t v : {0u, 1u, 0x41u, 0xffu, 0x100u, 0xffffu, 0x10000u, 0x10ffffu}) (void)cmap_lookup_any(bytes, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto bytes = std::make_shared<const Bytes>(data + 1, data + size);
  switch (data[0] % 4) {
    case 0: fuzz_cff(bytes); break;
    case 1: fuzz_face(bytes); break;
    case 2: fuzz_cmap(*bytes); break;
    default: (void)lq::pdf::parse_to_unicode_cmap(*bytes); break;
  }
  return 0;
}
