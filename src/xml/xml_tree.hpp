// The bounded XML tree: a whole document read into an element tree under four budgets that
// the caller chooses, with every failure in a fixed message naming the caller's format.
//
// The tree is built with the pull parser and namespace resolution. The only document type
// declaration accepted is one declaration before the root: a name, perhaps an external
// identifier whose DTD is never read, and at most an internal subset of element,
// attribute-list and notation declarations and internal general entities (xml_doctype.hpp). The entities are expanded
// in text and attribute values under fixed bounds (xml_entities.hpp); no attribute default is applied, and nothing
// outside the given bytes is ever read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "xml/xml_hash.hpp"

namespace lq::xml {

// Keyed hash map: its iteration order differs between processes and must not be relied on.
using XmlAttributeMap = std::unordered_map<std::string, std::string, KeyedStringHash, std::equal_to<>>;

// An element owns its subtree. Copying and destruction visit the subtree with an explicit
// work list rather than the call stack, so a tree of any depth is copied and freed without
// overflowing the stack; moves take the children over and touch no descendant.
struct XmlElement {
  XmlElement() = default;
  XmlElement(const XmlElement& other);
  XmlElement(XmlElement&&) noexcept = default;
  XmlElement& operator=(const XmlElement& other);
  XmlElement& operator=(XmlElement&& other) noexcept;
  ~XmlElement();

  // The local name: the name as written without everything up to its last ':'.
  std::string name;
  // All character data directly inside the element in document order (text, CDATA and
  // resolved references), untrimmed; text inside children is not included.
  std::string text;
  std::vector<XmlElement> children;
  // The namespace URI of the element's name; none when it is in no namespace. (The field
  // cannot be called `namespace`, which is a keyword.)
  std::optional<std::string> namespace_uri;
  // Every attribute keyed by its name as written ("xlink:href", "xmlns:p"), values
  // unescaped.
  XmlAttributeMap attributes;
};

// The four budgets of one parse. A value of 0 for max_events fails before anything is read.
struct XmlLimits {
  std::uint64_t max_events = 0;      // every event read, the end-of-input event included
  std::uint64_t max_nodes = 0;       // elements
  std::uint64_t max_depth = 0;       // open elements (the root is level 1)
  std::uint64_t max_text_bytes = 0;  // attribute names, values, text, CDATA and references
};

// Parses a whole document into its root element. Errors: LimitExceeded for the budgets,
// Xml for syntax errors of the parser, InvalidInput for everything else; every message
// names `label`. The depth of the returned tree is at most limits.max_depth.
Result<XmlElement> parse_xml_tree(std::string_view bytes, const XmlLimits& limits, std::string_view label);

inline constexpr std::string_view kExternalDtdIgnored =
    "document type declaration ignored; its external DTD was not read";
inline constexpr std::string_view kExternalEntitiesShown =
    "entity references that only the external DTD defines are shown as written";

// What a caller may ask of the tree beyond the default rules.
struct XmlTreeOptions {
  // Where the notices of the parse go: kExternalDtdIgnored when a document type declaration
  // names an external DTD (passed over, never fetched), and kExternalEntitiesShown when a
  // reference to an entity that only that DTD could define was kept as written ("&nbsp;").
  std::vector<std::string>* notices = nullptr;
};

// The same parse under the given options.
Result<XmlElement> parse_xml_tree(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                                  const XmlTreeOptions& tree_options);

// The same parse, with each child of the root handed to `take_root_child` whole as soon as
// it is closed, in document order, and not kept; beside it the root as read so far (name,
// namespace and attributes whole, text up to the child). The root returned has no children
// (its name, attributes and text are whole). A failure of `take_root_child` ends the parse
// with that failure. Budgets and messages are those of the whole tree, so a document too
// large to hold whole is read a subtree at a time.
using TakeRootChild = std::function<Status(const XmlElement& root, XmlElement&& child)>;
Result<XmlElement> parse_xml_tree(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                                  const XmlTreeOptions& tree_options, const TakeRootChild& take_root_child);

// What a reading that keeps no tree shows of one element. Every view borrows from the input
// or from the reader's own storage, which is reused for the next element: nothing of it may
// be kept past the call it is given to.
struct XmlVisitedElement {
  // The local name, as XmlElement::name.
  std::string_view name;
  // The namespace URI of the element's name, as XmlElement::namespace_uri.
  std::optional<std::string_view> namespace_uri;
  // Every attribute as the tree holds it (the name as written, the value unescaped), in the
  // order of the tag; no name is there twice.
  std::span<const std::pair<std::string_view, std::string_view>> attributes;
  // All character data directly inside the element, as XmlElement::text: empty as the
  // element opens, whole as it closes.
  std::string_view text;
};

// What a reading that keeps no tree is told of each element: `open` once its start tag is
// read (name, namespace and attributes whole, no text yet), `close` once it is closed (its
// text whole), each with its depth (the root at 0). A failure of either ends the reading
// with that failure.
class XmlElementVisitor {
 public:
  virtual ~XmlElementVisitor() = default;
  virtual Status open(const XmlVisitedElement& element, std::size_t depth) = 0;
  virtual Status close(const XmlVisitedElement& element, std::size_t depth) = 0;
};

// The same parse, budgets and messages as parse_xml_tree, building no tree: each element goes
// to `visitor` as it opens and closes, in document order, and is then forgotten. The root
// returned has no children (its name, attributes and text are whole).
Result<XmlElement> visit_xml_elements(std::string_view bytes, const XmlLimits& limits, std::string_view label,
                                      const XmlTreeOptions& tree_options, XmlElementVisitor& visitor);

// Whether the document's first element has the local name `local` and, when `ns` is
// given, that namespace URI. Never fails: malformed input gives false.
bool xml_root_is(std::string_view bytes, std::string_view local, std::optional<std::string_view> ns = std::nullopt);

// The value of the attribute whose key equals `name` as written, prefix included.
std::optional<std::string_view> element_attr(const XmlElement& element, std::string_view name);

// The children whose name equals `name` byte for byte, in document order.
std::vector<const XmlElement*> children_named(const XmlElement& element, std::string_view name);

// The walks below keep their own stack of open levels, so they take trees of any depth.

// Appends the element and then all its descendants in document order (pre-order).
void collect_xml_elements(const XmlElement& element, std::vector<const XmlElement*>& out);

// The element's trimmed text and then each child's deep text, the non-empty pieces joined
// with single spaces.
std::string element_text_deep(const XmlElement& element);

// The number of descendants (not the element itself) whose name equals `name` under ASCII
// case folding.
std::uint64_t count_named_descendants(const XmlElement& element, std::string_view name);
// The same operation under the name a second group of readers uses.
std::uint64_t count_descendants_by_name(const XmlElement& element, std::string_view name);
// The same count with the element itself included when its own name matches.
std::uint64_t count_named_elements(const XmlElement& element, std::string_view name);
// The counts of several names in one walk: counts[i] is count_named_descendants (or, with
// `include_element`, count_named_elements) of names[i]. A name listed twice counts in both
// places.
std::vector<std::uint64_t> count_names_in_one_walk(const XmlElement& element, std::span<const std::string_view> names,
                                                   bool include_element);

// Calls visit(element) for the element and each descendant in document order (pre-order).
// The stack holds one frame per open level: the element and the index of its next child, so
// trees of any depth are walked.
template <typename Visit>
void for_each_in_preorder(const XmlElement& root, Visit&& visit) {
  struct Frame {
    const XmlElement* element;
    std::size_t next_child;
  };
  visit(root);
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child == top.element->children.size()) {
      stack.pop_back();
      continue;
    }
    const XmlElement& child = top.element->children[top.next_child++];
    visit(child);
    // `top` is not used past this point: the push may move the frames.
    if (!child.children.empty()) stack.push_back({&child, 0});
  }
}

}  // namespace lq::xml
