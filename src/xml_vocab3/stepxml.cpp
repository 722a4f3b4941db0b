// The "stepxml" format: its content sniffer and its converter entry, the products, assembly
// links, geometry and properties of an ISO 10303-28 document as counts. EXPRESS schemas are
// never validated or fetched and geometry is never resolved; no entity id, attribute value
// or URL is shown.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;

}  // namespace

bool sniff_stepxml(std::span<const std::uint8_t> head) {
  const std::string text = folded_head(head);
  return contains(text, "iso_10303_28") && contains(text, "xmlschema") &&
         contains_any(text, {"product_definition", "cartesian_point"});
}

namespace stepxml_summary {
namespace {

// The counted entity element names (below the root, any letter case, whole names only),
// counted in one walk.
enum Counted : std::size_t {
  kProduct,
  kProductDefinition,
  kFormation,
  kNextAssemblyUsage,
  kAssemblyComponent,
  kDefinitionRelationship,
  kComponentOccurrence,
  kShapeRepresentation,
  kRepresentation,
  kGeometricItem,
  kAdvancedBrep,
  kManifoldSurface,
  kCartesianPoint,
  kDirection,
  kPropertyDefinition,
  kPropertyRepresentation,
  kExternalReference,
  kDocumentFile,
};
constexpr std::string_view kCountedNames[] = {
    "product",
    "product_definition",
    "product_definition_formation",
    "next_assembly_usage_occurrence",
    "assembly_component",
    "product_definition_relationship",
    "component_occurrence",
    "shape_representation",
    "representation",
    "geometric_representation_item",
    "advanced_brep_shape_representation",
    "manifold_surface_shape_representation",
    "cartesian_point",
    "direction",
    "property_definition",
    "property_definition_representation",
    "external_reference",
    "document_file",
};

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (!contains(ascii_lower(root.name), "iso_10303_28")) {
    return ConvertError::invalid("STEP-XML document must have an iso_10303_28 root");
  }
  // The edition's namespace names the standard's number and its XML schema binding
  // ("urn:iso.org:standard:10303:part(28):version(2):xmlschema:common").
  const std::string uri = ascii_lower(root.namespace_uri.value_or(""));
  if (!contains(uri, "10303") || !contains(uri, "xmlschema")) {
    return ConvertError::invalid("STEP-XML root uses an unsupported namespace");
  }
  const std::optional<std::string_view> version = xml_kit::attr_local_ci(root, "version");
  const std::string shown_version = xml_kit::truncate_field_512(version.value_or(""));
  const std::vector<std::uint64_t> c = xml::count_names_in_one_walk(root, kCountedNames, false);
  // The saturating sum of the counts of the given names, as decimal text.
  const auto n = [&](std::initializer_list<Counted> names) {
    std::uint64_t total = 0;
    for (const Counted name : names) xml_kit::bump(total, c[name]);
    return std::to_string(total);
  };
  xml_kit::SummaryRows rows("STEP-XML", 200000);
  LQ_TRY(rows.push("Document", "STEP-XML", "version=" + shown_version + " units/context=not evaluated"));
  LQ_TRY(rows.push("Products", n({kProduct}),
                   "product_definitions=" + n({kProductDefinition}) + " formations=" + n({kFormation})));
  // The row's value counts the assembly links; the detail names them as occurrences beside
  // the definition relationships and component occurrences.
  const std::string links = n({kNextAssemblyUsage, kAssemblyComponent});
  LQ_TRY(rows.push("Assembly", links,
                   "occurrences=" + links + " relationships=" + n({kDefinitionRelationship, kComponentOccurrence})));
  LQ_TRY(rows.push("Geometry", n({kShapeRepresentation, kRepresentation}),
                   "items=" + n({kGeometricItem, kAdvancedBrep, kManifoldSurface}) + " points=" + n({kCartesianPoint}) +
                       " directions=" + n({kDirection})));
  LQ_TRY(rows.push("Properties", n({kPropertyDefinition, kPropertyRepresentation}),
                   "externalReferences=" + n({kExternalReference, kDocumentFile})));
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("STEP-XML product data",
                                           "ISO 10303-28 XML represents EXPRESS product data. This preview reports "
                                           "bounded structure and never evaluates schemas or referenced CAD geometry.",
                                           std::move(rows));
  pages.notices = {
      "STEP-XML product, assembly, representation and geometry counts are shown; entity IDs, attribute values, URLs "
      "and external references are omitted or redacted",
      "EXPRESS/schema validation, external schema fetches, CAD geometry resolution, formulas and network operations "
      "never run"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "stepxml",
    .kind_label = "STEP-XML product data",
    .description =
        "STEP-XML entity metadata is rendered as bounded inert rows; EXPRESS rules, external schemas and referenced "
        "geometry are not evaluated",
    .input_label = "STEP-XML input",
    .xml_label = "STEP-XML",
    .input_cap = 134217728,
    .limits = xml_kit::kLargeTreeLimits,
    .build = build,
};

}  // namespace stepxml_summary

const xml_kit::XmlSummaryReader& stepxml_reader() { return stepxml_summary::kReader; }

ConvertResult convert_stepxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(stepxml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
