/*
 * Sorts a few known font family names into serif, sans-serif or monospace and builds a CSS font
 * list that ends in the matching generic name.
 */
#pragma once
#include <optional>
#include <string>
#include <string_view>
namespace lq {
enum class FontKind { serif, sans_serif, monospace };
inline std::optional<FontKind> font_kind_of(std::string_view f) {
  if (f == "Times New Roman" || f == "Georgia" || f == "Cambria" || f == "Garamond") return FontKind::serif;
  if (f == "Courier New" || f == "Consolas") return FontKind::monospace;
  if (f == "Calibri" || f == "Arial" || f == "Calibri Light") return FontKind::sans_serif;
  return std::nullopt;
}
inline std::string_view generic_family_name(FontKind k) {
  return k == FontKind::serif ? "serif" : k == FontKind::monospace ? "monospace" : "sans-serif";
}
// The hint wins over the name table, and an unknown name without a hint gets sans-serif. "Georgia"
// without a hint gives 'Georgia', serif.
inline std::string css_font_family_list(std::string_view family, std::optional<FontKind> hint) {
  return "'" + std::string(family) + "', " + std::string(generic_family_name(hint ? *hint : font_kind_of(family).value_or(FontKind::sans_serif)));
}
}
