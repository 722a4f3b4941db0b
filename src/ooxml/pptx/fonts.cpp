// Font families of presentation text: theme font references resolved to the theme's major
// and minor fonts, and every list ending in a generic family, so that a viewer without the
// named font falls back to a font of the same kind.
#include "base/font_family.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/drawingml/font_kind.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

bool is_generic(std::string_view name) {
  return name == "sans-serif" || name == "serif" || name == "monospace" || name == "cursive" || name == "fantasy" ||
         name == "system-ui";
}

// The last item of a comma-separated family list, trimmed and unquoted.
std::string_view last_family(std::string_view list) {
  const auto comma = list.rfind(',');
  std::string_view last = trim_unicode_white_space(comma == std::string_view::npos ? list : list.substr(comma + 1));
  if (last.size() >= 2 && (last.front() == '\'' || last.front() == '"') && last.back() == last.front())
    last = last.substr(1, last.size() - 2);
  return last;
}

std::string family_list(std::string_view family, std::optional<FontKind> hint) {
  family = trim_unicode_white_space(family);
  if (family.empty()) return std::string(generic_family_name(hint.value_or(FontKind::sans_serif)));
  if (is_generic(last_family(family))) return std::string(family);
  // A list of several names (a fallback stack) keeps its text and gains the generic of its
  // first name's kind.
  if (family.find(',') != std::string_view::npos) {
    std::string_view first = trim_unicode_white_space(family.substr(0, family.find(',')));
    if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"')) first = first.substr(1, first.size() - 2);
    const FontKind kind = hint ? *hint : font_kind_of(first).value_or(FontKind::sans_serif);
    return std::string(family) + ", " + std::string(generic_family_name(kind));
  }
  return css_font_family_list(family, hint);
}

}  // namespace

std::string typeface_font_family(const xml::XmlTag& tag, std::string_view typeface, const PresentationTheme& theme) {
  if (typeface.substr(0, 4) == "+mj-") return theme_font_family(theme, true);
  if (typeface.substr(0, 4) == "+mn-") return theme_font_family(theme, false);
  return family_list(dml::resolve_font_family(typeface), dml::font_kind_from_attributes(tag));
}

std::string with_generic_family(std::string_view family) { return family_list(family, std::nullopt); }

std::string theme_font_family(const PresentationTheme& theme, bool major) {
  return major ? family_list(theme.major_font, theme.major_font_kind)
               : family_list(theme.minor_font, theme.minor_font_kind);
}

}  // namespace lq::pptx
