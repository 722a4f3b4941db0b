// Copying and freeing element trees. A document controls the depth of its tree, so neither
// may descend one call per level: both keep the levels still to visit in a work list on the
// heap, whose size is bounded by the tree's element count.
#include <utility>

#include "xml/xml_tree.hpp"

namespace lq::xml {
namespace {

// Everything of an element except its children.
void copy_own_fields(const XmlElement& from, XmlElement& to) {
  to.name = from.name;
  to.text = from.text;
  to.namespace_uri = from.namespace_uri;
  to.attributes = from.attributes;
}

}  // namespace

XmlElement::XmlElement(const XmlElement& other) {
  copy_own_fields(other, *this);
  struct Pending {
    const XmlElement* from;
    XmlElement* to;
  };
  std::vector<Pending> work{{&other, this}};
  while (!work.empty()) {
    const Pending item = work.back();
    work.pop_back();
    // Reserved in full: the pointers kept in `work` into this list must stay valid.
    item.to->children.reserve(item.from->children.size());
    for (const XmlElement& child : item.from->children) {
      XmlElement& copy = item.to->children.emplace_back();
      copy_own_fields(child, copy);
      if (!child.children.empty()) work.push_back({&child, &copy});
    }
  }
}

XmlElement& XmlElement::operator=(const XmlElement& other) {
  // Copied first, so that `other` may live inside this element's own subtree.
  if (this != &other) *this = XmlElement(other);
  return *this;
}

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this == &other) return *this;
  // `other` may be a descendant of this element ("e = std::move(e.children[0])"): its
  // contents are taken out before the old subtree, which holds it, is released.
  XmlElement taken(std::move(other));
  name.swap(taken.name);
  text.swap(taken.text);
  children.swap(taken.children);
  namespace_uri.swap(taken.namespace_uri);
  attributes.swap(taken.attributes);
  return *this;  // `taken` frees the old contents
}

XmlElement::~XmlElement() {
  if (children.empty()) return;
  // The children lists still to free. Each list taken out is emptied of its elements'
  // own lists first, so the elements it then destroys hold no children and do not descend;
  // only the lists move, never the elements.
  std::vector<std::vector<XmlElement>> pending;
  pending.push_back(std::move(children));
  while (!pending.empty()) {
    std::vector<XmlElement> list = std::move(pending.back());
    pending.pop_back();
    for (XmlElement& element : list) {
      if (!element.children.empty()) pending.push_back(std::move(element.children));
    }
  }
}

}  // namespace lq::xml
