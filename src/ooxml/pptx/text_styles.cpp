// The master text styles: the default paragraph and run properties of title, body and
// other text by level, read from the slide master.
#include "base/text_numbers.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

Result<MasterTextStyles> read_master_text_styles(std::span<const std::uint8_t> bytes, const PresentationTheme& theme,
                                                 std::uint64_t event_budget) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  MasterTextStyles styles;
  xml::XmlReader reader(input);
  dml::ElementStack stack;
  std::string_view list_name;
  std::optional<std::pair<std::uint64_t, LevelOverride>> level;
  std::uint64_t events = 0;
  auto store = [&] {
    auto& list = list_name == "titleStyle" ? styles.title : list_name == "bodyStyle" ? styles.body : styles.other;
    // Levels come from lvl1pPr to lvl9pPr in practice, but the name allows any number: a
    // level far beyond the others is kept only when the list can hold it.
    if (level->first < kMaxTextStyleLevels) {
      if (list.size() <= level->first) list.resize(static_cast<std::size_t>(level->first) + 1);
      LevelTextStyle style;
      overlay_level(style, level->second);
      list[static_cast<std::size_t>(level->first)] = std::move(style);
    }
    level.reset();
  };
  for (;;) {
    if (events >= event_budget) return ConvertError::limit("PPTX master text-style event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) return styles;
    const std::string_view name = event.tag.local_name();
    if (event.kind == xml::XmlEventKind::Start &&
        (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle")) {
      list_name = name;
    } else if (event.is_tag() && name != "pPr" && (stack.has("txStyles") || name == "txStyles")) {
      // Only p:txStyles: a master shape's own a:lstStyle belongs to that placeholder, whose
      // list style reaches the slides through the placeholder chain.
      read_list_level_element(event.tag, name, stack, theme, level);
      // A level written as an empty element (attributes, no children) is a level too.
      if (event.kind == xml::XmlEventKind::Empty && level && parse_list_level_name(name)) store();
    } else if (event.kind == xml::XmlEventKind::End) {
      if (parse_list_level_name(name)) {
        if (level) store();
      } else if (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle") {
        list_name = {};
      }
    }
    if (event.kind == xml::XmlEventKind::Start) stack.push(name);
    if (event.kind == xml::XmlEventKind::End) stack.pop();
  }
}

LevelTextStyle placeholder_text_defaults(const MasterTextStyles& styles, std::string_view key, std::uint64_t level) {
  const std::vector<LevelTextStyle>* list = &styles.other;
  if (key == "type:title" || key == "type:ctrTitle")
    list = &styles.title;
  else if (key == "type:body" || key == "type:obj" || key.substr(0, 4) == "idx:")
    list = &styles.body;
  if (list->size() > level) return (*list)[static_cast<std::size_t>(level)];
  if (!list->empty()) return list->front();
  return LevelTextStyle{};
}

}  // namespace lq::pptx
