// The "biopax" format: its content sniffer and its converter entry, the elements of a BioPAX
// pathway document (RDF/XML) counted by class. Identifiers, labels, names and values are only
// counted; no import, reference or inference is followed.
#include "xml_vocab2/xml_vocab2.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;

// Stops before the level number, so that biopax-level2 and biopax-level3 both match.
constexpr std::string_view kBiopaxFragment = "biopax.org/release/biopax-level";

}  // namespace

// The namespace text must come with an RDF marker. The two spellings cover a prefixed rdf:RDF name
// and a tag that starts with RDF because RDF is the default namespace. Both are searched anywhere
// in the head, not just at the root.
bool sniff_biopax(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, kBiopaxFragment) && (contains(text, "rdf:rdf") || contains(text, "<rdf"));
}

namespace biopax_summary {
namespace {

// The start shared by the Level 1, 2 and 3 namespace URIs, searched anywhere in a namespace.
constexpr std::string_view kBiopaxPrefix = "http://www.biopax.org/release/biopax-level";
// Compared whole and with its case kept, unlike the BioPAX prefix, which is searched inside a
// longer URI.
constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Limits the elements in a BioPAX namespace, not all elements of the tree: the 200000th still
// passes and the next one fails.
constexpr std::uint64_t kMaxEntities = 200000;

// Each BioPAX element adds to entities and to at most one class counter. The counters do not
// follow the class hierarchy: a Protein adds to proteins but not to physical_entities, and a
// BiochemicalReaction adds to reactions but not to interactions. The imports field is counted
// separately, whatever the namespace.
struct BiopaxTally {
  std::uint64_t entities = 0;
  std::uint64_t pathways = 0;
  std::uint64_t interactions = 0;
  std::uint64_t physical_entities = 0;
  std::uint64_t proteins = 0;
  std::uint64_t small_molecules = 0;
  std::uint64_t complexes = 0;
  std::uint64_t reactions = 0;
  std::uint64_t controls = 0;
  std::uint64_t xrefs = 0;
  std::uint64_t imports = 0;
  std::map<std::string, std::uint64_t> class_names;
};

// An element without a namespace is answered false before the optional is read. The search keeps
// case, so a URI that differs in capitals from the prefix does not match here.
bool in_biopax_namespace(const xml::XmlElement& element) {
  return element.namespace_uri && element.namespace_uri->find(kBiopaxPrefix) != std::string::npos;
}

// Whether the element or any element below it is in a BioPAX namespace (stops at the first).
bool has_biopax_namespace(const xml::XmlElement& element) {
  // An explicit stack keeps deep nesting off the call stack. It holds pointers into the tree,
  // which must stay unchanged during the walk.
  std::vector<const xml::XmlElement*> stack{&element};
  while (!stack.empty()) {
    const xml::XmlElement* current = stack.back();
    stack.pop_back();
    if (in_biopax_namespace(*current)) return true;
    // Pushed in reverse so that the first child is popped first: children a, b, c go on as c, b, a
    // and come off in document order.
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(&*it);
  }
  return false;
}

// The class count a lower-cased BioPAX local name adds to, if any.
std::uint64_t* class_counter(BiopaxTally& tally, std::string_view lower) {
  // A pointer to a member names a field without naming a tally, so one static table serves
  // whichever tally is passed in.
  struct Entry {
    std::string_view name;
    std::uint64_t BiopaxTally::*field;
  };
  // Names must be added in lower case, since they are compared exactly with lowered text. Several
  // names may share one field: a Transport and a TemplateReaction together give reactions=2.
  static constexpr Entry kClasses[] = {
      {"pathway", &BiopaxTally::pathways},           {"interaction", &BiopaxTally::interactions},
      {"conversion", &BiopaxTally::interactions},    {"physicalentity", &BiopaxTally::physical_entities},
      {"protein", &BiopaxTally::proteins},           {"smallmolecule", &BiopaxTally::small_molecules},
      {"complex", &BiopaxTally::complexes},          {"biochemicalreaction", &BiopaxTally::reactions},
      {"templatereaction", &BiopaxTally::reactions}, {"transport", &BiopaxTally::reactions},
      {"control", &BiopaxTally::controls},           {"catalysis", &BiopaxTally::controls},
      {"publicationxref", &BiopaxTally::xrefs},      {"unificationxref", &BiopaxTally::xrefs},
      {"relationshipxref", &BiopaxTally::xrefs},
  };
  for (const Entry& entry : kClasses) {
    if (entry.name == lower) return &(tally.*entry.field);
  }
  // Null is an ordinary result, for example for a property element such as displayName; the caller
  // has by then counted it in entities and class_names.
  return nullptr;
}

// One pre-order walk over the root and every descendant.
Status walk_biopax_elements(const xml::XmlElement& root, BiopaxTally& tally) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(root, all);
  for (const xml::XmlElement* element : all) {
    if (in_biopax_namespace(*element)) {
      xml_kit::bump(tally.entities);
      // Tested after the increment, which is why the comparison is greater-than.
      if (tally.entities > kMaxEntities) return ConvertError::limit("BioPAX entities exceed 200000");
      // The key keeps its case, so Protein and protein make two entries here although both add to
      // proteins.
      ++tally.class_names[element->name];
      // The lowered name is a temporary that ends with this initialization; the pointer stays good
      // because it points into the tally.
      if (std::uint64_t* counter = class_counter(tally, ascii_lower(element->name))) xml_kit::bump(*counter);
    }
    // Stands outside the namespace test because owl:imports belongs to the OWL namespace. The
    // length test rejects most names before the comparison.
    if (element->name.size() == 7 && equals_ascii_ci(element->name, "imports")) xml_kit::bump(tally.imports);
  }
  return {};
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name.size() != 3 || !equals_ascii_ci(root.name, "rdf")) {
    return ConvertError::invalid("BioPAX root must be rdf:RDF");
  }
  // An empty optional is unequal to any text, so a root without a namespace fails here too.
  if (root.namespace_uri != kRdfNs) return ConvertError::invalid("BioPAX root uses an unsupported RDF namespace");
  bool uses_biopax = false;
  // The root has just been shown to be in the RDF namespace, so the search starts at its children.
  for (const xml::XmlElement& child : root.children) {
    if (has_biopax_namespace(child)) {
      uses_biopax = true;
      break;
    }
  }
  // Declaring a BioPAX prefix is not enough; some element must be in that namespace. A file can
  // thus pass the sniffer and still be refused here.
  if (!uses_biopax) return ConvertError::invalid("BioPAX RDF/XML contains no BioPAX namespace");

  BiopaxTally tally;
  LQ_TRY(walk_biopax_elements(root, tally));
  // Formats a number already tallied, so building the rows does not walk the tree again.
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  xml_kit::SummaryRows rows("BioPAX", 200000);
  LQ_TRY(rows.push("Entities", n(tally.entities),
                   "pathways=" + n(tally.pathways) + " interactions=" + n(tally.interactions)));
  LQ_TRY(rows.push("Physical", n(tally.physical_entities),
                   "proteins=" + n(tally.proteins) + " smallMolecules=" + n(tally.small_molecules) +
                       " complexes=" + n(tally.complexes)));
  LQ_TRY(rows.push("Reactions", n(tally.reactions), "controls=" + n(tally.controls) + " xrefs=" + n(tally.xrefs)));
  // The number of distinct names, not of elements: three Protein and one Pathway give 2. Property
  // names count as well, since they share the map.
  LQ_TRY(rows.push("Ontology", n(tally.class_names.size()), "imports=" + n(tally.imports) + " classValues omitted"));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("BioPAX pathway",
                                           "Biological Pathway Exchange RDF/XML structure is summarized without "
                                           "exposing pathway identifiers or running inference.",
                                           std::move(rows));
  pages.notices = {
      "BioPAX resource IDs, labels, names, pathway values, RDF links, OWL imports and external ontology URIs are "
      "omitted or redacted",
      "BioPAX OWL inference, SPARQL, pathway analysis, external references and network resources never run"};
  return pages;
}

}  // namespace

// The walk's own entity limit applies in addition to the input cap and tree limits given here.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "biopax",
    .kind_label = "BioPAX pathway",
    .description =
        "BioPAX RDF/XML pathway structure is rendered as bounded inert metadata; ontology imports and inference are "
        "not run",
    .input_label = "BioPAX input",
    .xml_label = "BioPAX",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace biopax_summary

const xml_kit::XmlSummaryReader& biopax_reader() { return biopax_summary::kReader; }

ConvertResult convert_biopax(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(biopax_summary::kReader, input_path, options, sink);
}

}  // namespace lq
