/*
 * Reads a theme's colours, fonts and effect styles in one pass over its XML events. read_theme
 * starts from default_theme and overwrites what the part gives, so the rest keeps its built-in
 * value. It tracks the open elements on a stack and builds at most one effect style at a time;
 * read_theme_effect_element gets the first claim on the tags inside that style, and unclaimed ones
 * are tried as scheme colours or fonts. Effect colours are resolved against the scheme colours
 * read so far, so the scheme has to come first in the part.
 */
#include "ooxml/drawingml/theme.hpp"

#include <algorithm>

#include "ooxml/drawingml/font_kind.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::dml {

PresentationTheme default_theme() {
  PresentationTheme theme;
  theme.major_font = std::string(kDefaultFontFamily);
  theme.minor_font = std::string(kDefaultFontFamily);
  theme.colors = {
      {"dk1", "#000000"},     {"lt1", "#FFFFFF"},     {"dk2", "#1F1F1F"},     {"lt2", "#F2F2F2"},
      {"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"accent3", "#A5A5A5"}, {"accent4", "#FFC000"},
      {"accent5", "#5B9BD5"}, {"accent6", "#70AD47"}, {"hlink", "#0563C1"},   {"folHlink", "#954F72"},
  };
  return theme;
}

bool read_theme_effect_element(const xml::XmlTag& tag, std::string_view name, const ElementStack& ancestors,
                               const ThemeColors& colors, ThemeEffectStyle* style) {
  if (style == nullptr) return false;
  const bool is_color = name == "srgbClr" || name == "sysClr" || name == "schemeClr";
  if (name != "outerShdw" && name != "glow" && !is_color && name != "alpha" && !is_color_modifier_name(name)) {
    return false;
  }
  if (name == "outerShdw" || name == "glow") {
    if (!ancestors.has("effectLst")) return false;
    if (name == "outerShdw")
      style->outer_shadow = read_outer_shadow(tag);
    else
      style->glow = read_glow(tag);
    return true;
  }
  const bool in_shadow = ancestors.has("outerShdw");
  if (!in_shadow && !ancestors.has("glow")) return false;
  std::string* color = nullptr;
  double* opacity = nullptr;
  if (in_shadow) {
    if (style->outer_shadow) color = &style->outer_shadow->shadow.color, opacity = &style->outer_shadow->shadow.opacity;
  } else if (style->glow) {
    color = &style->glow->color, opacity = &style->glow->opacity;
  }
  // The element is inside a shadow or glow that was not stored, such as one outside effectLst. It
  // is still claimed, or read_theme would file its colour as a scheme colour.
  if (color == nullptr) return true;
  if (name == "srgbClr") {
    *color = xml::attr_hex_color(xml::attr_local(tag, "val").value_or(""), "#000000");
  } else if (name == "sysClr") {
    // In sysClr, val names a system colour and lastClr holds its last hex value, so lastClr goes
    // first.
    auto v = xml::attr_local(tag, "lastClr");
    if (!v) v = xml::attr_local(tag, "val");
    *color = xml::attr_hex_color(v.value_or(""), "#000000");
  } else if (name == "schemeClr") {
    *color = resolve_scheme_color(colors, xml::attr_local(tag, "val").value_or(""));
  } else if (name == "alpha") {
    *opacity = clamp_opacity(static_cast<double>(xml::attr_i64(xml::attr_local(tag, "val"), 100000)) / 100000.0);
  } else {
    // Modifiers change the colour set so far, so their order in the file counts.
    apply_color_modifier({color, opacity}, name, xml::attr_i64(xml::attr_local(tag, "val"), 0));
  }
  return true;
}

Result<PresentationTheme> read_theme(std::span<const std::uint8_t> bytes, std::uint64_t event_budget) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  PresentationTheme theme = default_theme();
  xml::XmlReader reader(input);
  ElementStack stack;
  std::optional<ThemeEffectStyle> current;
  std::uint64_t events = 0;
  for (;;) {
    // The check comes before the read and the end of input counts too: a part with 10 events
    // including the end needs a budget of 10.
    if (events >= event_budget) return ConvertError::limit("theme XML event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) return theme;
    if (event.kind == xml::XmlEventKind::End) {
      if (event.tag.local_name() == "effectStyle" && current) {
        theme.effect_styles.push_back(std::move(*current));
        current.reset();
      }
      stack.pop();
      continue;
    }
    if (!event.is_tag()) continue;
    const std::string_view name = event.tag.local_name();
    const bool start = event.kind == xml::XmlEventKind::Start;
    if (name == "effectStyle" && !stack.empty() && stack.top() == "effectStyleLst") {
      // An effectStyle without content gets no End event to store it, so it is added at once as an
      // empty entry, which keeps later styles at their place in the list.
      if (start)
        current = ThemeEffectStyle{};
      else
        theme.effect_styles.emplace_back();
    } else if (!read_theme_effect_element(event.tag, name, stack, theme.colors, current ? &*current : nullptr)) {
      if ((name == "srgbClr" || name == "sysClr") && !stack.empty()) {
        std::optional<std::string> value;
        if (name == "srgbClr") {
          value = xml::attr_local(event.tag, "val");
        } else {
          value = xml::attr_local(event.tag, "lastClr");
          if (!value) value = xml::attr_local(event.tag, "val");
        }
        // The parent element names the entry: srgbClr inside accent1 replaces the default accent1.
        // Without the attribute the old value stays.
        if (value) theme.colors.insert_or_assign(std::string(stack.top()), xml::attr_hex_color(*value, "#000000"));
      } else if (name == "latin") {
        const auto typeface = xml::attr_local(event.tag, "typeface");
        if (typeface && !typeface->empty()) {
          if (stack.has("majorFont")) {
            theme.major_font = resolve_font_family(*typeface);
            theme.major_font_kind = font_kind_from_attributes(event.tag);
          } else if (stack.has("minorFont")) {
            theme.minor_font = resolve_font_family(*typeface);
            theme.minor_font_kind = font_kind_from_attributes(event.tag);
          }
        }
      }
    }
    // Pushed last, so that stack.top() above is still the parent of the current tag.
    if (start) stack.push(name);
  }
}

Result<PresentationTheme> read_theme_part(std::vector<std::uint8_t> xml, std::uint64_t event_budget) {
  auto theme = read_theme(xml, event_budget);
  // The swap frees the buffer, which clear() need not do. It must follow read_theme, which reads
  // the bytes in place.
  std::vector<std::uint8_t>().swap(xml);
  return theme;
}

}  // namespace lq::dml
