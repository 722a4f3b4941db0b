// The encodings of TeX's own fonts, by their TeX font names: a bitmap font dvips makes of
// one has glyphs at the codes of the font's layout and names that say nothing ("BT" for
// code 65), while the document names the font ("cmr10", "ecrm1000").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq::fonts {

// The text (UTF-8) of the glyph at `code` of the TeX font `tfm_name`, through the font's own
// encoding: a Computer Modern font's (by its name, else its family's when every font of the
// family has the same: "cmtt9"), an EC font's (T1). None for another font, an unused code or
// a glyph whose name tells no character.
std::optional<std::string> tex_font_code_text(std::string_view tfm_name, std::uint32_t code);

}  // namespace lq::fonts
