// The master text styles: the default paragraph and run properties of title, body and
// other text by level, read from the slide master.
#include "ooxml/pptx/internal.hpp"
#include "text_numbers.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

void read_text_style_element(const xml::XmlTag& tag, std::string_view name, const PresentationTheme& theme,
                             std::optional<std::pair<std::uint64_t, LevelTextStyle>>& level) {
  if (const auto n = parse_list_level_name(name)) {
    LevelTextStyle style;
    style.marL = static_cast<double>(xml::attr_i64(xml::attr_local(tag, "marL"), 0)) / 12700.0;
    const auto algn = xml::attr_local(tag, "algn");
    style.alignment = algn ? parse_paragraph_alignment(*algn) : ParaAlignment::Unset;
    level.emplace(*n, std::move(style));
    return;
  }
  if (!level) return;
  LevelTextStyle& s = level->second;
  if (name == "latin" || name == "ea" || name == "cs") {
    const auto typeface = xml::attr_local(tag, "typeface");
    if (!typeface) return;
    if (*typeface == "+mj-lt" || *typeface == "+mj-ea")
      s.typeface = theme.major_font;
    else if (*typeface == "+mn-lt" || *typeface == "+mn-ea")
      s.typeface = theme.minor_font;
    else
      s.typeface = dml::resolve_font_family(*typeface);
  } else if (name == "defRPr") {
    if (const auto sz = xml::attr_local(tag, "sz")) s.size = parse_f64_text(*sz).value_or(0) / 100.0;
    s.bold = parse_bool_text(xml::attr_local(tag, "b").value_or(""));
    s.italic = parse_bool_text(xml::attr_local(tag, "i").value_or(""));
  } else if (name == "buChar") {
    s.bullet = xml::attr_local(tag, "char").value_or("");
  } else if (name == "buNone") {
    s.bullet.clear();
  } else if (name == "srgbClr") {
    s.fill = solid_paint(xml::attr_hex_color(xml::attr_local(tag, "val").value_or(""), "#000000"), 1);
  } else if (name == "schemeClr") {
    s.fill = solid_paint(dml::resolve_scheme_color(theme.colors, xml::attr_local(tag, "val").value_or("")), 1);
  }
}

}  // namespace

Result<MasterTextStyles> read_master_text_styles(std::span<const std::uint8_t> bytes, const PresentationTheme& theme,
                                                 std::uint64_t event_budget) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  MasterTextStyles styles;
  xml::XmlReader reader(input);
  std::string_view list_name;
  std::optional<std::pair<std::uint64_t, LevelTextStyle>> level;
  std::uint64_t events = 0;
  for (;;) {
    if (events >= event_budget) return ConvertError::limit("PPTX master text-style event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) return styles;
    const std::string_view name = event.tag.local_name();
    if (event.kind == xml::XmlEventKind::Start &&
        (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle")) {
      list_name = name;
    } else if (event.is_tag()) {
      read_text_style_element(event.tag, name, theme, level);
    } else if (event.kind == xml::XmlEventKind::End) {
      if (parse_list_level_name(name)) {
        if (level) {
          auto& list = list_name == "titleStyle" ? styles.title : list_name == "bodyStyle" ? styles.body : styles.other;
          // Levels come from lvl1pPr to lvl9pPr in practice, but the name allows any
          // number: a level far beyond the others is kept only when the list can hold it.
          if (level->first < kMaxTextStyleLevels) {
            if (list.size() <= level->first) list.resize(static_cast<std::size_t>(level->first) + 1);
            list[static_cast<std::size_t>(level->first)] = std::move(level->second);
          }
          level.reset();
        }
      } else if (name == "titleStyle" || name == "bodyStyle" || name == "otherStyle") {
        list_name = {};
      }
    }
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
