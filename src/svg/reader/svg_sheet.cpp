/*
 * Turns style sheet text into tables of merged styles and answers which settings apply to an
 * element. Text loses its comments, is cut into blocks, and each selector of a block's comma list
 * is filed by its form under an element type, a class, an id or a type with a class. A lookup
 * probes the four tables directly instead of testing every rule, then merges the hits from weakest
 * to strongest. The tables and the rule counter grow with each added sheet, so sheets must be
 * added in document order and before the lookups that depend on them.
 */
#include "svg/reader/svg_sheet.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "base/ascii.hpp"
#include "svg/reader/value_text.hpp"

namespace lq {

namespace {

// Bytes from 0x80 up pass, so a name with UTF-8 letters outside ASCII is accepted whole. The cast
// matters where char is signed, since such bytes would compare as negative there.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_name(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_name_char); }

// Lays `from` over `into`: what `from` sets wins, what it leaves unset keeps the older value. The
// tests ask whether a value is present, not what it is, so a font_bold of false still replaces
// true. A field added to SvgStyle needs its own line here, or style sheets lose it.
void merge(SvgStyle& into, const SvgStyle& from) {
  if (!std::holds_alternative<SvgPaintUnset>(from.fill)) into.fill = from.fill;
  if (!std::holds_alternative<SvgPaintUnset>(from.stroke)) into.stroke = from.stroke;
  if (from.even_odd) into.even_odd = from.even_odd;
  if (from.line_cap) into.line_cap = from.line_cap;
  if (from.line_join) into.line_join = from.line_join;
  if (from.miter_limit) into.miter_limit = from.miter_limit;
  if (from.dashes) into.dashes = from.dashes;
  if (from.dash_offset) into.dash_offset = from.dash_offset;
  if (from.stroke_width) into.stroke_width = from.stroke_width;
  if (from.font_size) into.font_size = from.font_size;
  if (from.font_family) into.font_family = from.font_family;
  if (from.font_bold) into.font_bold = from.font_bold;
  if (from.font_italic) into.font_italic = from.font_italic;
  if (from.text_anchor) into.text_anchor = from.text_anchor;
  if (from.fill_opacity) into.fill_opacity = from.fill_opacity;
  if (from.stroke_opacity) into.stroke_opacity = from.stroke_opacity;
  if (from.opacity) into.opacity = from.opacity;
  if (from.clip_even_odd) into.clip_even_odd = from.clip_even_odd;
  if (from.clip_path) into.clip_path = from.clip_path;
  if (from.display_none) into.display_none = from.display_none;
  if (from.color) into.color = from.color;
}

// The text without its comments.
std::string without_comments(std::string_view css) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = css.find("/*", pos);
    if (open == std::string_view::npos) break;
    out.append(css.substr(pos, open - pos));
    const std::size_t close = css.find("*/", open + 2);
    // An unclosed comment swallows the rest of the sheet; the text before it is kept.
    if (close == std::string_view::npos) return out;
    pos = close + 2;
  }
  out.append(css.substr(pos));
  return out;
}

// Where the block that opens at `open` ends (after its closing brace), nested blocks included.
std::size_t block_end(std::string_view css, std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t p = open; p < css.size(); ++p) {
    if (css[p] == '{') ++depth;
    if (css[p] == '}' && --depth == 0) return p + 1;
  }
  return css.size();
}

}  // namespace

void SvgStyleSheet::add_css(std::string_view text) {
  // Comments go first because a brace, comma or semicolon inside one would cut the rules in the
  // wrong place. The views below point into this copy, which therefore has to outlive the loop.
  const std::string css = without_comments(text);
  std::size_t pos = 0;
  while (pos < css.size()) {
    const std::size_t open = css.find('{', pos);
    if (open == std::string::npos) return;
    // An at-rule without a block (an import) ends at its semicolon.
    const std::size_t semicolon = css.find(';', pos);
    // With no semicolon left, the search gives npos, which is never below `open`, so the test
    // fails. For "@import url(a.css); .a{...}" the semicolon comes before the brace, and reading
    // resumes at " .a".
    if (semicolon < open &&
        trim_unicode_white_space(std::string_view(css).substr(pos, semicolon - pos)).starts_with('@')) {
      pos = semicolon + 1;
      continue;
    }
    const std::string_view selectors = trim_unicode_white_space(std::string_view(css).substr(pos, open - pos));
    // An at-rule's block is skipped with its nested braces: in "@media print{.a{fill:red}}
    // .b{...}" nothing is kept of .a, and reading goes on at " .b".
    if (selectors.starts_with('@') || selectors.find('@') != std::string_view::npos) {
      pos = block_end(css, open);
      continue;
    }
    const std::size_t close = css.find('}', open);
    // A last block without its closing brace is still read, up to the end of the text; `pos` then
    // lands past the end and the loop stops.
    const std::size_t end = close == std::string::npos ? css.size() : close;
    const SvgStyle style = parse_svg_style(std::string_view(css).substr(open + 1, end - open - 1));
    std::size_t start = 0;
    for (;;) {
      // The block is parsed once and its style given to each selector: ".a, .b{...}" makes two
      // calls of add_rule. After the last comma, npos serves as the length and takes the
      // remainder.
      const std::size_t comma = selectors.find(',', start);
      add_rule(
          trim_unicode_white_space(selectors.substr(start, comma == std::string_view::npos ? comma : comma - start)),
          style);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    pos = end + 1;
  }
}

// Files a style under one selector, or drops it when the selector is not one of the four simple
// forms. Class and id keys keep their case while type names are lowered, as style_for does when it
// looks them up. So "Rect.Big" is filed in typed_classes_ as "rect.Big".
void SvgStyleSheet::add_rule(std::string_view selector, const SvgStyle& style) {
  std::unordered_map<std::string, Entry>* table = nullptr;
  std::string key;
  if (selector.starts_with('.') && is_name(selector.substr(1))) {
    table = &classes_;
    key = selector.substr(1);
  } else if (selector.starts_with('#') && is_name(selector.substr(1))) {
    table = &ids_;
    key = selector.substr(1);
  } else {
    const std::size_t dot = selector.find('.');
    const std::string_view type = selector.substr(0, dot);
    // Combinators, "*", attribute selectors, pseudo-classes and an empty selector stop here,
    // because they hold characters no name may have or no name at all. ".a.b" stops too: its first
    // dot is at 0, which leaves an empty type.
    if (!is_name(type)) return;
    if (dot == std::string_view::npos) {
      table = &types_;
      key = ascii_lower(type);
    } else {
      if (!is_name(selector.substr(dot + 1))) return;
      table = &typed_classes_;
      key = ascii_lower(type) + "." + std::string(selector.substr(dot + 1));
    }
  }
  // The flags are raised only once the selector has been accepted, so a dropped rule does not set
  // them.
  if (style.clip_path) has_clips_ = true;
  if (style.display_none) has_display_ = true;
  Entry& entry = (*table)[key];
  merge(entry.style, style);
  entry.order = ++rules_;
}

// Collects at most one entry per table key, then merges them so that later ones overwrite earlier
// ones. With "rect{...}" and ".a{...}" both setting fill, a rect of class a gets ranks 1 and 10,
// and the class's fill wins wherever the two rules stand.
SvgStyle SvgStyleSheet::style_for(std::string_view element, std::string_view id, std::string_view classes) const {
  SvgStyle style;
  if (rules_ == 0) return style;
  // (specificity, order, entry) of each rule that chooses the element.
  std::vector<std::tuple<int, std::size_t, const Entry*>> chosen;
  const std::string type = ascii_lower(element);
  if (auto found = types_.find(type); found != types_.end())
    chosen.emplace_back(1, found->second.order, &found->second);
  std::size_t pos = 0;
  while (pos < classes.size()) {
    while (pos < classes.size() && is_xml_white_space(classes[pos])) ++pos;
    std::size_t end = pos;
    while (end < classes.size() && !is_xml_white_space(classes[end])) ++end;
    if (end > pos) {
      // A class name listed twice adds the same entry twice; the copies sort next to each other,
      // so the second merge changes nothing.
      const std::string name(classes.substr(pos, end - pos));
      if (auto found = classes_.find(name); found != classes_.end()) {
        chosen.emplace_back(10, found->second.order, &found->second);
      }
      // The key must be built just as add_rule builds it. The dot cannot occur within a name, so a
      // type and class pair has one spelling only.
      if (auto found = typed_classes_.find(type + "." + name); found != typed_classes_.end()) {
        chosen.emplace_back(11, found->second.order, &found->second);
      }
    }
    pos = end;
  }
  if (!id.empty()) {
    if (auto found = ids_.find(std::string(id)); found != ids_.end()) {
      chosen.emplace_back(100, found->second.order, &found->second);
    }
  }
  // No two entries share an order number, so the result does not depend on how the sort treats
  // ties.
  std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
  });
  for (const auto& [specificity, order, entry] : chosen) merge(style, entry->style);
  return style;
}

}  // namespace lq
