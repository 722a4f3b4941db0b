/*
 * Bounds and cleans the text that goes into summary tables, and gathers child elements, counts and
 * attribute values from a parsed XML tree. Text is cut to 512 bytes, and child text holding a URL
 * is replaced whole.
 */
#include "xml_vocab3/summary_table.hpp"

#include <optional>
#include <utility>

#include "xml_vocab_kit/xml_summary_kit.hpp"

#include "base/text_utf8.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq::xml_vocab3 {

Status WideRows::push(std::vector<std::string> cells) {
  if (rows_.size() >= cap_) return ConvertError::limit(message_);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if ((cut_mask_ >> i) & 1U) cells[i] = truncate_text_512(cells[i]);
  }
  rows_.push_back(std::move(cells));
  return {};
}

std::string redacted_text(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  // The search covers the whole trimmed text before any cut, so a "://" past byte 512 still
  // replaces it.
  if (trimmed.find("://") != std::string_view::npos) return "[URL omitted]";
  return truncate_text_512(trimmed);
}

std::string child_text_redacted(const xml::XmlElement& element, std::string_view name) {
  for (const xml::XmlElement& child : element.children) {
    // The first match decides, even when its text is empty; later children of that name are not
    // tried.
    if (child.name == name) return redacted_text(child.text);
  }
  return {};
}

std::uint64_t count_sum(const xml::XmlElement& root, std::initializer_list<std::string_view> names) {
  std::uint64_t total = 0;
  // A name listed twice has its elements counted twice.
  for (const std::string_view name : names) xml_kit::bump(total, xml::count_named_descendants(root, name));
  return total;
}

std::string attr_local_or_dash(const xml::XmlElement& element, std::string_view name) {
  const std::optional<std::string_view> value = xml_kit::attr_local_ci(element, name);
  if (!value || value->empty()) return std::string(xml_kit::kDash);
  return truncate_text_512(*value);
}

std::vector<const xml::XmlElement*> named_children(const xml::XmlElement& element, std::string_view name) {
  std::vector<const xml::XmlElement*> out;
  for (const xml::XmlElement& child : element.children) {
    // The pointers refer into element.children, so the tree must outlive the result unchanged.
    if (child.name == name) out.push_back(&child);
  }
  return out;
}

}  // namespace lq::xml_vocab3
