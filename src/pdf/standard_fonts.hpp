// The standard font data this family keeps, for the families that draw text in the standard
// PostScript fonts themselves: the glyph names of the two built-in encodings, the advance
// widths of the standard faces and the text of a glyph name. Pure functions over constant
// tables; none of them fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// The glyph name of a code in StandardEncoding and in ISOLatin1Encoding; ".notdef" for a
// code the encoding leaves unused.
std::string_view standard_encoding_glyph_name(std::uint8_t code);
std::string_view latin1_encoding_glyph_name(std::uint8_t code);

// The advance of a glyph, in 1/1000 em, in one of the standard faces named by its base
// name ("Times-Roman", "Helvetica-BoldOblique", "Courier", "Symbol", "ZapfDingbats"); none
// for another font or a glyph the face does not have.
std::optional<double> standard_font_glyph_width(std::string_view base_name, std::string_view glyph);

// The text (UTF-8) of a glyph name: the glyph list, then the uniXXXX and uXXXX forms.
std::optional<std::string> glyph_name_text(std::string_view glyph);

}  // namespace lq
