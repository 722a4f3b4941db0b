// The generated font data tables (standard_font_metrics.cpp, glyph_list.cpp; made by
// scripts/gen_font_tables.py; tex_font_encoding_tables.cpp, by scripts/gen_tex_encodings.py).
// Private to src/fonts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "fonts/standard_fonts.hpp"

namespace lq::fonts {

struct GlyphWidth {
  std::string_view name;
  std::uint16_t width;  // 1/1000 em
};

enum class StandardMetricSet {
  Helvetica,
  HelveticaBold,
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Symbol,
  ZapfDingbats
};

// The metric set's glyphs, sorted by name bytes.
std::span<const GlyphWidth> standard_metrics(StandardMetricSet set);

// 256 glyph names, ".notdef" for unused codes.
const std::array<std::string_view, 256>& base_encoding_table(BaseEncoding encoding);

struct GlyphUnicode {
  std::string_view name;
  std::string_view text;  // UTF-8
};

// Glyph name -> text, sorted by name bytes.
std::span<const GlyphUnicode> glyph_list();

// The encoding of a TeX font ("cmr10"), or of a family of them by its name without the design
// size and a "*" ("cmtt*"): 256 glyph names, ".notdef" for unused codes.
struct TexFontEncoding {
  std::string_view name;
  const std::array<std::string_view, 256>* encoding;
};

// Sorted by name bytes.
std::span<const TexFontEncoding> tex_font_encodings();
// The EC fonts' (T1) encoding.
const std::array<std::string_view, 256>& ec_font_encoding();

}  // namespace lq::fonts
