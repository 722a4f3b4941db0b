// The reading passes of the ReqIF converter: from the parsed tree of a ReqIF exchange
// document, the names of its types and attribute definitions, its requirement objects
// (SPEC-OBJECT) with their attribute values, its relations (SPEC-RELATION) and the order and
// nesting level in which its specification hierarchies list the requirements. References are
// matched only against identifiers defined in the same document and never fetched; XHTML
// values are reduced to plain text. What had to be left out is reported as warning texts.
//
// Element names are compared as local names and attribute names as written, byte for byte.
// Every pass walks the pre-order element list once; the hierarchy walk recurses once per
// CHILDREN level, which the tree's depth budget bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "xml/xml_hash.hpp"
#include "xml/xml_tree.hpp"

namespace lq::reqif {

inline constexpr std::size_t kMaxObjects = 200000;
inline constexpr std::size_t kMaxRelations = 200000;
inline constexpr std::size_t kMaxAttributes = 128;
inline constexpr std::size_t kMaxValueBytes = 2097152;
// The text the document may place on its pages; the object and relation passes hold their
// stored texts to the same bound so that references repeated many times, or values nested
// inside one another, cannot make the model grow past what could ever be shown.
inline constexpr std::uint64_t kMaxRenderedText = 67108864;

using NameMap = std::unordered_map<std::string, std::string, xml::KeyedStringHash, std::equal_to<>>;

// The document's type names and attribute-definition names, by identifier.
struct ReqifDefinitions {
  NameMap type_names;
  NameMap attribute_names;
};

struct ReqifObject {
  std::string identifier;
  std::string name;
  std::string description;
  std::string type_name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// The requirement objects by identifier. A later object with an identifier already held
// replaces the earlier one in its place, so `list` keeps the order of first appearance.
struct ReqifObjects {
  std::vector<ReqifObject> list;
  std::unordered_map<std::string, std::size_t, xml::KeyedStringHash, std::equal_to<>> index;

  const ReqifObject* find(std::string_view identifier) const;
  std::size_t size() const { return list.size(); }
};

struct ReqifRelation {
  std::string identifier;
  std::string source;
  std::string target;
  std::string type_name;
};

// One line of the requirement listing.
struct ReqifEntry {
  std::uint64_t level = 0;
  std::string identifier;
};

// The entries in walk order and the identifiers that already have one.
struct ReqifListing {
  std::vector<ReqifEntry> entries;
  std::unordered_set<std::string, xml::KeyedStringHash, std::equal_to<>> placed;
};

// The first element, in pre-order from the element itself, whose local name is `name`.
const xml::XmlElement* find_named_element(const xml::XmlElement& element, std::string_view name);

// The value text of find_named_element(element, name), or the empty text without one.
std::string reqif_reference_text(const xml::XmlElement& element, std::string_view name);

// The bytes a stored object adds to the page text: its identifier, name, description, type
// name and its attribute text ("{name}: {value}" pairs joined by "; ").
std::uint64_t reqif_object_text_bytes(const ReqifObject& object);

// The attribute text of an object: each pair as "{name}: {value}", joined by "; ".
std::string reqif_attribute_text(const ReqifObject& object);

ReqifDefinitions read_reqif_definitions(const std::vector<const xml::XmlElement*>& elements,
                                        const std::optional<std::string>& document_ns);

// `text_base` is the page text already placed (title and version); the objects' own text
// is held to kMaxRenderedText on top of it.
Result<ReqifObjects> read_reqif_objects(const std::vector<const xml::XmlElement*>& elements,
                                        const std::optional<std::string>& document_ns,
                                        const ReqifDefinitions& definitions, std::vector<std::string>& warnings,
                                        std::uint64_t text_base = 0);

Result<std::vector<ReqifRelation>> read_reqif_relations(const std::vector<const xml::XmlElement*>& elements,
                                                        const std::optional<std::string>& document_ns,
                                                        const ReqifDefinitions& definitions);

void walk_reqif_hierarchy(const xml::XmlElement& children, std::uint64_t level, const ReqifObjects& objects,
                          ReqifListing& listing, std::vector<std::string>& warnings);

}  // namespace lq::reqif
