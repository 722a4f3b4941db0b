#include "svg/reader/svg_conditions.hpp"

#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

// Calls `each` for every piece of `list` between the separators; stops and gives false as
// soon as `each` does.
template <typename Each>
bool all_pieces(std::string_view list, bool (*is_separator)(char), Each&& each) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && is_separator(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !is_separator(list[end])) ++end;
    if (end > pos && !each(list.substr(pos, end - pos))) return false;
    pos = end;
  }
  return true;
}

bool is_space(char c) { return is_ascii_white_space(c); }
bool is_comma(char c) { return c == ','; }

bool extensions_hold(std::string_view list) {
  return all_pieces(list, is_space, [](std::string_view) { return false; });
}

bool language_holds(std::string_view list) {
  // all_pieces stops at the first tag that matches: the list holds when it stopped.
  return !all_pieces(list, is_comma, [](std::string_view tag) {
    const std::string lower = ascii_lower(trim_unicode_white_space(tag));
    const bool match =
        lower == kSvgUserLanguage || (lower.size() > kSvgUserLanguage.size() && lower.starts_with(kSvgUserLanguage) &&
                                      lower[kSvgUserLanguage.size()] == '-');
    return !match;
  });
}

}  // namespace

bool svg_conditions_hold(const xml::XmlTag& tag) {
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string_view key = item->attr.key;
    if (key != "requiredExtensions" && key != "systemLanguage") continue;
    const std::string value = xml::attr_value_text(item->attr);
    const bool holds = key == "requiredExtensions" ? extensions_hold(value) : language_holds(value);
    if (!holds) return false;
  }
  return true;
}

}  // namespace lq
