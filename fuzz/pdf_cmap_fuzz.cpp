// Arbitrary bytes through the font text readers: the ToUnicode CMap reader (with a small entry
// cap, so that the cap path runs too) and its one-byte form for simple fonts, CMap hex tokens
// and destinations, glyph names to text, and the standard widths over names taken from the
// input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fonts/standard_fonts.hpp"
#include "pdf/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  lq::pdf::CmapReadResult full = lq::pdf::parse_to_unicode_cmap(bytes);
  lq::pdf::CmapReadResult capped = lq::pdf::parse_to_unicode_cmap(bytes, 64);
  if (capped.map.size() > 64) __builtin_trap();
  for (const auto& [code, text] : full.map) {
    if (code.empty()) __builtin_trap();  // an empty code would never advance the decoder
  }
  // A simple font's map keeps one-byte codes only.
  for (const auto& [code, text] : lq::pdf::simple_font_text_map(full.map)) {
    if (code.size() != 1) __builtin_trap();
  }

  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lq::pdf::parse_cmap_hex(text);
  (void)lq::pdf::decode_cmap_destination(text);
  (void)lq::fonts::glyph_name_to_unicode(text);

  // Glyph names from the input's lines, one per code.
  lq::fonts::GlyphNameMap names;
  std::size_t code = 0;
  for (std::size_t start = 0; start < text.size() && code < 256; ++code) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    names[static_cast<std::uint8_t>(code)] = std::string(text.substr(start, end - start));
    start = end + 1;
  }
  (void)lq::fonts::standard_font_widths(text.substr(0, 64), names);
  return 0;
}
