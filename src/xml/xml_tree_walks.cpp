// The read-only walks over a finished tree. They recurse once per level; the tree's depth
// is bounded by the max_depth of the parse that built it.
#include <cstddef>

#include "ascii.hpp"
#include "xml/xml_tree.hpp"
#include "xml/xml_utf8.hpp"

namespace lq::xml {
namespace {

void append_text_deep(const XmlElement& element, std::string& out) {
  const std::string_view own = trim_unicode_white_space(element.text);
  if (!own.empty()) {
    if (!out.empty()) out.push_back(' ');
    out.append(own);
  }
  for (const XmlElement& child : element.children) append_text_deep(child, out);
}

}  // namespace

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
  out.push_back(&element);
  for (const XmlElement& child : element.children) collect_xml_elements(child, out);
}

std::string element_text_deep(const XmlElement& element) {
  // Joining the non-empty pieces of each level with single spaces is the same as joining
  // all non-empty trimmed texts of the subtree, in pre-order, with single spaces.
  std::string out;
  append_text_deep(element, out);
  return out;
}

std::uint64_t count_named_descendants(const XmlElement& element, std::string_view name) {
  std::uint64_t count = 0;
  for (const XmlElement& child : element.children) {
    if (equals_ascii_ci(child.name, name)) ++count;
    count += count_named_descendants(child, name);
  }
  return count;
}

std::uint64_t count_descendants_by_name(const XmlElement& element, std::string_view name) {
  return count_named_descendants(element, name);
}

}  // namespace lq::xml
