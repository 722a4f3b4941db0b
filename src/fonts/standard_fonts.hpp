// The standard font data, for every family that draws text in the standard PostScript fonts:
// the base encodings and the glyph names of their codes, the text of a glyph name, and the
// advance widths of the standard 14 faces. Pure functions over constant tables; none of them
// fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lq::fonts {

// Code -> glyph name of a simple (one-byte) font; code -> advance width in 1/1000 em.
using GlyphNameMap = std::map<std::uint8_t, std::string>;
using WidthMap = std::unordered_map<std::uint32_t, double>;

// Base encodings.
enum class BaseEncoding { Standard, WinAnsi, MacRoman, Symbol, ZapfDingbats };
// "WinAnsiEncoding", "MacRomanEncoding", "SymbolEncoding", "ZapfDingbatsEncoding"; any
// other name Standard.
BaseEncoding base_encoding_by_name(std::string_view name);
// The glyph name of a code in a base encoding; ".notdef" for unused codes.
std::string_view base_encoding_glyph(BaseEncoding encoding, std::uint8_t code);
// The encoding built into a font by its base name: Symbol for the Symbol faces, ZapfDingbats
// for the Dingbats faces, Standard for every other name (subset tag, case, separators and a
// trailing MT or PS do not count).
BaseEncoding standard_font_built_in_encoding(std::string_view raw_base_name);

// The glyph name of a code in StandardEncoding and in ISOLatin1Encoding; ".notdef" for a
// code the encoding leaves unused.
std::string_view standard_encoding_glyph_name(std::uint8_t code);
std::string_view latin1_encoding_glyph_name(std::uint8_t code);

// Unicode text (UTF-8) of a glyph name: the glyph list, then the uniXXXX / uXXXX[XX]
// forms, with a suffix after "." dropped and "_" ligatures joined.
std::optional<std::string> glyph_name_to_unicode(std::string_view name);
// The text (UTF-8) of a glyph name: the glyph list, then the uniXXXX and uXXXX forms.
std::optional<std::string> glyph_name_text(std::string_view glyph);

// The advance of a glyph, in 1/1000 em, in one of the standard faces named by its base
// name ("Times-Roman", "Helvetica-BoldOblique", "Courier", "Symbol", "ZapfDingbats"); none
// for another font or a glyph the face does not have.
std::optional<double> standard_font_glyph_width(std::string_view base_name, std::string_view glyph);
// Widths of the standard 14 fonts for a simple font without widths of its own, every code
// named by `glyph_names` or else by StandardEncoding; empty when the base name is none of
// them.
WidthMap standard_font_widths(std::string_view raw_base_name, const GlyphNameMap& glyph_names);

}  // namespace lq::fonts
