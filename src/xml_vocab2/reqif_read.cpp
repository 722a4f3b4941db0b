// The reading passes of reqif_read.hpp.
#include "xml_vocab2/reqif_read.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab2/vocab_notices.hpp"

namespace lq::reqif {
namespace {

using xml::XmlElement;
using xml_vocab_notices::reqif_value_text;

// The kinds of definition reference an attribute value is looked up by, in this order: the
// five plain kinds, then the boolean and XHTML kinds, so that those values (an XHTML text is
// most documents' main requirement text) are shown under their definition's name too.
constexpr std::array<std::string_view, 7> kDefinitionRefs = {
    "ATTRIBUTE-DEFINITION-STRING-REF", "ATTRIBUTE-DEFINITION-ENUMERATION-REF", "ATTRIBUTE-DEFINITION-INTEGER-REF",
    "ATTRIBUTE-DEFINITION-REAL-REF",   "ATTRIBUTE-DEFINITION-DATE-REF",        "ATTRIBUTE-DEFINITION-BOOLEAN-REF",
    "ATTRIBUTE-DEFINITION-XHTML-REF"};

// Shared by the object and relation passes, with the same wording as TextBudget uses, so the bound
// reads the same wherever it is hit.
std::string rendered_text_message() {
  return "ReqIF rendered text exceeds " + std::to_string(kMaxRenderedText) + " bytes";
}

// Saturating addition: a sum that would wrap becomes UINT64_MAX and so still fails every later
// comparison with the bound.
void add_bytes(std::uint64_t& total, std::uint64_t bytes) {
  total = total > UINT64_MAX - bytes ? UINT64_MAX : total + bytes;
}

// Two empty optionals compare equal, so in a document without a namespace the elements without one
// match.
bool in_document_ns(const XmlElement& element, const std::optional<std::string>& document_ns) {
  return element.namespace_uri == document_ns;
}

// Looks at direct children only, unlike find_named_element, which searches the whole subtree. The
// structural elements VALUES, OBJECT and CHILDREN are found this way so that one nested deeper
// isn't taken for the element's own.
const XmlElement* first_child_named(const XmlElement& element, std::string_view name) {
  for (const XmlElement& child : element.children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}

// The first attribute of the two that is present, as stored.
std::optional<std::string_view> attr_either(const XmlElement& element, std::string_view first,
                                            std::string_view second) {
  // Presence decides, not content: a first attribute that is present but empty still wins over the
  // second.
  if (std::optional<std::string_view> value = xml::element_attr(element, first)) return value;
  return xml::element_attr(element, second);
}

// The value text of the first `name` found in the subtrees of the element's children, in
// document order (the element itself is not looked at).
std::optional<std::string> first_in_children(const XmlElement& element, std::string_view name) {
  for (const XmlElement& child : element.children) {
    // An element that is found but has no text gives an empty string, not nullopt. Callers can
    // thus tell an empty value from a missing one.
    if (const XmlElement* found = find_named_element(child, name)) return reqif_value_text(*found);
  }
  return std::nullopt;
}

// The mapped name of a reference, or the reference itself when nothing maps it.
std::string mapped_name(const NameMap& names, std::string reference) {
  const auto found = names.find(reference);
  // The reference is moved only when the lookup failed. A reference to an undefined identifier is
  // therefore shown as its raw text.
  return found == names.end() ? std::move(reference) : found->second;
}

// Exactly kMaxValueBytes is still accepted. Callers use it on each source of a value, so no route
// into the attribute list skips the bound.
Status check_value_size(std::size_t bytes) {
  if (bytes <= kMaxValueBytes) return {};
  return ConvertError::limit("ReqIF attribute value exceeds " + std::to_string(kMaxValueBytes) + " bytes");
}

// The value of one ATTRIBUTE-VALUE-* element.
Result<std::string> attribute_value(const XmlElement& value) {
  // Sources are tried in order: the THE-VALUE attribute, a THE-VALUE element below, the
  // enumeration references, then the element's whole text. The attribute's size is tested before
  // it is copied.
  if (const std::optional<std::string_view> the_value = xml::element_attr(value, "THE-VALUE")) {
    LQ_TRY(check_value_size(the_value->size()));
    return std::string(*the_value);
  }
  std::optional<std::string> text = first_in_children(value, "THE-VALUE");
  // References "low" and "high" become "low, high". An enumeration without references yields an
  // empty text, which counts as a value, so the whole-text fallback further down isn't used for
  // it.
  if (!text && value.name == "ATTRIBUTE-VALUE-ENUMERATION") {
    // Joined as the texts come, so that a list far over the bound fails without being built.
    std::string joined;
    xml_vocab_notices::EnumValueRefTexts refs(value);
    bool first = true;
    while (const std::optional<std::string> ref = refs.next()) {
      if (!first) joined += ", ";
      first = false;
      joined += *ref;
      LQ_TRY(check_value_size(joined.size()));
    }
    text = std::move(joined);
  }
  if (!text) text = reqif_value_text(value);
  LQ_TRY(check_value_size(text->size()));
  return std::move(*text);
}

// Reads the values of one SPEC-OBJECT into `object`. `budget_left` is the text the object
// may still add before the page text would exceed its bound.
Status read_values(const XmlElement& spec_object, ReqifObject& object, const ReqifDefinitions& definitions,
                   std::vector<std::string>& warnings, std::uint64_t budget_left) {
  // Only the object's own VALUES child counts, and an object without one is valid and simply has
  // no attributes.
  const XmlElement* values = first_child_named(spec_object, "VALUES");
  if (values == nullptr) return {};
  // Starts from the identifier, name, description and type name, so the caller must have filled
  // those in before this call.
  std::uint64_t used = reqif_object_text_bytes(object);
  for (const XmlElement& value : values->children) {
    if (!value.name.starts_with("ATTRIBUTE-VALUE-")) continue;
    std::string reference;
    // The order of the kinds decides, not the order in the document. If none is found the
    // reference stays empty and is looked up as such.
    for (const std::string_view kind : kDefinitionRefs) {
      if (const XmlElement* ref = find_named_element(value, kind)) {
        reference = reqif_value_text(*ref);
        break;
      }
    }
    std::string name = mapped_name(definitions.attribute_names, std::move(reference));
    LQ_ASSIGN_OR_RETURN(std::string text, attribute_value(value));
    if (value.name == "ATTRIBUTE-VALUE-XHTML")
      warnings.emplace_back("ReqIF XHTML attribute values are flattened to inert text");
    // The first 128 attributes are kept. The next one adds a single warning and ends the loop, so
    // the object itself survives. Its value has already been read by then, so an oversized value
    // there is still an error.
    if (object.attributes.size() >= kMaxAttributes) {
      warnings.push_back("ReqIF object " + object.identifier + " has more than " + std::to_string(kMaxAttributes) +
                         " attributes; extras were omitted");
      break;
    }
    // "{name}: {value}", and "; " before every pair but the first.
    add_bytes(used, name.size() + 2 + text.size() + (object.attributes.empty() ? 0 : 2));
    if (used > budget_left) return ConvertError::limit(rendered_text_message());
    object.attributes.emplace_back(std::move(name), std::move(text));
  }
  return {};
}

}  // namespace

// The index maps an identifier to a position in `list`. The returned pointer refers into that
// vector, so it holds only until the list is changed.
const ReqifObject* ReqifObjects::find(std::string_view identifier) const {
  const auto found = index.find(identifier);
  return found == index.end() ? nullptr : &list[found->second];
}

// Uses its own stack instead of recursion, so a deep tree doesn't use up the call stack. The
// result points into the given tree and lives as long as that does.
const XmlElement* find_named_element(const XmlElement& element, std::string_view name) {
  std::vector<const XmlElement*> stack{&element};
  while (!stack.empty()) {
    const XmlElement* node = stack.back();
    stack.pop_back();
    if (node->name == name) return node;
    // Children are pushed last to first so that the first is popped next. For children a, b, c the
    // stack gets c, b, a, and a with its whole subtree is searched before b.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(&*child);
  }
  return nullptr;
}

// A missing element and one with empty text both give an empty string here. Where the difference
// matters, first_in_children is used instead.
std::string reqif_reference_text(const XmlElement& element, std::string_view name) {
  const XmlElement* found = find_named_element(element, name);
  return found == nullptr ? std::string() : reqif_value_text(*found);
}

// The pairs Status/Open and Risk/Low give "Status: Open; Risk: Low". A change to this format has
// to be made in reqif_object_text_bytes and read_values too, which count its bytes without
// building it.
std::string reqif_attribute_text(const ReqifObject& object) {
  std::string out;
  for (std::size_t i = 0; i < object.attributes.size(); ++i) {
    if (i != 0) out += "; ";
    out += object.attributes[i].first;
    out += ": ";
    out += object.attributes[i].second;
  }
  return out;
}

std::uint64_t reqif_object_text_bytes(const ReqifObject& object) {
  std::uint64_t total = 0;
  add_bytes(total, object.identifier.size());
  add_bytes(total, object.name.size());
  add_bytes(total, object.description.size());
  add_bytes(total, object.type_name.size());
  for (std::size_t i = 0; i < object.attributes.size(); ++i) {
    // For the pairs Status/Open and Risk/Low this adds 12 and then 4 + 2 + 3 + 2 = 11, together
    // the 23 bytes of the joined text.
    add_bytes(total, object.attributes[i].first.size() + 2 + object.attributes[i].second.size() + (i == 0 ? 0 : 2));
  }
  return total;
}

// Goes through the whole element list before anything is resolved, so a type may be defined after
// the objects that use it.
ReqifDefinitions read_reqif_definitions(const std::vector<const XmlElement*>& elements,
                                        const std::optional<std::string>& document_ns) {
  ReqifDefinitions definitions;
  for (const XmlElement* element : elements) {
    if (!in_document_ns(*element, document_ns)) continue;
    const std::optional<std::string_view> identifier = xml::element_attr(*element, "IDENTIFIER");
    if (!identifier) continue;
    const std::optional<std::string_view> name = attr_either(*element, "LONG-NAME", "NAME");
    // A definition without a name is left out of the maps, and references to it then show the
    // identifier itself.
    if (!name) continue;
    const std::string_view local = element->name;
    NameMap* map = nullptr;
    // Object, relation and specification types share one map, so an identifier used for two of
    // these kinds keeps one name.
    if (local == "SPEC-OBJECT-TYPE" || local == "SPEC-RELATION-TYPE" || local == "SPECIFICATION-TYPE") {
      map = &definitions.type_names;
    } else if (local.starts_with("ATTRIBUTE-DEFINITION-")) {
      map = &definitions.attribute_names;
    }
    // When an identifier is defined twice, the later name replaces the earlier one.
    if (map != nullptr) map->insert_or_assign(std::string(*identifier), std::string(*name));
  }
  return definitions;
}

// Keeps `held` equal to the text of the objects in the list. Each object is measured against what
// the bound leaves after text_base and the other objects, and the first one that doesn't fit ends
// the pass with an error.
Result<ReqifObjects> read_reqif_objects(const std::vector<const XmlElement*>& elements,
                                        const std::optional<std::string>& document_ns,
                                        const ReqifDefinitions& definitions, std::vector<std::string>& warnings,
                                        std::uint64_t text_base) {
  ReqifObjects objects;
  // The text of the objects held now; a replaced object gives its share back.
  std::uint64_t held = 0;
  for (const XmlElement* element : elements) {
    if (!in_document_ns(*element, document_ns) || element->name != "SPEC-OBJECT") continue;
    const std::optional<std::string_view> identifier = xml::element_attr(*element, "IDENTIFIER");
    if (!identifier) {
      warnings.emplace_back("ReqIF SPEC-OBJECT without IDENTIFIER was omitted");
      continue;
    }
    if (objects.size() >= kMaxObjects) {
      return ConvertError::limit("ReqIF input exceeds " + std::to_string(kMaxObjects) + " specification objects");
    }
    // A repeated identifier is charged without the object it replaces. With 500 bytes held and 120
    // in the old object, 380 count as others; a new object of 200 bytes brings `held` to 580.
    const auto existing = objects.index.find(*identifier);
    const std::uint64_t replaced =
        existing == objects.index.end() ? 0 : reqif_object_text_bytes(objects.list[existing->second]);
    const std::uint64_t others = held - replaced;
    const std::uint64_t base = text_base > UINT64_MAX - others ? UINT64_MAX : text_base + others;
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // budget once the base is past the bound.
    const std::uint64_t budget_left = base >= kMaxRenderedText ? 0 : kMaxRenderedText - base;

    ReqifObject object;
    object.identifier = std::string(*identifier);
    object.type_name = mapped_name(definitions.type_names, reqif_reference_text(*element, "SPEC-OBJECT-TYPE-REF"));
    // The identifier is the last choice for a name, so it must already be set. Name is empty only
    // when the chosen attribute is present and empty.
    object.name = std::string(attr_either(*element, "LONG-NAME", "NAME").value_or(object.identifier));
    object.description = std::string(xml::element_attr(*element, "DESC").value_or(std::string_view()));
    // This test is needed besides those in read_values, which checks only after adding a pair and
    // so would let an object without values through.
    if (reqif_object_text_bytes(object) > budget_left) return ConvertError::limit(rendered_text_message());
    LQ_TRY(read_values(*element, object, definitions, warnings, budget_left));

    held = others + reqif_object_text_bytes(object);
    if (existing != objects.index.end()) {
      // Overwriting in place leaves every position in the index valid and keeps the row where the
      // identifier first appeared.
      objects.list[existing->second] = std::move(object);
    } else {
      // Must run before the push: the list size is then the new object's position, and its
      // identifier hasn't been moved away yet.
      objects.index.emplace(object.identifier, objects.list.size());
      objects.list.push_back(std::move(object));
    }
  }
  return objects;
}

Result<std::vector<ReqifRelation>> read_reqif_relations(const std::vector<const XmlElement*>& elements,
                                                        const std::optional<std::string>& document_ns,
                                                        const ReqifDefinitions& definitions) {
  std::vector<ReqifRelation> relations;
  // Relation texts are held to the page-text bound of their own: a type name or reference
  // repeated by many relations could otherwise be copied far past anything shown.
  std::uint64_t held = 0;
  for (const XmlElement* element : elements) {
    if (!in_document_ns(*element, document_ns) || element->name != "SPEC-RELATION") continue;
    if (relations.size() >= kMaxRelations) {
      return ConvertError::limit("ReqIF input exceeds " + std::to_string(kMaxRelations) + " specification relations");
    }
    ReqifRelation relation;
    // The identifier is optional for relations: one without it is listed under the word "relation"
    // and no warning is given.
    relation.identifier = std::string(xml::element_attr(*element, "IDENTIFIER").value_or("relation"));
    relation.source = reqif_reference_text(*element, "SPEC-OBJECT-REF");
    for (const XmlElement& child : element->children) {
      if (child.name != "TARGET") continue;
      // A TARGET that holds no object reference is passed over and the next one is tried. If none
      // has a reference, the target stays empty.
      if (std::optional<std::string> target = first_in_children(child, "SPEC-OBJECT-REF")) {
        relation.target = std::move(*target);
        break;
      }
    }
    relation.type_name = mapped_name(definitions.type_names, reqif_reference_text(*element, "SPEC-RELATION-TYPE-REF"));
    add_bytes(held, relation.identifier.size());
    add_bytes(held, relation.source.size());
    add_bytes(held, relation.target.size());
    add_bytes(held, relation.type_name.size());
    // Tested before the relation is stored, so the list never holds more text than the bound.
    if (held > kMaxRenderedText) return ConvertError::limit(rendered_text_message());
    relations.push_back(std::move(relation));
  }
  return relations;
}

// Visits each SPEC-HIERARCHY before those nested in it, so entries come out in reading order, with
// the level growing by one per CHILDREN step.
void walk_reqif_hierarchy(const XmlElement& children, std::uint64_t level, const ReqifObjects& objects,
                          ReqifListing& listing, std::vector<std::string>& warnings) {
  for (const XmlElement& hierarchy : children.children) {
    if (hierarchy.name != "SPEC-HIERARCHY") continue;
    std::string reference;
    if (const XmlElement* object = first_child_named(hierarchy, "OBJECT")) {
      reference = first_in_children(*object, "SPEC-OBJECT-REF").value_or(std::string());
    }
    if (reference.empty()) {
      warnings.emplace_back("ReqIF SPEC-HIERARCHY without SPEC-OBJECT-REF was omitted");
    } else if (objects.find(reference) != nullptr) {
      // The first mention fixes an object's place and level; later ones add neither row nor
      // warning. The identifier goes into `placed` before it is moved into the entry.
      if (!listing.placed.contains(reference)) {
        listing.placed.insert(reference);
        listing.entries.push_back({level, std::move(reference)});
      }
    } else {
      warnings.push_back("ReqIF hierarchy references missing SPEC-OBJECT " + reference);
    }
    // Runs whatever became of the reference above. Requirements below an entry that is missing,
    // empty or repeated are still listed, one level deeper than that entry.
    if (const XmlElement* nested = first_child_named(hierarchy, "CHILDREN")) {
      walk_reqif_hierarchy(*nested, level + 1, objects, listing, warnings);
    }
  }
}

}  // namespace lq::reqif
