// Numbered lists on slides: the list styles a presentation names and the numbers of the
// items in one shape's text, counted as the text document counts its lists.
#include <algorithm>
#include <string>

#include "odf/odp_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

constexpr std::size_t kMaxOdpListStyles = 100000;

}  // namespace

void store_odp_list_style(OdpStyleTables& tables, OdpPendingListStyle& pending) {
  auto found = tables.list_styles.find(pending.name);
  if (found != tables.list_styles.end()) {
    found->second = std::move(pending.style);
  } else if (tables.list_styles.size() < kMaxOdpListStyles) {
    tables.list_styles.emplace(std::move(pending.name), std::move(pending.style));
  }
}

void OdpListNumbers::list_start(const xml::XmlTag& tag, const OdpStyleTables& tables) {
  const OdtListStyle* style = nullptr;
  if (const std::optional<std::string> name = xml::attr_local(tag, "style-name")) {
    const auto found = tables.list_styles.find(*name);
    if (found != tables.list_styles.end()) style = &found->second;
  }
  if (!style && !lists_.empty()) style = lists_.back();
  if (lists_.empty()) {
    const bool continued = xml::attr_local(tag, "continue-numbering").value_or(std::string()) == "true" ||
                           xml::attr_local(tag, "continue-list").has_value();
    counts_ = continued ? last_counts_ : std::array<std::uint64_t, kOdtListLevels>{};
  }
  // Lists nest no deeper than the element stack; the stack's own limit bounds this one.
  lists_.push_back(style);
}

void OdpListNumbers::list_end() {
  if (lists_.empty()) return;
  lists_.pop_back();
  if (lists_.empty()) last_counts_ = counts_;
}

void OdpListNumbers::item_start(const xml::XmlTag& tag, bool header) {
  Item item;
  item.header = header;
  item.start = list_item_start_value(tag);
  items_.push_back(item);
}

void OdpListNumbers::item_end() {
  if (!items_.empty()) items_.pop_back();
}

std::string OdpListNumbers::paragraph_label() {
  if (items_.empty() || lists_.empty()) return {};
  Item& item = items_.back();
  if (item.header || item.labelled) return {};
  item.labelled = true;
  const OdtListStyle* style = lists_.back();
  const std::size_t level = std::min<std::size_t>(lists_.size(), kOdtListLevels);
  count_list_item(counts_, level, style, item.start);
  if (!style || style->marks[level - 1] != OdtListMark::Number) return {};
  return list_item_label(*style, counts_, level);
}

}  // namespace lq::odf
