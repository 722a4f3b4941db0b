// The body walk's lists: which list style an item follows (its list's, an outer list's, or
// its paragraph style's), the counters of each list level, continued lists, and the mark
// each item's first paragraph shows.
#include <algorithm>
#include <string>

#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// Item counts past this are not counted on: no list is that long, and labels stay short.

}  // namespace

Status OdtBodyWalker::list_start(const xml::XmlTag& tag) {
  const OdtListStyle* style = nullptr;
  if (const std::optional<std::string> name = xml::attr_local(tag, "style-name")) {
    if (name->size() > kMaxOdtIdentifierBytes) {
      return ConvertError::limit(odf_limit_text("ODT style identifier exceeds ", kMaxOdtIdentifierBytes, " bytes"));
    }
    const auto found = sheet_.list_styles.find(*name);
    if (found != sheet_.list_styles.end()) style = &found->second;
  }
  // A list without a style of its own follows the list it is nested in.
  if (!style && !lists_.empty()) style = lists_.back();
  if (lists_.empty()) {
    // An outermost list counts from the start, unless it continues an earlier list: the one
    // it names, or the one before it.
    list_counts_ = {};
    if (const std::optional<std::string> continued = xml::attr_local(tag, "continue-list")) {
      const auto found = list_counts_by_id_.find(*continued);
      list_counts_ = found != list_counts_by_id_.end() ? found->second : last_list_counts_;
    } else if (xml::attr_local(tag, "continue-numbering").value_or(std::string()) == "true") {
      list_counts_ = last_list_counts_;
    }
    list_id_ = xml::attr_local(tag, "id");
    if (list_id_ && list_id_->size() > kMaxOdtIdentifierBytes) list_id_.reset();
  }
  lists_.push_back(style);
  return ok_status();
}

void OdtBodyWalker::list_end() {
  if (lists_.empty()) return;
  lists_.pop_back();
  if (!lists_.empty()) return;
  last_list_counts_ = list_counts_;
  if (list_id_ && list_counts_by_id_.size() < kMaxOdtListIds) list_counts_by_id_[*list_id_] = list_counts_;
  list_id_.reset();
}

Status OdtBodyWalker::list_item_start(const xml::XmlTag& tag, bool header) {
  OdtOpenListItem item;
  item.header = header;
  item.start = list_item_start_value(tag);
  list_items_.push_back(item);
  return ok_status();
}

Result<std::string> OdtBodyWalker::next_list_marker(const std::optional<std::string>& paragraph_style) {
  if (list_items_.empty() || lists_.empty()) return std::string("\u2022");
  OdtOpenListItem& item = list_items_.back();
  // A list header and the further paragraphs of an item stand without a mark.
  if (item.header || item.labelled) return std::string();
  item.labelled = true;
  const OdtListStyle* style = lists_.back();
  if (!style) style = paragraph_list_style(sheet_, paragraph_style);
  const std::size_t level = std::min<std::size_t>(lists_.size(), kOdtListLevels);
  count_list_item(list_counts_, level, style, item.start);
  // Without a list style every item shows the usual bullet, as it was written.
  if (!style) return std::string("\u2022");
  std::string label = list_item_label(*style, list_counts_, level);
  LQ_TRY(count_label_bytes(label));
  return label;
}

}  // namespace lq::odf
