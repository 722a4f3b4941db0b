// Feeds arbitrary bytes to the XML pull parser in each configuration, to the tree builder
// under small budgets and to the attribute helpers. Besides faults, it checks the reader's
// promises: events tile the input exactly (every byte belongs to the raw slice of one
// event, in order), views borrow from the input, and a tree never exceeds its budgets. The
// readings that keep only part of the tree, or none, must see what the whole tree holds. A
// document decoded from its declared encoding is UTF-8 that names UTF-8, so it is read as
// it stands the next time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace {

using namespace lq::xml;

constexpr XmlLimits kFuzzLimits{20000, 5000, 32, 1 << 20};
constexpr std::size_t kMaxEventsPerPass = 100000;

void check(bool condition) {
  if (!condition) std::abort();
}

bool inside(std::string_view outer, std::string_view inner) {
  const auto o = reinterpret_cast<std::uintptr_t>(outer.data());
  const auto i = reinterpret_cast<std::uintptr_t>(inner.data());
  return i >= o && i + inner.size() <= o + outer.size();
}

void read_attributes(const XmlReader& reader, const XmlTag& tag, std::string_view input) {
  XmlAttrIter it = tag.attrs(true);
  while (auto item = it.next()) {
    check(item->attr.offset <= input.size());
    if (item->fault != XmlAttrFault::None && item->fault != XmlAttrFault::Duplicate) continue;
    check(inside(input, item->attr.raw) && inside(item->attr.raw, item->attr.raw_value));
    (void)item->attr.value();
    (void)reader.resolve_attribute(item->attr.key);
    (void)attr_local(tag, item->attr.local_name());
  }
  (void)attr_rel_id(tag);
  (void)attr_i64(attr_local(tag, "val"), 0);
  (void)attr_f64(attr_local(tag, "w"), 0.0);
  if (auto colour = attr_local(tag, "color")) (void)attr_hex_color(*colour, "#000000");
}

void read_events(std::string_view input, XmlReaderOptions options) {
  XmlReader reader(input, options);
  std::size_t expected_offset = input.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (std::size_t n = 0; n < kMaxEventsPerPass; ++n) {
    auto ev = reader.next();
    if (!ev.ok()) return;
    check(ev->offset == expected_offset && reader.offset_of(ev->raw) == ev->offset);
    check(inside(input, ev->raw) && inside(ev->raw, ev->content));
    expected_offset += ev->raw.size();
    if (ev->kind == XmlEventKind::Eof) {
      check(ev->offset == input.size());
      return;
    }
    check(!ev->raw.empty());
    if (ev->is_tag() || ev->kind == XmlEventKind::Declaration) read_attributes(reader, ev->tag, input);
    if (ev->is_tag() || ev->kind == XmlEventKind::End) (void)reader.resolve_element(ev->tag.name);
    if (ev->kind == XmlEventKind::Reference) (void)resolve_entity_ref(ev->content, "fuzz");
  }
}

void walk_tree(const XmlElement& root) {
  std::vector<const XmlElement*> all;
  collect_xml_elements(root, all);
  check(all.size() <= kFuzzLimits.max_nodes);
  check(count_named_descendants(root, all.back()->name) < all.size());
  (void)children_named(root, all.back()->name);
  (void)element_text_deep(root);
  for (const XmlElement* e : all) {
    for (const auto& [key, value] : e->attributes) check(element_attr(*e, key) == std::string_view(value));
  }
}

// Checks each element a reading without a tree is shown against the whole tree's elements
// in document order: the same name, namespace and attributes as it opens, the same text as it
// closes, at the depth of its level.
class TreeChecker final : public XmlElementVisitor {
 public:
  explicit TreeChecker(const std::vector<const XmlElement*>* elements) : elements_(elements) {}
  lq::Status open(const XmlVisitedElement& element, std::size_t depth) override {
    check(depth == open_.size() && element.text.empty());
    if (elements_ != nullptr) {
      check(next_ < elements_->size());
      const XmlElement& expected = *(*elements_)[next_];
      check(element.name == expected.name && element.namespace_uri.has_value() == expected.namespace_uri.has_value());
      if (element.namespace_uri) check(*element.namespace_uri == *expected.namespace_uri);
      check(element.attributes.size() == expected.attributes.size());
      for (const auto& [key, value] : element.attributes) {
        const auto found = expected.attributes.find(key);
        check(found != expected.attributes.end() && found->second == value);
      }
    }
    open_.push_back(next_++);
    return {};
  }
  lq::Status close(const XmlVisitedElement& element, std::size_t depth) override {
    check(!open_.empty() && depth + 1 == open_.size());
    if (elements_ != nullptr) check(element.text == (*elements_)[open_.back()]->text);
    open_.pop_back();
    return {};
  }
  std::size_t seen() const { return next_; }

 private:
  const std::vector<const XmlElement*>* elements_;
  std::vector<std::size_t> open_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view input(bytes);
  read_events(input, {});
  XmlReaderOptions options;
  options.resolve_namespaces = true;
  read_events(input, options);
  options.check_end_names = false;
  options.trim_text = true;
  {
    // Trimmed text events no longer tile the input; only faults and views are checked.
    XmlReader reader(input, options);
    for (std::size_t n = 0; n < kMaxEventsPerPass; ++n) {
      auto ev = reader.next();
      if (!ev.ok() || ev->kind == XmlEventKind::Eof) break;
      check(inside(input, ev->content));
    }
  }
  auto tree = parse_xml_tree(input, kFuzzLimits, "fuzz");
  if (tree.ok()) walk_tree(*tree);
  // Read a child of the root at a time, the document gives the same root and children, or
  // the same refusal.
  std::size_t taken = 0;
  const TakeRootChild take = [&](const XmlElement& root, XmlElement&& child) -> lq::Status {
    check(!tree.ok() || (taken < tree->children.size() && child.name == tree->children[taken].name &&
                         child.text == tree->children[taken].text && root.name == tree->name));
    ++taken;
    return {};
  };
  auto by_children = parse_xml_tree(input, kFuzzLimits, "fuzz", {}, take);
  check(by_children.ok() == tree.ok());
  if (tree.ok()) {
    check(taken == tree->children.size() && by_children->children.empty() && by_children->text == tree->text);
  } else {
    check(by_children.error().message == tree.error().message);
  }
  // Without a tree, the same elements in the same order, or the same refusal.
  std::vector<const XmlElement*> elements;
  if (tree.ok()) collect_xml_elements(*tree, elements);
  TreeChecker checker(tree.ok() ? &elements : nullptr);
  auto visited = visit_xml_elements(input, kFuzzLimits, "fuzz", {}, checker);
  check(visited.ok() == tree.ok());
  if (tree.ok()) {
    check(checker.seen() == elements.size() && visited->children.empty() && visited->text == tree->text);
  } else {
    check(visited.error().message == tree.error().message);
  }
  (void)xml_root_is(input, "a");
  (void)xml_root_is(input, "a", "urn:a");
  auto decoded = xml_document_as_utf8(input);
  if (decoded.ok() && decoded->has_value()) {
    check(lq::is_valid_utf8(**decoded) || !lq::is_valid_utf8(input));
    auto again = xml_document_as_utf8(**decoded);
    check(again.ok() && !again->has_value());
  }
  return 0;
}
