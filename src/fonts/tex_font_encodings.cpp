// TeX fonts' encodings by font name over the generated vectors (tex_font_encodings.hpp).
#include "fonts/tex_font_encodings.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "base/ascii.hpp"
#include "fonts/font_tables.hpp"
#include "fonts/standard_fonts.hpp"

namespace lq::fonts {

namespace {

// An EC font's name: "ec", two letters of its shape, four digits of its size (ecrm1000).
bool is_ec_font(std::string_view name) {
  // The size test comes first so that positions 2 and 3 and the range from 4 to the end exist when
  // they are read.
  if (name.size() != 8 || !name.starts_with("ec")) return false;
  const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  return letter(name[2]) && letter(name[3]) && std::all_of(name.begin() + 4, name.end(), is_ascii_digit);
}

// Binary search, so tex_font_encodings() has to be sorted by name; null when no entry matches
// exactly.
const std::array<std::string_view, 256>* find_tex_font(std::string_view name) {
  const std::span<const TexFontEncoding> fonts = tex_font_encodings();
  const auto it = std::lower_bound(fonts.begin(), fonts.end(), name,
                                   [](const TexFontEncoding& f, std::string_view n) { return f.name < n; });
  return it != fonts.end() && it->name == name ? it->encoding : nullptr;
}

// An exact entry wins over a family entry. For the family the trailing digits give way to "*":
// "cmtt9" is looked up as "cmtt*". A name without trailing digits, or of digits alone, has no
// family to try.
const std::array<std::string_view, 256>* tex_font_encoding(std::string_view name) {
  if (is_ec_font(name)) return &ec_font_encoding();
  if (name.size() > 32) return nullptr;
  if (const auto* own = find_tex_font(name)) return own;
  const std::size_t end = name.find_last_not_of("0123456789");
  if (end == std::string_view::npos || end + 1 == name.size()) return nullptr;
  return find_tex_font(std::string(name.substr(0, end + 1)) + "*");
}

}  // namespace

std::optional<std::string> tex_font_code_text(std::string_view tfm_name, std::uint32_t code) {
  const auto* encoding = tex_font_encoding(tfm_name);
  // The range test stands before the indexing: a code of 256 or more yields nothing instead of
  // reading past the table.
  if (!encoding || code >= encoding->size() || (*encoding)[code] == ".notdef") return std::nullopt;
  return glyph_name_to_unicode((*encoding)[code]);
}

}  // namespace lq::fonts
