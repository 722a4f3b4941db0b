// The read-only walks over a finished tree. A document chooses the depth of its tree, so no
// walk recurses: each keeps its open levels in a stack on the heap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_tree.hpp"

namespace lq::xml {

std::optional<std::string_view> element_attr(const XmlElement& element, std::string_view name) {
  const auto it = element.attributes.find(name);
  if (it == element.attributes.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::vector<const XmlElement*> children_named(const XmlElement& element, std::string_view name) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& child : element.children) {
    if (child.name == name) out.push_back(&child);
  }
  return out;
}

void collect_xml_elements(const XmlElement& element, std::vector<const XmlElement*>& out) {
  for_each_in_preorder(element, [&out](const XmlElement& e) { out.push_back(&e); });
}

std::string element_text_deep(const XmlElement& element) {
  // Joining the non-empty pieces of each level with single spaces is the same as joining
  // all non-empty trimmed texts of the subtree, in pre-order, with single spaces.
  std::string out;
  for_each_in_preorder(element, [&out](const XmlElement& e) {
    const std::string_view own = trim_unicode_white_space(e.text);
    if (own.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out.append(own);
  });
  return out;
}

std::uint64_t count_named_descendants(const XmlElement& element, std::string_view name) {
  std::uint64_t count = 0;
  for_each_in_preorder(element, [&](const XmlElement& e) {
    if (&e != &element && equals_ascii_ci(e.name, name)) ++count;
  });
  return count;
}

std::uint64_t count_descendants_by_name(const XmlElement& element, std::string_view name) {
  return count_named_descendants(element, name);
}

std::uint64_t count_named_elements(const XmlElement& element, std::string_view name) {
  return count_named_descendants(element, name) + (equals_ascii_ci(element.name, name) ? 1 : 0);
}

std::vector<std::uint64_t> count_names_in_one_walk(const XmlElement& element, std::span<const std::string_view> names,
                                                   bool include_element) {
  std::vector<std::uint64_t> counts(names.size(), 0);
  for_each_in_preorder(element, [&](const XmlElement& e) {
    if (&e == &element && !include_element) return;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (e.name.size() == names[i].size() && equals_ascii_ci(e.name, names[i])) ++counts[i];
    }
  });
  return counts;
}

}  // namespace lq::xml
