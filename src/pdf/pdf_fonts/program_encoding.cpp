// The encoding an embedded simple-font program carries itself: the Encoding array of a
// Type 1 program, or the code-to-glyph table and charset names of a non-CID CFF font. A
// PDF font without an Encoding entry (or with Differences over the font's own encoding)
// and without a ToUnicode map shows its codes through these names, so the text of such
// fonts (TeX math and symbol fonts, for one) keeps its bullets, arrows and operators.
#include "fonts/glyph_program.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

using fonts::CffFont;
using fonts::FreeTypeFace;

namespace {

GlyphNameMap type1_program_names(const FreeTypeFace& face) {
  GlyphNameMap names;
  if (face.type1_standard_encoding()) return names;
  for (int code = 0; code < 256; ++code) {
    auto name = face.type1_encoding_name(static_cast<std::uint8_t>(code));
    if (name && !name->empty() && *name != ".notdef") names.emplace(static_cast<std::uint8_t>(code), std::move(*name));
  }
  return names;
}

GlyphNameMap cff_program_names(std::shared_ptr<const Bytes> program) {
  GlyphNameMap names;
  auto set = fonts::parse_cff_font_set(std::move(program));
  if (!set || set->fonts.empty() || set->fonts.front().cid_keyed) return names;
  const CffFont& font = set->fonts.front();
  for (int code = 0; code < 256; ++code) {
    const std::uint16_t glyph = font.encoding[static_cast<std::size_t>(code)];
    if (glyph == 0 || glyph >= font.charset.size()) continue;
    auto name = fonts::cff_string(*set, font.charset[glyph]);
    if (name && !name->empty() && *name != ".notdef")
      names.emplace(static_cast<std::uint8_t>(code), std::string(*name));
  }
  return names;
}

}  // namespace

GlyphNameMap embedded_program_encoding(const PdfFont& font, std::string_view program_key) {
  const std::shared_ptr<const Bytes>& program = font.font_program;
  if (!program || program->empty()) return {};
  if (program_key == "FontFile") {
    // Through the record's parsed program, which its strings' outlines then use as well.
    const FreeTypeFace* face = parsed_type1_face(font);
    return face != nullptr ? type1_program_names(*face) : GlyphNameMap();
  }
  if (program_key == "FontFile3") return cff_program_names(program);
  return {};
}

}  // namespace lq::pdf
