// Colour maps: what the scheme names of slide text and shapes (bg1, tx1, bg2, tx2, accent1
// ... folHlink) stand for. The master's p:clrMap maps them onto theme slots (a dark deck
// maps bg1 to dk1 and tx1 to lt1); a layout or slide keeps its master's map
// (a:masterClrMapping) or writes its own (a:overrideClrMapping).
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

constexpr std::string_view kMappedNames[] = {"bg1",     "tx1",     "bg2",     "tx2",     "accent1", "accent2",
                                             "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

ColourMap map_from(const xml::XmlTag& tag) {
  ColourMap map;
  for (std::string_view name : kMappedNames) {
    if (auto v = xml::attr_local(tag, name); v && !v->empty()) map.insert_or_assign(std::string(name), std::move(*v));
  }
  return map;
}

}  // namespace

Result<std::optional<ColourMap>> read_colour_map(std::string_view xml, std::uint64_t event_budget,
                                                 std::string_view label) {
  xml::XmlReader reader(xml);
  dml::ElementStack stack;
  for (std::uint64_t events = 0;;) {
    if (events >= event_budget) {
      return ConvertError::limit(std::string(label) + " colour map exceeds " + std::to_string(event_budget) +
                                 " XML events");
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) return std::optional<ColourMap>();
    if (event.kind == xml::XmlEventKind::End) {
      stack.pop();
      continue;
    }
    if (!event.is_tag()) continue;
    const std::string_view name = event.tag.local_name();
    // The part's own map: a child of the root (shapes and extension lists hold none).
    if (name == "clrMap" && stack.size() == 1) return std::optional<ColourMap>(map_from(event.tag));
    if (name == "overrideClrMapping" && stack.top() == "clrMapOvr" && stack.size() == 2)
      return std::optional<ColourMap>(map_from(event.tag));
    if (name == "masterClrMapping" && stack.top() == "clrMapOvr") return std::optional<ColourMap>();
    if (event.kind == xml::XmlEventKind::Start) stack.push(name);
  }
}

PresentationTheme apply_colour_map(const PresentationTheme& theme, const ColourMap& map) {
  PresentationTheme mapped = theme;
  for (const auto& [name, slot] : map) {
    // A slot is a theme colour (dk1, lt1, accent1 ...); resolving it through the theme's
    // own colours keeps a map onto a mapped name from chaining.
    const auto it = theme.colors.find(slot);
    mapped.colors.insert_or_assign(name, it != theme.colors.end() ? it->second : std::string("#000000"));
  }
  return mapped;
}

}  // namespace lq::pptx
