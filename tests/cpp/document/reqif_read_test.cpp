// The ReqIF reading passes on trees built in the test: the object limit counts an identifier
// once, the element search starts at the element itself, and the hierarchy walk.
#include "xml_vocab2/reqif_read.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lq::reqif {
namespace {

// XML trees are built in memory and handed to the separate reading passes: objects, element
// search, hierarchy and definitions. The object and definition passes work on a flat list of
// element pointers made from the tree, while the search and the hierarchy walk take the tree
// itself. Helpers put elements in this namespace unless told otherwise, because the passes are
// given the root's namespace to compare against.
constexpr std::string_view kNs = "http://www.omg.org/spec/ReqIF/20110401/reqif.xsd";

xml::XmlElement element(std::string name, std::optional<std::string> ns = std::string(kNs)) {
  xml::XmlElement out;
  out.name = std::move(name);
  out.namespace_uri = std::move(ns);
  return out;
}

xml::XmlElement spec_object(const std::string& identifier) {
  xml::XmlElement out = element("SPEC-OBJECT");
  out.attributes.emplace("IDENTIFIER", identifier);
  return out;
}

// The pointers aim into root, so the list is good only while root lives and its children are not
// moved or changed.
std::vector<const xml::XmlElement*> listed(const xml::XmlElement& root) {
  std::vector<const xml::XmlElement*> out;
  xml::collect_xml_elements(root, out);
  return out;
}

TEST(ReqifRead, ObjectLimitCountsEachIdentifierOnce) {
  xml::XmlElement root = element("REQ-IF");
  root.children.reserve(kMaxObjects + 1);
  root.children.push_back(spec_object("o0"));
  root.children.push_back(spec_object("o0"));  // the same identifier again: replaces, no count
  // Starting at 1 gives kMaxObjects distinct identifiers together with o0, though there is one
  // element more than that. The limit is therefore reached but not passed.
  for (std::size_t i = 1; i < kMaxObjects; ++i) root.children.push_back(spec_object("o" + std::to_string(i)));
  std::vector<std::string> warnings;
  Result<ReqifObjects> objects = read_reqif_objects(listed(root), root.namespace_uri, {}, warnings);
  ASSERT_TRUE(objects.ok()) << objects.error().message;
  EXPECT_EQ(objects.value().size(), kMaxObjects);
  EXPECT_EQ(objects.value().list.front().identifier, "o0");

  root.children.push_back(spec_object("one-too-many"));
  // The tree is listed afresh because push_back may have moved the children and left older
  // pointers dangling.
  objects = read_reqif_objects(listed(root), root.namespace_uri, {}, warnings);
  ASSERT_FALSE(objects.ok());
  EXPECT_EQ(objects.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(objects.error().message, "ReqIF input exceeds 200000 specification objects");
}

TEST(ReqifRead, FindNamedElementIsPreOrderFromTheElementItself) {
  xml::XmlElement root = element("A");
  xml::XmlElement b = element("B");
  xml::XmlElement deep = element("C");
  deep.text = "deep";
  // Children are stored as copies, so each element must be complete before it is pushed into its
  // parent.
  b.children.push_back(deep);
  xml::XmlElement later = element("C");
  later.text = "later";
  root.children.push_back(b);
  root.children.push_back(later);
  // Comparing addresses proves that the element itself is returned and not a copy.
  EXPECT_EQ(find_named_element(root, "A"), &root);
  ASSERT_NE(find_named_element(root, "C"), nullptr);
  // Pre-order goes down through B first; a breadth-first search would meet the shallower "later"
  // before it.
  EXPECT_EQ(find_named_element(root, "C")->text, "deep");
  EXPECT_EQ(find_named_element(root, "D"), nullptr);
  EXPECT_EQ(reqif_reference_text(root, "C"), "deep");
  EXPECT_EQ(reqif_reference_text(root, "D"), "");
}

// An empty reference still creates the SPEC-OBJECT-REF element, just without text.
xml::XmlElement hierarchy(const std::string& reference) {
  xml::XmlElement out = element("SPEC-HIERARCHY");
  xml::XmlElement object = element("OBJECT");
  xml::XmlElement ref = element("SPEC-OBJECT-REF");
  ref.text = reference;
  object.children.push_back(std::move(ref));
  out.children.push_back(std::move(object));
  return out;
}

TEST(ReqifRead, WalkListsEachObjectOnceAndGoesOnBelowRepeatsAndGaps) {
  ReqifObjects objects;
  for (const char* id : {"a", "b", "c"}) {
    // The index maps an identifier to its position in the list, so the size must be read before
    // the object is appended.
    objects.index.emplace(id, objects.list.size());
    objects.list.push_back({id, id, "", "", {}});
  }
  // The finished tree holds a, then a again; below the repeat come b, missing and an entry with an
  // empty reference, and c lies below that last one.
  xml::XmlElement top = element("CHILDREN");
  top.children.push_back(hierarchy("a"));
  xml::XmlElement again = hierarchy("a");
  xml::XmlElement nested = element("CHILDREN");
  nested.children.push_back(hierarchy("b"));
  nested.children.push_back(hierarchy("missing"));
  xml::XmlElement gap = hierarchy("");
  xml::XmlElement below_gap = element("CHILDREN");
  below_gap.children.push_back(hierarchy("c"));
  gap.children.push_back(std::move(below_gap));
  nested.children.push_back(std::move(gap));
  again.children.push_back(std::move(nested));
  top.children.push_back(std::move(again));
  // An element that is not a hierarchy entry is passed over without a warning.
  top.children.push_back(element("OTHER"));

  ReqifListing listing;
  std::vector<std::string> warnings;
  walk_reqif_hierarchy(top, 0, objects, listing, warnings);
  ASSERT_EQ(listing.entries.size(), 3U);
  EXPECT_EQ(listing.entries[0].identifier, "a");
  EXPECT_EQ(listing.entries[0].level, 0U);
  EXPECT_EQ(listing.entries[1].identifier, "b");
  EXPECT_EQ(listing.entries[1].level, 1U);
  // The level follows nesting, not the entries listed: c is at 2 because the repeated a and the
  // entry without a reference each still count as a step down.
  EXPECT_EQ(listing.entries[2].identifier, "c");
  EXPECT_EQ(listing.entries[2].level, 2U);
  // The second warning comes from the empty reference, which is treated like an absent one. The
  // repeated a gives no warning.
  EXPECT_EQ(warnings, (std::vector<std::string>{"ReqIF hierarchy references missing SPEC-OBJECT missing",
                                                "ReqIF SPEC-HIERARCHY without SPEC-OBJECT-REF was omitted"}));
}

TEST(ReqifRead, DefinitionsKeepTheLaterNameAndSkipOtherNamespaces) {
  xml::XmlElement root = element("REQ-IF");
  xml::XmlElement first = element("SPEC-OBJECT-TYPE");
  first.attributes.emplace("IDENTIFIER", "t");
  first.attributes.emplace("LONG-NAME", "old");
  xml::XmlElement second = element("SPEC-RELATION-TYPE");
  second.attributes.emplace("IDENTIFIER", "t");
  second.attributes.emplace("NAME", "new");
  xml::XmlElement foreign = element("ATTRIBUTE-DEFINITION-STRING", std::string("urn:other"));
  foreign.attributes.emplace("IDENTIFIER", "d");
  foreign.attributes.emplace("LONG-NAME", "foreign");
  xml::XmlElement unnamed = element("ATTRIBUTE-DEFINITION-REAL");
  unnamed.attributes.emplace("IDENTIFIER", "r");
  // Order matters: both types share the identifier t in one map although their element names
  // differ, so the later "new" replaces "old".
  root.children = {first, second, foreign, unnamed};
  const ReqifDefinitions definitions = read_reqif_definitions(listed(root), root.namespace_uri);
  ASSERT_EQ(definitions.type_names.size(), 1U);
  EXPECT_EQ(definitions.type_names.at("t"), "new");
  // The two attribute definitions drop out for different reasons: one is in another namespace, the
  // other has no name.
  EXPECT_TRUE(definitions.attribute_names.empty());
}

}  // namespace
}  // namespace lq::reqif
