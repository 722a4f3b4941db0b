// List labels of a text document: a list style of styles.xml or of the content's automatic
// styles says, per list level, whether items show a bullet character or a number ("1.",
// "a)", "2.1"); the body walk counts the items of each level and labels each item from its
// list's style.
#include <string>

#include "base/text_utf8.hpp"
#include "odf/internal.hpp"
#include "odf/odt_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

constexpr std::string_view kDefaultBullet = "\u2022";

// A bullet is one character; a longer value is not a bullet. Characters of a symbol font's
// private use area (U+F000 to U+F0FF, what word processors store for a symbol font's dot)
// have no glyph of their own here and show as the usual bullet.
std::string bullet_of(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->size() > 4) return std::string(kDefaultBullet);
  const std::string_view text = *value;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (text.size() == 3 && lead == 0xEF && (static_cast<unsigned char>(text[1]) & 0xFC) == 0x80) {
    return std::string(kDefaultBullet);
  }
  if (!is_valid_utf8(text) || trim_unicode_white_space(text).size() != text.size() || lead < 0x20 || lead == 0x7F) {
    return std::string(kDefaultBullet);
  }
  return std::string(text);
}

}  // namespace

void record_list_level(OdtListStyle& style, const xml::XmlTag& tag, std::string_view local) {
  const std::optional<std::size_t> level = read_numbering_level(tag);
  if (!level) return;
  const std::size_t at = *level - 1;
  if (local == "list-level-style-number") {
    style.marks[at] = OdtListMark::Number;
    read_numbering(style.numbers[at], tag, *level);
  } else {
    // A picture bullet shows as the usual bullet.
    style.marks[at] = OdtListMark::Bullet;
    style.bullets[at] =
        bullet_of(local == "list-level-style-bullet" ? xml::attr_local(tag, "bullet-char") : std::nullopt);
  }
}

std::optional<std::uint64_t> list_item_start_value(const xml::XmlTag& tag) {
  if (const std::optional<std::string> start = xml::attr_local(tag, "start-value")) {
    if (const std::optional<std::uint64_t> value = parse_odf_u64(*start); value && *value <= kMaxOdtListCount) {
      return *value;
    }
  }
  return std::nullopt;
}

void count_list_item(std::array<std::uint64_t, kOdtListLevels>& counts, std::size_t level, const OdtListStyle* style,
                     std::optional<std::uint64_t> start) {
  std::uint64_t& count = counts[level - 1];
  if (start) {
    count = *start;
  } else if (count == 0) {
    count = style ? style->numbers[level - 1].start : 1;
  } else if (count < kMaxOdtListCount) {
    ++count;
  }
  for (std::size_t deeper = level; deeper < kOdtListLevels; ++deeper) counts[deeper] = 0;
}

std::string list_item_label(const OdtListStyle& style, const std::array<std::uint64_t, kOdtListLevels>& counts,
                            std::size_t level) {
  if (level == 0 || level > kOdtListLevels) return std::string(kDefaultBullet) + ' ';
  std::string label;
  if (style.marks[level - 1] == OdtListMark::Number) {
    label = numbered_label(style.numbers, counts, level);
  } else {
    label = style.bullets[level - 1].empty() ? std::string(kDefaultBullet) : style.bullets[level - 1];
  }
  // The mark is set apart from the item's text, as its tab stop sets it apart on the page.
  if (!label.empty() && label.back() != ' ') label += ' ';
  return label;
}

const OdtListStyle* paragraph_list_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name) {
  if (!name || sheet.list_styles.empty()) return nullptr;
  std::string current = *name;
  for (std::size_t step = 0; step < kMaxOdtStyleChain; ++step) {
    const auto style = sheet.paragraph_styles.find(current);
    if (style == sheet.paragraph_styles.end()) return nullptr;
    if (style->second.list_style_name) {
      const auto list = sheet.list_styles.find(*style->second.list_style_name);
      return list == sheet.list_styles.end() ? nullptr : &list->second;
    }
    if (!style->second.parent_style_name) return nullptr;
    current = *style->second.parent_style_name;
  }
  return nullptr;
}

}  // namespace lq::odf
